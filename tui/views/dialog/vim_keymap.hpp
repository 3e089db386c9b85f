#pragma once

// The vim key map: the keys of the editor's normal mode for the sub-state
// the user is in (plain, a count typed, a delete or change pending, or one
// of these with a count).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::views::dialog::vim_keymap {

enum class VimKeymapKind : std::uint8_t { Normal, Numbering, Delete, DeleteNumbering, Change, ChangeNumbering };

// The kind a stored byte names; none past 5.
[[nodiscard]] std::optional<VimKeymapKind> kind_of(std::uint8_t value);

struct KeymapContent {
  std::string_view title;
  std::vector<Line> lines;
};

[[nodiscard]] KeymapContent build_keymap_content(VimKeymapKind kind);

void draw(Frame& frame, VimKeymapKind kind);

}  // namespace mw::tui::views::dialog::vim_keymap
