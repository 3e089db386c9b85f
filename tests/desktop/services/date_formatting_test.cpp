#include "desktop/services/date_formatting.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/manual_clock.hpp"

namespace mw::services::date_formatting {
namespace {

using namespace std::chrono_literals;
using Time = platform::Clock::Time;

Time utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::chrono::nanoseconds fraction = {}) {
  const std::chrono::sys_days day = std::chrono::year{y} / mo / d;
  return Time{day + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s} + fraction};
}

TEST(DateFormatting, WritesThreeFractionDigitsAndZ) {
  EXPECT_EQ(date_formatting::format(utc(2025, 1, 1, 12, 34, 56, 789ms)), "2025-01-01T12:34:56.789Z");
  EXPECT_EQ(date_formatting::format(utc(2025, 1, 1, 12, 34, 56)), "2025-01-01T12:34:56.000Z");
  // Cut to the millisecond, never rounded up.
  EXPECT_EQ(date_formatting::format(utc(2024, 12, 31, 23, 59, 59, 999'999'999ns)), "2024-12-31T23:59:59.999Z");
  EXPECT_EQ(date_formatting::format(utc(1969, 12, 31, 23, 59, 59, 500ms)), "1969-12-31T23:59:59.500Z");
  EXPECT_EQ(date_formatting::format(utc(2024, 2, 29, 0, 0, 0, 7ms)), "2024-02-29T00:00:00.007Z");
  // A model's instant outside the clock's nanosecond range.
  EXPECT_EQ(date_formatting::format(models::distant_past()), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(date_formatting::format(models::Date(std::chrono::sys_days(std::chrono::year(2500) / 7 / 1)) + 1500us),
            "2500-07-01T00:00:00.001Z");
}

TEST(DateFormatting, NowIsTheClocksWallTime) {
  test::ManualClock clock;
  // The manual clock starts on a whole second.
  EXPECT_EQ(now_string(clock), "2026-01-01T00:00:00.000Z");
  clock.advance(90s + 42ms);
  EXPECT_EQ(now_string(clock), "2026-01-01T00:01:30.042Z");
  EXPECT_EQ(date_formatting::parse(now_string(clock)), clock.wall_now());
}

struct ParseCase {
  const char* text;
  std::optional<Time> expected;
};

TEST(DateFormatting, ParsesTheBackendsTimestamps) {
  const std::vector<ParseCase> cases{
      {"2025-01-01T12:34:56Z", utc(2025, 1, 1, 12, 34, 56)},
      {"2025-01-01T12:34:56.123Z", utc(2025, 1, 1, 12, 34, 56, 123ms)},
      {"2025-01-01T12:34:56.5Z", utc(2025, 1, 1, 12, 34, 56, 500ms)},
      {"2025-01-01T12:34:56.05Z", utc(2025, 1, 1, 12, 34, 56, 50ms)},
      {"2025-01-01T12:34:56.123+02:00", utc(2025, 1, 1, 10, 34, 56, 123ms)},
      {"2025-01-01T00:30:00-05:30", utc(2025, 1, 1, 6, 0, 0)},
      {"2025-01-01T01:00:00+02:00", utc(2024, 12, 31, 23, 0, 0)},
      {"2025-01-01T12:34:56+00:00", utc(2025, 1, 1, 12, 34, 56)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
      // Four digits or more: cut to three, not rounded.
      {"2025-01-01T12:34:56.123456+00:00", utc(2025, 1, 1, 12, 34, 56, 123ms)},
      {"2025-01-01T12:34:56.123999Z", utc(2025, 1, 1, 12, 34, 56, 123ms)},
      {"2025-01-01T12:34:56.9999+01:00", utc(2025, 1, 1, 11, 34, 56, 999ms)},
      {"2025-01-01T12:34:56.123456789Z", utc(2025, 1, 1, 12, 34, 56, 123ms)},
  };
  for (const auto& c : cases) EXPECT_EQ(date_formatting::parse(c.text), c.expected) << c.text;
}

TEST(DateFormatting, AnUnreadableTimestampIsAbsent) {
  const std::vector<const char*> cases{
      "",
      "garbage",
      "2025-01-01",
      "2025-01-01T12:34:56",        // no zone
      "2025-01-01T12:34:56.123",    // no zone
      "2025-01-01T12:34:56.1234",   // rebuilt without a zone
      "2025-01-01T12:34:56.Z",      // a dot without digits
      "2025-13-01T12:34:56Z",       // month 13
      "2025-02-30T12:34:56Z",       // 30 February
      "2025-02-29T12:34:56Z",       // not a leap year
      "2025-01-01T25:00:00Z",       // hour 25
      "2025-01-01T24:00:00Z",       // hour 24
      "2025-01-01T12:60:00Z",       // minute 60
      "2025-01-01T12:34:60Z",       // second 60
      "2025-01-01T12:34:56+24:00",  // offset out of range
      "2025-01-01T12:34:56+02:60",  // offset out of range
      "2025-01-01T12:34:56+0200",   // offset without a colon
      "2025-01-01 12:34:56Z",       // a blank for the T
      "2025-01-01t12:34:56z",       // lower case
      "2025-01-01T12:34:56Z ",      // trailing blank
      " 2025-01-01T12:34:56Z",      // leading blank
      "2025-1-01T12:34:56Z",        // a short month
      "2025-01-01T12:34:56.12a4Z",  // the run ends at the letter
      "2025-01-01T12:34:56.1234junk+00:00",
      "1.2.34567Z",                  // the last dot's run only
      "2025-01-01T12:34:56.123456",  // six digits, no zone
      // Past what the clock's nanoseconds hold, either way.
      "2262-04-11T23:47:16.855Z",
      "3026-01-02T03:04:05.123456789+12:00",
      "9999-12-31T23:59:59Z",
      "1677-09-21T00:12:43.145Z",
      "0000-01-01T00:00:00Z",
  };
  for (const char* text : cases) EXPECT_EQ(date_formatting::parse(text), std::nullopt) << '"' << text << '"';
}

TEST(DateFormatting, TheLongFractionFallbackAlone) {
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.123456+00:00"), utc(2025, 1, 1, 12, 34, 56, 123ms));
  // The last dot decides: its run here is the fraction's.
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.1234Z"), utc(2025, 1, 1, 12, 34, 56, 123ms));
  // Three digits or fewer are the plain reader's, even where that reader
  // would accept them.
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.123Z"), std::nullopt);
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56Z"), std::nullopt);
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.1234"), std::nullopt);
  // Other numeric characters count toward the run, but only ASCII digits
  // read afterwards: "١٢٣٤" (Arabic-Indic) is four characters, kept as three
  // that do not read.
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.\u0661\u0662\u0663\u0664Z"), std::nullopt);
  // A run of four whose fourth is non-ASCII: cut to the three ASCII ones.
  EXPECT_EQ(parse_truncating_fraction("2025-01-01T12:34:56.123\u0664Z"), utc(2025, 1, 1, 12, 34, 56, 123ms));
}

TEST(DateFormatting, WhatItWritesItReads) {
  for (const Time time : {utc(2025, 1, 1, 12, 34, 56, 789ms), utc(2000, 2, 29, 23, 59, 59), utc(1970, 1, 1, 0, 0, 0),
                          utc(2262, 4, 11, 23, 47, 16, 854ms), utc(1677, 9, 21, 0, 12, 43, 146ms)}) {
    EXPECT_EQ(date_formatting::parse(date_formatting::format(time)), time) << date_formatting::format(time);
  }
}

}  // namespace
}  // namespace mw::services::date_formatting
