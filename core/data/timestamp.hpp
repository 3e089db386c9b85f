#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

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

// The moment an RFC 3339 date-time names ("2025-03-01T12:00:00.25+01:00"):
// "T", "t" or a blank between date and time, an optional fraction (digits
// past the ninth dropped), then "Z", "z" or +HH:MM / -HH:MM. Nothing else
// around it, not even white space; out-of-range fields give none. A moment
// outside what UtcTime holds (before 1677-09-21, after 2262-04-11) gives its
// first or last value.
[[nodiscard]] std::optional<UtcTime> parse_rfc3339(std::string_view text);

// The moment a time text names, read as the hosted backend and its peers
// write times. White space at both ends is set aside; then the first of
// these that reads the whole text wins:
//   RFC 3339        "2025-03-01T12:00:00.25+01:00" ("T", "t" or a blank
//                   between date and time; "Z", "z" or +HH:MM);
//   blank, +HH:MM   "2025-03-01 12:00:00.25+01:00";
//   blank, +HH[MM]  "2025-03-01 12:00:00+01", "+0100" or "+01:00";
//   blank, no zone  "2025-03-01 12:00:00.25", read as UTC.
// The fraction (after a dot, one digit or more) is optional in every form;
// digits past the ninth are dropped. Out-of-range fields (month 13, 30
// February, hour 24, second 60) and any other text give none; a moment
// beyond UtcTime's range gives its first or last value, as parse_rfc3339.
[[nodiscard]] std::optional<UtcTime> parse_device_timestamp(std::string_view text);

}  // namespace mw
