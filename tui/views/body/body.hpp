#pragma once

// The body below the status bar: the active screen of the context, and the
// update banner over the notebook screen while an update is pending.

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/views/body/settings/settings.hpp"

namespace mw::tui::views::body {

void draw(Frame& frame, Rect area, Context& context);
// The same with the outside world the settings screen reads given (its
// clock and key-file check); the one above uses the machine's.
void draw(Frame& frame, Rect area, Context& context, const settings::Probe& probe);

// The entry screen: the emblem over the start menu.
void draw_entry(Frame& frame, Rect area, ListState& menu);

// The 3-row banner of an available update; answers the rows left below it.
Rect draw_update_banner(Frame& frame, Rect area, const UpdateNotification& notice);

}  // namespace mw::tui::views::body
