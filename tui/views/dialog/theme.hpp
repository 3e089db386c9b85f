#pragma once

// The colour theme chooser: the six themes with their keys, the
// selector's row highlighted.

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::theme {

// Answers the window of `selector`'s list to keep.
ShownLists draw(Frame& frame, const ThemeSelector& selector);

}  // namespace mw::tui::views::dialog::theme
