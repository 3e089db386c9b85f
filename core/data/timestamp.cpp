#include "core/data/timestamp.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace mw {

namespace {

// "YYYY-MM-DDTHH:MM:SS" and the nanoseconds past that second.
std::pair<std::string, long> split(UtcTime time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{time - day};
  return {fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                      clock.minutes().count(), clock.seconds().count()),
          static_cast<long>(clock.subseconds().count())};
}

// The fewest of 0, 3, 6 or 9 fraction digits that are exact, then `zone`.
std::string format_with_zone(UtcTime time, std::string_view zone) {
  auto [out, nanos] = split(time);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += zone;
  return out;
}

}  // namespace

std::string format_timestamp(UtcTime time) { return format_with_zone(time, "Z"); }

std::string format_timestamp_offset(UtcTime time) { return format_with_zone(time, "+00:00"); }

std::string format_timestamp_fixed(UtcTime time) {
  auto [out, nanos] = split(time);
  return out + fmt::format(".{:09}Z", nanos);
}

}  // namespace mw
