#pragma once

// The open note rendered for the preview pane: markers gone, headings and
// emphasis as colours and modifiers, bullets for list items, boxes for
// tasks, a bar before every line of a block quote, code indented and
// shaded, rules for thematic breaks and table headers. Lines are neither
// wrapped nor scrolled here; colours come from the current theme.

#include <cstddef>
#include <functional>
#include <string_view>

#include "tui/toolkit/text.hpp"

namespace mw::tui::markdown::preview {

// How far in a line's quote bars and list indentation may reach when no
// pane says: a wide terminal's width.
inline constexpr std::size_t default_prefix_columns = 120;

// Cannot fail; an empty text renders no lines. A line's quote bars and list
// indentation together take at most `max_prefix_columns` columns (two per
// level; deeper levels are drawn at that depth), so what one line draws
// stays bounded however deep its nesting.
[[nodiscard]] Text render_preview(std::string_view markdown, std::size_t max_prefix_columns = default_prefix_columns);

// The same lines handed to `line` one by one as each ends, neighbouring
// pieces of one style joined into one: the preview of a long note without
// all of it held at once.
void render_preview_lines(std::string_view markdown, std::size_t max_prefix_columns,
                          const std::function<void(Line&&)>& line);

}  // namespace mw::tui::markdown::preview
