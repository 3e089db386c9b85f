// Relative dates through ICU in a fixed locale and time zone, against a
// clock set by hand: the named, full form of "Last seen" and the
// abbreviated, counted form of the last sync.

#include "desktop/views/settings/screen/relative_dates.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace relative_dates_tests {

using namespace std::chrono_literals;
using std::chrono::days;

models::Date now_of(const platform::Clock& clock) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
}

struct Case {
  // The moment minus now.
  std::chrono::microseconds apart;
  std::string_view full_named;
  std::string_view abbreviated;
};

// The clock reads 1 January 2026, 00:00 UTC.
TEST(RelativeDates, LargestCalendarUnitInBothForms) {
  const std::vector<Case> cases{
      {0s, "now", "in 0 sec."},
      {-500ms, "now", "in 0 sec."},
      {-30s, "30 seconds ago", "30 sec. ago"},
      {-61s, "1 minute ago", "1 min. ago"},
      {-3h, "3 hours ago", "3 hr. ago"},
      {-(3h + 59min), "3 hours ago", "3 hr. ago"},
      {-(24h - 1s), "23 hours ago", "23 hr. ago"},
      {-24h, "yesterday", "1 day ago"},
      {-(days(1) + 23h), "yesterday", "1 day ago"},
      {-days(2), "2 days ago", "2 days ago"},
      {-days(7), "last week", "1 wk. ago"},
      {-days(15), "2 weeks ago", "2 wk. ago"},
      // 2 December is a month less a day back: weeks still.
      {-days(30), "4 weeks ago", "4 wk. ago"},
      {-days(31), "last month", "1 mo. ago"},
      {-days(365), "last year", "1 yr. ago"},
      {-days(3 * 365 + 1), "3 years ago", "3 yr. ago"},
      {5min, "in 5 minutes", "in 5 min."},
      {24h, "tomorrow", "in 1 day"},
      {days(14), "in 2 weeks", "in 2 wk."},
  };
  test::ManualClock clock;
  const RelativeDates dates(clock, icu::Locale("en_US"), "UTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.full_named));
    const models::Date then = now_of(clock) + c.apart;
    EXPECT_EQ(dates.full_named(then), c.full_named);
    EXPECT_EQ(dates.abbreviated(then), c.abbreviated);
  }
}

TEST(RelativeDates, LastSeenLineNamesTheDayOrSaysUnknown) {
  test::ManualClock clock;
  const RelativeDates dates(clock, icu::Locale("en_US"), "UTC");
  EXPECT_EQ(dates.last_seen_line(now_of(clock) - 24h), "Last seen yesterday");
  EXPECT_EQ(dates.last_seen_line(now_of(clock) - 3h), "Last seen 3 hours ago");
  EXPECT_EQ(dates.last_seen_line(std::nullopt), "Last seen unknown");
}

TEST(RelativeDates, NowIsReadFromTheClockAtEachCall) {
  test::ManualClock clock;
  const models::Date seen = now_of(clock);
  const RelativeDates dates(clock, icu::Locale("en_US"), "UTC");
  const RelativeDates copy = dates;
  clock.advance(3h);
  EXPECT_EQ(dates.full_named(seen), "3 hours ago");
  clock.advance(21h);
  EXPECT_EQ(copy.full_named(seen), "yesterday");
  EXPECT_EQ(copy.abbreviated(seen), "1 day ago");
}

TEST(RelativeDates, DaysAreCountedInTheTimeZonesCalendar) {
  // Noon to noon over the spring change in New York: a calendar day of 23
  // hours there, 23 hours in UTC.
  test::ManualClock clock;
  const auto noon_after_change = std::chrono::sys_days{std::chrono::year{2026} / 3 / 8} + 16h;
  clock.advance(noon_after_change - clock.wall_now());
  const models::Date noon_before = now_of(clock) - 23h;
  EXPECT_EQ(RelativeDates(clock, icu::Locale("en_US"), "America/New_York").full_named(noon_before), "yesterday");
  EXPECT_EQ(RelativeDates(clock, icu::Locale("en_US"), "UTC").full_named(noon_before), "23 hours ago");
  // A zone ICU does not know reads as UTC.
  EXPECT_EQ(RelativeDates(clock, icu::Locale("en_US"), "Nowhere/Atlantis").full_named(noon_before), "23 hours ago");
}

TEST(RelativeDates, WordsFollowTheLocale) {
  test::ManualClock clock;
  const RelativeDates german(clock, icu::Locale("de_DE"), "UTC");
  EXPECT_EQ(german.full_named(now_of(clock) - 24h), "gestern");
  EXPECT_EQ(german.abbreviated(now_of(clock) - 3h), "vor 3 Std.");
}

}  // namespace relative_dates_tests
}  // namespace mw::views::settings
