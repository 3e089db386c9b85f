#pragma once

// The key-help overlays: the side panel of the keys of whatever the user
// is doing (it takes no keys and lies under the dialogs), and the editor's
// key map of the text area's editing keys.

#include <span>
#include <string>
#include <vector>

#include "core/event/keymap.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

namespace keymap {

inline constexpr std::uint16_t kPanelWidth = 46;

// The panel's rectangle: the rightmost 46 columns of `area`, all of it.
[[nodiscard]] Rect panel_area(Rect area);

// The groups under their headings, each key in a 10-column cell and its
// description wrapped beside it; what does not fit is not shown.
void draw(Frame& frame, Rect area, std::span<const KeymapGroup> groups);

}  // namespace keymap

namespace editor_keymap {

// The table's 32 lines: an empty one, then rows of 94 characters.
[[nodiscard]] std::vector<std::string> table_lines();

void draw(Frame& frame);

}  // namespace editor_keymap

}  // namespace mw::tui::views::dialog
