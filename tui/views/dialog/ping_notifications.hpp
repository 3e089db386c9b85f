#pragma once

// The agent ping list: the pings that wait for an answer (tab Pending, with
// a preview of the selected one) and the auto-responses queued for future
// pings (tab Queue, with the form that adds one).

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::ping_notifications {

// Draws over the whole frame; a ping is expired once `now` (wall clock) is
// past its expiry. Answers the window of `dialog.list` to keep.
ShownLists draw(Frame& frame, const PingNotificationsContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::ping_notifications
