// "Last Sync" in words, from fixed times: the largest whole unit, the
// nearest ones by name, under a minute "just now", and a time ahead of the
// clock read forwards.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/views/settings/sync/sync_relative_time.hpp"

namespace mw::views::settings {
namespace sync_relative_time_tests {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Passed as the second argument throughout, so no result depends on the machine's clock. In the
// table of past times, 47 hours before this reading is 16:09 on 12 March, two dates back, yet
// "yesterday" is expected: days are elapsed spans of 24 hours, not calendar dates.
const Time now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 15h + 9min;

struct Case {
  // A positive distance from now; the second test adds it instead of subtracting.
  std::chrono::seconds ago;
  std::string phrase;
};

TEST(SyncRelativeTimeTest, PastTimesInWideUnits) {
  // Rows sit on both sides of the unit boundaries, such as 47h and 48h. Note 364 days: 364 / 30
  // gives 12, but the row wants 11, since a year starts at 365.
  const std::vector<Case> cases = {
      {0s, "just now"},
      {59s, "just now"},
      {60s, "1 minute ago"},
      {119s, "1 minute ago"},
      {5min, "5 minutes ago"},
      {59min + 59s, "59 minutes ago"},
      {1h, "1 hour ago"},
      {23h + 59min, "23 hours ago"},
      {24h, "yesterday"},
      {47h, "yesterday"},
      {48h, "2 days ago"},
      {6 * 24h, "6 days ago"},
      {7 * 24h, "last week"},
      {14 * 24h, "2 weeks ago"},
      {29 * 24h, "4 weeks ago"},
      {30 * 24h, "last month"},
      {90 * 24h, "3 months ago"},
      {364 * 24h, "11 months ago"},
      {365 * 24h, "last year"},
      {3 * 365 * 24h, "3 years ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_relative_phrase(now - c.ago, now), c.phrase) << c.ago.count() << " s ago";
  }
}

TEST(SyncRelativeTimeTest, TimesAheadOfTheClockReadForwards) {
  const std::vector<Case> cases = {
      {30s, "just now"},
      {5min, "in 5 minutes"},
      {1h, "in 1 hour"},
      {24h, "tomorrow"},
      {3 * 24h, "in 3 days"},
      {7 * 24h, "next week"},
      {60 * 24h, "in 2 months"},
      {365 * 24h, "next year"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_relative_phrase(now + c.ago, now), c.phrase) << c.ago.count() << " s ahead";
  }
}

TEST(SyncRelativeTimeTest, FractionsOfASecondDoNotCount) {
  // 59.999 s have passed here, which must truncate to 59; rounding to the nearest second would
  // give "1 minute ago".
  EXPECT_EQ(sync_relative_phrase(now - 60s + 1ms, now), "just now");
  EXPECT_EQ(sync_relative_phrase(now - 60s - 999ms, now), "1 minute ago");
}

}  // namespace sync_relative_time_tests
}  // namespace mw::views::settings
