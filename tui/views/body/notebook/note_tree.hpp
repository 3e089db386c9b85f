#pragma once

// The note tree pane: the flattened rows of the notebook (or of the
// workspace being viewed) under a title naming what is shown, the search
// line above them while a search is typed or kept, and the selected row
// highlighted. Only the rows in view are built, so a frame costs the same
// for a tree of any size once the rows to show are known.

#include <optional>
#include <string>

#include "tui/context/notebook.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::views::body::notebook::note_tree {

// Draws the rows the tree selection shows; a search keeps a match selected
// before the drawing (`Context::fit`).
void draw(Frame& frame, Rect area, const NotebookContext& notebook);

// The pane's title text: the workspace viewed, else the filter.
[[nodiscard]] std::string title_text(const NotebookContext& notebook);

// One row as drawn (without the highlight symbol).
[[nodiscard]] Line row_line(const TreeItem& item, const NotebookContext& notebook);

}  // namespace mw::tui::views::body::notebook::note_tree
