#include "core/data/timestamp.hpp"

#include <fmt/format.h>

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

}  // namespace

std::string format_timestamp(UtcTime time) {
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
  out += 'Z';
  return out;
}

std::string format_timestamp_fixed(UtcTime time) {
  auto [out, nanos] = split(time);
  return out + fmt::format(".{:09}Z", nanos);
}

}  // namespace mw
