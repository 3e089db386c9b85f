#pragma once

// The open note rendered for the preview pane: markers gone, headings and
// emphasis as colours and modifiers, bullets for list items, boxes for
// tasks, a bar before every line of a block quote, code indented and
// shaded, rules for thematic breaks and table headers. Lines are neither
// wrapped nor scrolled here; colours come from the current theme.

#include <string_view>

#include "tui/toolkit/text.hpp"

namespace mw::tui::markdown::preview {

// Cannot fail; an empty text renders no lines.
[[nodiscard]] Text render_preview(std::string_view markdown);

}  // namespace mw::tui::markdown::preview
