#pragma once

// The version history dialog: a note's stored versions beside the text or
// the diff of the highlighted one.

#include <cstdint>
#include <string>

#include "core/platform/clock.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::version_history {

// A version's size as its row shows it: "1023B", "1.0KB", "1.0MB" (no
// blank before the unit, unlike the sizes of found files).
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// Draws over the whole frame; times are told relative to `now`. Answers
// the list's window to keep.
ShownLists draw(Frame& frame, const VersionHistoryContext& dialog, platform::Clock::Time now);

}  // namespace mw::tui::views::dialog::version_history
