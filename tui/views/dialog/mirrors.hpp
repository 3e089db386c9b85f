#pragma once

// The mirrors dialog: the one-way copies of note files, each with its
// state, target and last copy.

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::mirrors {

// Draws over the whole frame; last copies are told relative to `now`.
// Answers the list's window to keep.
ShownLists draw(Frame& frame, const MirrorsDialogContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::mirrors
