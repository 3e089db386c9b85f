#pragma once

// The critical-update blocker: nothing else can be done until the required
// release is installed (or the program quits).

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::blocker {

// `downloading` while the update is being fetched and installed.
void draw(Frame& frame, const CriticalUpdateBlocker& blocker, bool downloading);

}  // namespace mw::tui::views::dialog::blocker
