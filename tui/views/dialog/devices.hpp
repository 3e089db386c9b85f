#pragma once

// The devices dialog: the devices registered for the notebook with their
// platform and last contact, the one the program runs on marked.

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::devices {

// Draws over the whole frame; last contacts are told relative to `now`
// (wall clock). Answers the list's window to keep.
ShownLists draw(Frame& frame, const DevicesDialogContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::devices
