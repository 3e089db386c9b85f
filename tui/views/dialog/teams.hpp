#pragma once

// The teams dialog: the user's teams under the invitations that wait for
// an answer, one list with the keys at a time. Team names come from other
// users and are drawn as inert text.

#include <cstdint>
#include <string_view>

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::teams {

// "Owner", "Admin" or "Member" for a role (0, 1, 2; any other is Member).
[[nodiscard]] std::string_view role_name(std::uint8_t role);

// Draws over the whole frame; answers the windows of the dialog's lists to
// keep.
ShownLists draw(Frame& frame, const TeamsDialogContext& dialog);

}  // namespace mw::tui::views::dialog::teams
