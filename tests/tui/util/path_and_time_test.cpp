/*
 * Checks the helpers that turn a typed notes folder into a path and a timestamp into words such as
 * "2 days ago". Home directory, data directory and current time are passed in as arguments, so the
 * results do not depend on the machine or the clock. Input that cannot be used is mostly handed
 * back as it was written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tui/util/path_utils.hpp"
#include "tui/util/relative_time.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PathUtils, TheHomeDirectoryStandsForATildeAtTheStartOnly) {
  const std::optional<fs::path> home = fs::path("/home/ü");
  const struct {
    std::string path;
    std::string expanded;
  } cases[] = {
      {"~", "/home/ü"},
      {"~/notes", "/home/ü/notes"},
      {"~/", "/home/ü/"},
      {"~user/notes", "~user/notes"},
      {"notes/~", "notes/~"},
      {" ~/notes", " ~/notes"},
      {"", ""},
  };
  // The tilde counts only as the whole path or right before a slash. "~user" and a tilde after a
  // blank stay as they are.
  for (const auto& c : cases) EXPECT_EQ(path_utils::expand_user_home_path(c.path, home), c.expanded) << c.path;
  EXPECT_EQ(path_utils::expand_user_home_path("~/x", std::nullopt), "~/x");
  // The byte 0xFF is not valid UTF-8, so it comes out as the replacement character instead of
  // being passed on raw.
  EXPECT_EQ(path_utils::expand_user_home_path("~/x", fs::path("/home/\xff")), "/home/\uFFFD/x");
}

TEST(PathUtils, TheNotesFolder) {
  const std::optional<fs::path> home = fs::path("/home/u");
  // The default folder is in the data directory, wherever that lies.
  const std::optional<fs::path> data = fs::path("/cfg/mw");
  EXPECT_EQ(path_utils::effective_notes_directory_path("", home, data), fs::path("/cfg/mw/notes"));
  // Blanks alone count as no folder, as the empty text does.
  EXPECT_EQ(path_utils::effective_notes_directory_path(" \t ", home, data), fs::path("/cfg/mw/notes"));
  EXPECT_EQ(path_utils::effective_notes_directory_path("~/work", home, data), fs::path("/home/u/work"));
  // The blank in front of a real path is kept, so the text does not start with a tilde and is not
  // expanded.
  EXPECT_EQ(path_utils::effective_notes_directory_path(" ~/work", home, data), fs::path(" ~/work"));
  EXPECT_EQ(path_utils::effective_notes_directory_path("", home, std::nullopt), std::nullopt);
  // An absolute path needs neither the home nor the data directory.
  EXPECT_EQ(path_utils::effective_notes_directory_path("/srv/notes", std::nullopt, std::nullopt),
            fs::path("/srv/notes"));

  EXPECT_EQ(path_utils::notes_directory_hint("", home, data), "/cfg/mw/notes");
  // The hint is text to show, so it names a folder even where the path above is nullopt.
  EXPECT_EQ(path_utils::notes_directory_hint("", home, std::nullopt), "~/.marblewick/notes");
  EXPECT_EQ(path_utils::notes_directory_hint("/srv/\xff", std::nullopt, std::nullopt), "/srv/\uFFFD");
}

TEST(RelativeTime, EachBoundary) {
  const UtcTime now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h;
  const auto ago = [&](std::chrono::seconds by) { return time::format_relative_time(format_timestamp(now - by), now); };
  // Cases sit on both sides of each change of unit or number. Counts are cut, not rounded: a month
  // is 30 days, so 59 days give 1 and 365 give 12. Years of 365 days start at day 366, so 729 days
  // are still 1 year.
  const struct {
    std::chrono::seconds by;
    std::string text;
  } cases[] = {
      {0s, "Just now"},
      {59s, "Just now"},
      {60s, "1 minute ago"},
      {119s, "1 minute ago"},
      {120s, "2 minutes ago"},
      {3599s, "59 minutes ago"},
      {3600s, "1 hour ago"},
      {7199s, "1 hour ago"},
      {7200s, "2 hours ago"},
      {86399s, "23 hours ago"},
      {86400s, "1 day ago"},
      {172799s, "1 day ago"},
      {172800s, "2 days ago"},
      {std::chrono::days(30), "30 days ago"},
      {std::chrono::days(31), "1 month ago"},
      {std::chrono::days(45), "1 month ago"},
      {std::chrono::days(59), "1 month ago"},
      {std::chrono::days(60), "2 months ago"},
      {std::chrono::days(365), "12 months ago"},
      {std::chrono::days(366), "1 year ago"},
      {std::chrono::days(400), "1 year ago"},
      {std::chrono::days(729), "1 year ago"},
      {std::chrono::days(730), "2 years ago"},
      {std::chrono::days(800), "2 years ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(ago(c.by), c.text) << c.by.count() << " s";
}

// Centuries back lie further than 64 bits of nanoseconds reach: the
// difference is taken in seconds. A time before what the reader holds has
// no true measure and stays as written.
TEST(RelativeTime, CenturiesAgo) {
  const UtcTime now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h;
  // 119234 days lie between, and 119234 / 365 is cut to 326. That is about 10.3 billion seconds,
  // while signed 64-bit nanoseconds end near 9.2 billion.
  EXPECT_EQ(time::format_relative_time("1700-01-01T00:00:00Z", now), "326 years ago");
  EXPECT_EQ(time::format_relative_time("1600-01-01T00:00:00Z", now), "1600-01-01T00:00:00Z");
  // The full range is 2^64 nanoseconds, or 18446744073.7 seconds, cut to whole seconds toward zero
  // in both directions.
  EXPECT_EQ(time::seconds_between(UtcTime::min(), UtcTime::max()), 18446744073);
  EXPECT_EQ(time::seconds_between(UtcTime::max(), UtcTime::min()), -18446744073);
}

TEST(RelativeTime, TextsThatAreNoPastTimeComeBackUnchanged) {
  const UtcTime now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 15};
  // Two seconds ahead is a future time, which gets no wording and comes back as written.
  const std::string ahead = format_timestamp(now + 2s);
  EXPECT_EQ(time::format_relative_time(ahead, now), ahead);
  // Less than a second ahead is no second ahead.
  EXPECT_EQ(time::format_relative_time(format_timestamp(now + 500ms), now), "Just now");
  // In turn: nothing, a word, a date without a time, a time without an offset, a leading blank,
  // and a day that February does not have.
  for (const std::string text : {"", "yesterday", "2026-06-14", "2026-06-14T10:00:00", " 2026-06-14T10:00:00Z",
                                 "2026-02-30T10:00:00Z"}) {
    EXPECT_EQ(time::format_relative_time(text, now), text);
  }
  // Offsets and fractions are read; 14:00 at +02:00 is noon in UTC.
  EXPECT_EQ(time::format_relative_time("2026-06-14T13:59:59.5+02:00", now), "12 hours ago");
  EXPECT_EQ(time::format_relative_time("2026-06-14t12:00:00z", now), "12 hours ago");
}

}  // namespace
}  // namespace mw::tui
