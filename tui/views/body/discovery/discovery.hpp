#pragma once

// The file discovery screen: the path and name-filter lines, the counters
// of the last search, the results with their ticks beside a preview of the
// highlighted file and its mirror status, and the key hints. It answers
// the result list's window to keep.

#include <cstdint>
#include <string>

#include "tui/context/drawing.hpp"
#include "tui/context/screens.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::body::discovery {

ShownLists draw(Frame& frame, Rect area, const DiscoveryContext& context);

// "1023 B", "1.0 KB", "1.0 MB": one decimal from a kibibyte up.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

}  // namespace mw::tui::views::body::discovery
