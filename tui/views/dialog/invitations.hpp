#pragma once

// The invitations dialog: the invitations to join a team that wait for the
// user's answer, who sent each and how long it stays open.

#include <string>
#include <string_view>

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::invitations {

// "2 days", "1 hour", "5 minutes", "Less than a minute" or "Expired" from
// `now` to the RFC 3339 `expires_at`; a text that does not parse comes
// back as it is.
[[nodiscard]] std::string time_left(std::string_view expires_at, platform::Clock::Time now);

// Draws over the whole frame; answers the list's window to keep.
ShownLists draw(Frame& frame, const InvitationsDialogContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::invitations
