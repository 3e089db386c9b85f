#pragma once

// The notebook screen: the note tree beside the editor, and the embedded
// terminal's panel at the bottom or the right while it is switched on.
// This is the one place that measures the panel: the grid and the
// pseudo-terminal follow its size, resized only when it changes.

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::body::notebook {

void draw(Frame& frame, Rect area, Context& context);

// The note tree pane (when shown) and the editor pane.
void draw_main_content(Frame& frame, Rect area, Context& context);

// The panel's frame, the grid's rows in it and the cursor; sizes the grid
// and the pseudo-terminal to the panel first.
void draw_terminal_panel(Frame& frame, Rect area, TerminalContext& terminal);

}  // namespace mw::tui::views::body::notebook
