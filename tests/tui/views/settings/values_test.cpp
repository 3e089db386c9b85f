/*
 * Checks the functions that turn stored settings text into what a reader sees: times of a sync,
 * the month an account began, and values cut to a width. Each test runs a table or a few samples
 * through one function, and the time tests pass in a fixed now instead of reading a clock. Text
 * that can't be read as a time is mostly expected to come back unchanged rather than as an error.
 */
#include "tui/views/body/settings/values.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace mw::tui::views::body::settings {
namespace {

using namespace std::chrono;

// For literals known to parse; the result is dereferenced without a check.
UtcTime at(std::string_view rfc3339) { return *parse_rfc3339(rfc3339); }

TEST(SettingsValues, ParseSyncTimestampForms) {
  const UtcTime instant = at("2024-03-05T15:07:00Z");
  struct Case {
    std::string_view text;
    std::optional<UtcTime> expected;
  };
  // A "T" or a blank may part date and time, and the offset may be "Z", hours alone, or hours and
  // minutes with or without a colon. No offset means UTC, and 16:07 at +01:00 is the same instant
  // as 15:07Z. Blanks around the text are ignored, but a date alone, an offset broken off or a
  // month 13 gives nothing.
  const Case cases[] = {
      {"2024-03-05T15:07:00Z", instant},
      {"2024-03-05 15:07:00+00:00", instant},
      {"2024-03-05 15:07:00.123456+00", instant + microseconds(123456)},
      {"2024-03-05T15:07:00", instant},
      {"2024-03-05T16:07:00+01:00", instant},
      {"2024-03-05T16:07:00+01", instant},
      {"2024-03-05T16:07:00+0100", instant},
      {"2024-03-05 15:07:00", instant},
      {"2024-03-05 15:07:00Z", instant},
      {"  \t2024-03-05T15:07:00Z \n", instant},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-03-05", std::nullopt},
      {"2024-03-05T15:07:00+01:0", std::nullopt},
      {"2024-13-05T15:07:00Z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_sync_timestamp(c.text), c.expected) << "'" << c.text << "'";
}

TEST(SettingsValues, FormatLastSync) {
  const UtcTime now = at("2024-03-20T12:00:00Z");
  struct Case {
    std::string text;
    std::string expected;
  };
  // Writes the instant s seconds before now as text, so the cases also pass through the parser. A
  // negative s lies in the future.
  const auto ago = [&](std::int64_t s) { return format_timestamp(now - seconds(s)); };
  // The pairs sit on both sides of each limit, and units are rounded down: 119 seconds is 1
  // minute, 86399 is 23 hours. "Yesterday" means 24 to 48 hours of age, not the calendar day. From
  // 604800 seconds, seven days, the date is shown instead, and a future time counts as just now.
  const Case cases[] = {
      {"", ""},
      {"not a time", "not a time"},
      {ago(0), "Just now"},
      {ago(59), "Just now"},
      {ago(60), "1 minute ago"},
      {ago(119), "1 minute ago"},
      {ago(120), "2 minutes ago"},
      {ago(3599), "59 minutes ago"},
      {ago(3600), "1 hour ago"},
      {ago(7199), "1 hour ago"},
      {ago(7200), "2 hours ago"},
      {ago(86399), "23 hours ago"},
      {ago(86400), "Yesterday"},
      {ago(172799), "Yesterday"},
      {ago(172800), "2 days ago"},
      {ago(604799), "6 days ago"},
      {ago(604800), "Mar 13 at 12:00 PM"},
      {ago(-300), "Just now"},
      // A fraction of a second short of a minute is not yet a minute.
      {format_timestamp(now - seconds(60) + milliseconds(1)), "Just now"},
      {"2024-03-05T15:07:00Z", "Mar 5 at 3:07 PM"},
      {"2024-03-05T00:00:00Z", "Mar 5 at 12:00 AM"},
      {"2024-03-05T12:30:00Z", "Mar 5 at 12:30 PM"},
      {"2024-03-05T13:05:00Z", "Mar 5 at 1:05 PM"},
      // Shown in UTC, not in the offset it was written with.
      {"2024-03-05T23:30:00-02:00", "Mar 6 at 1:30 AM"},
      {" 2024-01-09 08:04:00+00 ", "Jan 9 at 8:04 AM"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_last_sync(c.text, now), c.expected) << "'" << c.text << "'";
}

// A sync centuries ago is no overflow: the date of 1700 is shown; one
// before what the reader holds has no true date and stays as written.
TEST(SettingsValues, FormatLastSyncCenturiesAgo) {
  const UtcTime now = at("2024-03-20T12:00:00Z");
  // About 324 years lie between this and now, more than the roughly 292 a signed 64-bit count of
  // nanoseconds can span, so an age kept in that unit would overflow.
  EXPECT_EQ(format_last_sync("1700-01-01T00:00:00Z", now), "Jan 1 at 12:00 AM");
  EXPECT_EQ(format_last_sync("1600-01-01T00:00:00Z", now), "1600-01-01T00:00:00Z");
  EXPECT_EQ(format_last_sync("0315-06-01 10:00:00+00", now), "0315-06-01 10:00:00+00");
}

TEST(SettingsValues, FormatMemberSince) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // A full timestamp is moved to UTC first: 23:30 on December 31 at -02:00 is 01:30 on January 1,
  // hence 2025. Other text is split at its dashes, and the month must be exactly two digits from
  // 01 to 12, or it reads "Unknown" beside the year. The day isn't looked at, and text without a
  // dash stays as it is.
  const Case cases[] = {
      {"2024-03-05T15:07:00Z", "March 2024"},
      {"2024-12-31T23:30:00-02:00", "January 2025"},
      {"2024-03-05 15:07:00.5+00", "March 2024"},
      {"2024-03x", "Unknown 2024"},
      {"2024-03", "March 2024"},
      {"2024-03-99T99", "March 2024"},
      {"2024-3", "Unknown 2024"},
      {"2024-00-01", "Unknown 2024"},
      {"2024-13-01", "Unknown 2024"},
      {"", ""},
      {"March", "March"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_member_since(c.text), c.expected) << "'" << c.text << "'";
}

TEST(SettingsValues, TruncateSettingsValue) {
  // A backslash marks a path as a slash does, so the front is cut: of 50 characters the first 5
  // go, and the ellipsis with the other 45 makes 46.
  const std::string backslash = std::string(20, 'a') + "\\" + std::string(29, 'b');
  ASSERT_EQ(backslash.size(), 50U);
  EXPECT_EQ(truncate_settings_value(backslash, 46), "\u2026" + backslash.substr(5));
  const std::string slash_exact = std::string(45, 'a') + "/";
  EXPECT_EQ(truncate_settings_value(slash_exact, 46), slash_exact);
  // One over the limit and no separator, so the start is kept: 45 letters and the ellipsis.
  const std::string word(47, 'w');
  EXPECT_EQ(truncate_settings_value(word, 46), std::string(45, 'w') + "\u2026");
  // Characters, not bytes: 46 two-byte letters fit.
  std::string wide;
  for (int i = 0; i < 46; ++i) wide += "\u00e9";
  EXPECT_EQ(truncate_settings_value(wide, 46), wide);
}

}  // namespace
}  // namespace mw::tui::views::body::settings
