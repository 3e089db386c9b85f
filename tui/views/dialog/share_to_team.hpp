#pragma once

// The share-to-team dialog: a team first, then one of its shared
// workspaces to share the note into.

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::share_to_team {

// Draws the current step over the whole frame; answers its list's window
// to keep.
ShownLists draw(Frame& frame, const ShareToTeamDialogContext& dialog);

}  // namespace mw::tui::views::dialog::share_to_team
