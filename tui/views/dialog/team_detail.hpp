#pragma once

// The team detail dialog: one team's members with their roles and, for its
// owner, the invitations still waiting for an answer, in one list.

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::team_detail {

// Draws over the whole frame; join and expiry times are told relative to
// `now` (wall clock). Answers the member list's window to keep.
ShownLists draw(Frame& frame, const TeamDetailDialogContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::team_detail
