#pragma once

// How long ago a time stamp lies, for lists and dialogs: "Just now",
// "5 minutes ago", "1 day ago", "12 months ago", "2 years ago".

#include <string>
#include <string_view>

#include "core/data/timestamp.hpp"

namespace mw::tui::time {

// `timestamp` read as RFC 3339 (parse_rfc3339) and measured against `now`
// in whole seconds. A text that does not parse, or a time one second or
// more after `now`, comes back unchanged. Pure.
[[nodiscard]] std::string format_relative_time(std::string_view timestamp, UtcTime now);

}  // namespace mw::tui::time
