#pragma once

// The conflict dialog: one note's local and remote texts side by side, with
// the keys that keep either side or merge them. Both texts are drawn as
// inert text.

#include <string_view>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::conflict {

// The dialog, 90 % by 80 % of the frame, centred.
void draw(Frame& frame, const ConflictDialogContext& dialog);

// One side in `area`: " label " over its first 500 characters, wrapped at
// words; what does not fit is not shown.
void draw_version_panel(Frame& frame, Rect area, std::string_view label, std::string_view text);

}  // namespace mw::tui::views::dialog::conflict
