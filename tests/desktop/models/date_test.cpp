// parse_date: the two internet forms read, everything else the distant past
// with one error line naming the text; and the date's JSON form.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/models/date.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::models {
namespace {

using namespace std::chrono;

// Builds the expected UTC instant without going through the parser under test. The last argument
// counts microseconds, so half a second is 500000.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  return Date(sys_days(year(y) / month(mo) / day(d))) + hours(h) + minutes(mi) + seconds(s) + microseconds(micros);
}

// An offset is subtracted to reach UTC: 10:20:30+02:00 becomes 08:20:30, and 01:00:00+02:00 falls
// at 23:00 on the day before.
TEST(Models, ParseDateReadsTheInternetForms) {
  struct Case {
    std::string text;
    Date expected;
  };
  const std::vector<Case> cases = {
      {"2024-03-05T10:20:30.123Z", utc(2024, 3, 5, 10, 20, 30, 123000)},
      {"2024-03-05T10:20:30Z", utc(2024, 3, 5, 10, 20, 30)},
      {"2024-03-05T10:20:30+02:00", utc(2024, 3, 5, 8, 20, 30)},
      {"2024-03-05T01:00:00+02:00", utc(2024, 3, 4, 23, 0, 0)},
      // Digits past the microsecond are cut, not rounded.
      {"2024-03-05T10:20:30.123456789Z", utc(2024, 3, 5, 10, 20, 30, 123456)},
      // Far outside the core's nanosecond range.
      {"0001-01-01T00:00:00Z", distant_past()},
      {"2900-12-31T23:59:59.5Z", utc(2900, 12, 31, 23, 59, 59, 500000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    mw::test::LogCapture log;
    EXPECT_EQ(parse_date(c.text), c.expected);
    // The empty log is what tells a real year-one date from a failed parse, since both return
    // distant_past().
    EXPECT_TRUE(log.lines().empty());
  }
}

// The form is strict: a space or lowercase t as separator, a lowercase z, a missing time or zone,
// and a day that doesn't exist (30 February) all fall back.
TEST(Models, ParseDateFallsBackToYearOneWithOneLogLine) {
  for (const std::string text : {"2024-03-05 10:20:30Z", "2024-03-05t10:20:30Z", "2024-03-05T10:20:30z",
                                 "2024-03-05", "", "2024-03-05T10:20:30", "2024-02-30T10:20:30Z", "not a date"}) {
    SCOPED_TRACE(text);
    mw::test::LogCapture log;
    const Date date = parse_date(text);
    EXPECT_EQ(date, distant_past());
    EXPECT_EQ(year_month_day(floor<days>(date)).year(), year(1));
    // Comparing the whole list checks that there is exactly one line, with the rejected text in it
    // unchanged, even when that text is empty.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error Failed to parse ISO8601 date string: " + text +
                                       ". Falling back to Date.distantPast."});
  }
}

// The samples show a fraction of no digits, three or six: 250000 microseconds give .250, while 7
// need all six digits and give .000007.
TEST(Models, DatesWriteTheFewestExactFractionDigits) {
  EXPECT_EQ(format_date(utc(2024, 3, 5, 10, 20, 30)), "2024-03-05T10:20:30Z");
  EXPECT_EQ(format_date(utc(2024, 3, 5, 10, 20, 30, 250000)), "2024-03-05T10:20:30.250Z");
  EXPECT_EQ(format_date(utc(2024, 3, 5, 10, 20, 30, 7)), "2024-03-05T10:20:30.000007Z");
  EXPECT_EQ(format_date(distant_past()), "0001-01-01T00:00:00Z");
  // Reading back must be exact before 1970 as well. The 1969 sample lies one microsecond before
  // the epoch, where rounding towards zero would land in the wrong second.
  for (const Date date : {distant_past(), utc(1969, 12, 31, 23, 59, 59, 999999), utc(2024, 2, 29, 0, 0, 0, 1)}) {
    EXPECT_EQ(read_date(format_date(date)), date) << format_date(date);
  }
}

}  // namespace
}  // namespace mw::models
