#pragma once

// The one-line (or, for a bug report, multi-line) text prompt: its message
// above the input box.

#include <cstdint>
#include <vector>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::prompt {

// Rows the message reserves: each line ceil(max(characters, 1) / 57), at
// least 1 in all. The inner width is 55, so a long message may need more
// than this and is then cut at the bottom.
[[nodiscard]] std::uint16_t message_rows(const std::vector<Line>& message);

void draw(Frame& frame, const ContextPrompt& prompt);

}  // namespace mw::tui::views::dialog::prompt
