// Reading time texts as the hosted backend and its peers write them.

#include "core/data/timestamp.hpp"

#include <gtest/gtest.h>

namespace mw {
namespace {

using namespace std::chrono;

UtcTime at(int hour, int minute, int second, long nanos = 0) {
  return UtcTime(sys_days(year(2025) / 3 / 1)) + hours(hour) + minutes(minute) + seconds(second) +
         nanoseconds(nanos);
}

TEST(ParseDeviceTimestamp, ReadsRfc3339AndTheBlankSeparatedForms) {
  struct Case {
    const char* text;
    std::optional<UtcTime> moment;
  };
  const Case cases[] = {
      {"2025-03-01T12:00:00.25+01:00", at(11, 0, 0, 250'000'000)},
      {"2025-03-01T12:00:00Z", at(12, 0, 0)},
      {"2025-03-01t12:00:00z", at(12, 0, 0)},
      {"2025-03-01T12:00:00-02:30", at(14, 30, 0)},
      {"2025-03-01 12:00:00+00", at(12, 0, 0)},
      {"2025-03-01 12:00:00+00:00", at(12, 0, 0)},
      {"2025-03-01 12:00:00.123456+0130", at(10, 30, 0, 123'456'000)},
      {"2025-03-01 12:00:00.5", at(12, 0, 0, 500'000'000)},
      {"2025-03-01 12:00:00", at(12, 0, 0)},
      {"  2025-03-01T12:00:00Z\n", at(12, 0, 0)},
      {"2025-03-01T12:00:00.1234567891Z", at(12, 0, 0, 123'456'789)},
      // Not times.
      {"2025-03-01T12:00:00", std::nullopt},   // RFC 3339 needs its zone
      {"2025-03-01T12:00:00+01", std::nullopt},
      {"2025-03-01 12:00:00+1", std::nullopt},
      {"2025-03-01 12:00:00.", std::nullopt},
      {"2025-02-30 12:00:00", std::nullopt},
      {"2025-13-01 12:00:00", std::nullopt},
      {"2025-03-01 24:00:00", std::nullopt},
      {"2025-03-01 12:00:60", std::nullopt},
      {"2025-03-01 12:00:00+24:00", std::nullopt},
      {"2025-03-01 12:00:00 UTC", std::nullopt},
      {"2025-3-1 12:00:00", std::nullopt},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_device_timestamp(c.text), c.moment);
  }
}

// A time holds nanoseconds from 1970 in 64 bits: about 1677 to 2262.
// Beyond, a time reads as the first or last one there is; it once wrapped
// round, so that 9999 ("never expires") read as 1816 and had expired.
TEST(ParseDeviceTimestamp, TimesBeyondTheRangeReadAsItsEnds) {
  struct Case {
    const char* text;
    UtcTime moment;
  };
  const Case cases[] = {
      {"9999-12-31T23:59:59Z", UtcTime::max()},
      {"9999-12-31T23:59:59.999999999+00:00", UtcTime::max()},
      {"2262-04-12T00:00:00Z", UtcTime::max()},
      {"2262-04-11T23:00:00+01:00", UtcTime(sys_days(year(2262) / 4 / 11)) + hours(22)},
      {"2262-04-11 23:47:16.854775807", UtcTime::max()},
      {"2262-04-11 23:47:15", UtcTime(sys_days(year(2262) / 4 / 11)) + hours(23) + minutes(47) + seconds(15)},
      // Built down from the next midnight: the day's own midnight is out of range.
      {"1677-09-21T00:12:44Z", UtcTime(sys_days(year(1677) / 9 / 22)) - hours(23) - minutes(47) - seconds(16)},
      {"1677-09-21T00:12:43Z", UtcTime::min()},
      {"0000-01-01T00:00:00Z", UtcTime::min()},
      {"1000-06-15 08:00:00-05", UtcTime::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_device_timestamp(c.text), c.moment);
    if (std::string_view(c.text).find('T') != std::string_view::npos) {
      EXPECT_EQ(parse_rfc3339(c.text), c.moment);
    }
  }
  EXPECT_LT(at(12, 0, 0), *parse_rfc3339("9999-12-31T23:59:59Z"));
}

TEST(ParseDeviceTimestamp, ReadsWhatTheFormattersWrite) {
  for (const UtcTime moment : {at(0, 0, 0), at(9, 30, 5, 250'000'000), at(23, 59, 59, 999'999'999)}) {
    EXPECT_EQ(parse_device_timestamp(format_timestamp(moment)), moment);
    EXPECT_EQ(parse_device_timestamp(format_timestamp_offset(moment)), moment);
    EXPECT_EQ(parse_device_timestamp(format_timestamp_fixed(moment)), moment);
  }
}

}  // namespace
}  // namespace mw
