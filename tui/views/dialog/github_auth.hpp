#pragma once

// The GitHub link dialog: GitHub's device page and the code to enter there
// with the time it stays valid (the connect view), then a waiting view
// while the program checks for the authorization. The page address and
// an error line wrap over up to three rows, the frame growing with them.

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::github_auth {

// The connect view while `polling` is false, else the waiting view; the
// countdown runs to `now`, the monotonic clock's reading.
void draw(Frame& frame, const GitHubAuthDialog& dialog, platform::Clock::Instant now);

}  // namespace mw::tui::views::dialog::github_auth
