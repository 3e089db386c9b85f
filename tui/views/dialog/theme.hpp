#pragma once

// The colour theme chooser: the six themes with their keys, the
// selector's row highlighted.

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::theme {

// Keeps the list's scroll offset in `selector`.
void draw(Frame& frame, ThemeSelector& selector);

}  // namespace mw::tui::views::dialog::theme
