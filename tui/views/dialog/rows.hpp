#pragma once

// The lists of the account, ping and team dialogs: every row indented by
// the one-blank symbol column, the selected item highlighted, the window
// shown answered for the list's state to keep.

#include <optional>
#include <vector>

#include "tui/context/drawing.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/list.hpp"

namespace mw::tui::views::dialog::rows {

// `fg_on_accent` on `accent`: the list that has the keys.
[[nodiscard]] Style strong_highlight();

// Draws `items` in `area` (inside `block` when given). With a state the
// selected item shows `highlight`, and the answer is the window shown (the
// new scroll offset); without one nothing is selected.
ListState draw(Frame& frame, Rect area, std::vector<ListItem> items, const ListState* state,
               const std::optional<Block>& block = std::nullopt, const Style& highlight = strong_highlight());
// The same with the context's `state`, answered as the window to keep.
ShownLists draw_kept(Frame& frame, Rect area, std::vector<ListItem> items, const ListState& state,
                     const std::optional<Block>& block = std::nullopt, const Style& highlight = strong_highlight());

}  // namespace mw::tui::views::dialog::rows
