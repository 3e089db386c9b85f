#pragma once

// How long ago a time stamp lies, for lists and dialogs: "Just now",
// "5 minutes ago", "1 day ago", "12 months ago", "2 years ago".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/timestamp.hpp"

namespace mw::tui::time {

// `timestamp` read as RFC 3339 (parse_rfc3339) and measured against `now`
// in whole seconds. A text that does not parse, names a moment outside what
// UtcTime holds, or a time one second or more after `now`, comes back
// unchanged. Pure.
[[nodiscard]] std::string format_relative_time(std::string_view timestamp, UtcTime now);

// The time from `from` to `to`, exactly: `seconds` whole seconds (floored,
// negative when `to` is earlier) and `nanoseconds` in [0, 1e9) more. Their
// difference in nanoseconds alone overflows for moments centuries apart.
struct Elapsed {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};
[[nodiscard]] Elapsed elapsed_between(UtcTime from, UtcTime to) noexcept;

// The whole seconds from `from` to `to`, negative when `to` is earlier,
// cut toward zero as a cast of their difference would be.
[[nodiscard]] std::int64_t seconds_between(UtcTime from, UtcTime to) noexcept;

}  // namespace mw::tui::time
