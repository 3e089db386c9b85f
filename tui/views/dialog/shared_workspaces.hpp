#pragma once

// The shared workspaces dialog: a team's shared workspaces, then the notes
// of the one chosen.

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::shared_workspaces {

// Draws the current view over the whole frame; answers its list's
// window to keep.
ShownLists draw(Frame& frame, const SharedWorkspacesDialogContext& dialog);

}  // namespace mw::tui::views::dialog::shared_workspaces
