#pragma once

// The body below the status bar: the active screen of the context, and the
// update banner over the notebook screen while an update is pending.

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/views/body/settings/settings.hpp"

namespace mw::tui::views::body {

// What the context is fitted to before the body is drawn in `area`
// (`Context::fit`).
[[nodiscard]] FrameFit fit(Rect area, const Context& context);
// The body, answering the windows of the lists it drew.
ShownLists draw(Frame& frame, Rect area, const Context& context);
// The same with the outside world the settings screen reads given (its
// clock and key-file check); the ones above use the machine's.
[[nodiscard]] FrameFit fit(Rect area, const Context& context, const settings::Probe& probe);
ShownLists draw(Frame& frame, Rect area, const Context& context, const settings::Probe& probe);

// The entry screen: the emblem over the start menu.
ShownLists draw_entry(Frame& frame, Rect area, const ListState& menu);

// The rows below the update banner in `area`.
[[nodiscard]] Rect below_update_banner(Rect area);
// The 3-row banner of an available update; answers the rows left below it.
Rect draw_update_banner(Frame& frame, Rect area, const UpdateNotification& notice);

}  // namespace mw::tui::views::body
