#pragma once

// The one-row bar at the top of every screen: where the user is (the
// selection and the mode, or the tagline before a notebook is open) on the
// left, then the indicators that have something to show.

#include <cstdint>
#include <string>

#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/state/notebook_state.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::statusbar {

inline constexpr std::string_view kTagline =
    "marblewick - Keep your notes exactly where they are. We'll adapt to your system.";

// The mode text; InvalidState "selected note not found" (or "selected
// directory not found") when the mode needs a selection that is not there.
[[nodiscard]] Result<std::string> mode_text(const store::NotebookState* notebook);

// Draws the bar into `area` (one row). `connection` is 0 (none shown) to 3;
// `now` decides whether the last save is still news. A failed mode text is
// reported on standard error and the left part stays blank.
void draw(Frame& frame, Rect area, const store::NotebookState* notebook, const Context& context,
          std::uint8_t connection, platform::Clock::Time now);

}  // namespace mw::tui::views::statusbar
