#pragma once

// The filter dialog: the tag or workspace names the note tree can be
// narrowed to, or a one-line notice when there are none.

#include <string_view>

#include "tui/context/drawing.hpp"
#include "tui/context/notebook.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::filter {

// Tag names when `tags`, else workspace names; answers the list's
// window to keep.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook, bool tags);

// A 40 by 5 notice titled `title` holding `message`.
void draw_empty_dialog(Frame& frame, Rect area, std::string_view title, std::string_view message);

}  // namespace mw::tui::views::dialog::filter
