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

TEST(ParseDeviceTimestamp, ReadsWhatTheFormattersWrite) {
  for (const UtcTime moment : {at(0, 0, 0), at(9, 30, 5, 250'000'000), at(23, 59, 59, 999'999'999)}) {
    EXPECT_EQ(parse_device_timestamp(format_timestamp(moment)), moment);
    EXPECT_EQ(parse_device_timestamp(format_timestamp_offset(moment)), moment);
    EXPECT_EQ(parse_device_timestamp(format_timestamp_fixed(moment)), moment);
  }
}

}  // namespace
}  // namespace mw
