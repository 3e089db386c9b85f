#pragma once

#include <chrono>
#include <string>

namespace mw {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// "2025-03-01T09:30:05.250Z": UTC, with a fraction of 3, 6 or 9 digits (the
// fewest that are exact) only when it is not zero.
[[nodiscard]] std::string format_timestamp(UtcTime time);

// The same with the offset "+00:00" in place of "Z"
// ("2025-03-01T09:30:05.250+00:00"), as the hosted backend writes its times.
[[nodiscard]] std::string format_timestamp_offset(UtcTime time);

// The same with always nine fraction digits ("2025-03-01T09:30:05.250000000Z"),
// so that such texts sort in time order.
[[nodiscard]] std::string format_timestamp_fixed(UtcTime time);

}  // namespace mw
