#pragma once

// The notebook screen: the note tree beside the editor, and the embedded
// terminal's panel at the bottom or the right while it is switched on.
// This is the one place that measures the panel: `fit` gives its grid area,
// which the grid and the pseudo-terminal follow (`Context::fit`, resized
// only when it changes).

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::body::notebook {

// The sizes the screen drawn in `area` lays out: the tree's presence, the
// editor pane's and the terminal grid's.
void fit(Rect area, const Context& context, FrameFit& fit);

void draw(Frame& frame, Rect area, const Context& context);

// The note tree pane (when shown) and the editor pane.
void draw_main_content(Frame& frame, Rect area, const Context& context);

// The grid's area inside the panel drawn in `area`.
[[nodiscard]] Rect terminal_grid_area(Rect area, const TerminalContext& terminal);

// The panel's frame, the grid's rows in it and the cursor.
void draw_terminal_panel(Frame& frame, Rect area, const TerminalContext& terminal);

}  // namespace mw::tui::views::body::notebook
