/*
 * Renders item lists for other dialogs and hands back the list state as rendering left it, so
 * callers holding only a const context can pass it on.
 */
#include "tui/views/dialog/rows.hpp"

#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::rows {

Style strong_highlight() { return chrome::on(tui::theme::Slot::fg_on_accent, tui::theme::Slot::accent); }

ListState draw(Frame& frame, Rect area, std::vector<ListItem> items, const ListState* state,
               const std::optional<Block>& block, const Style& highlight) {
  List list = List(std::move(items)).highlight_symbol(" ").highlight_style(highlight);
  if (block) list.block(*block);
  // Callers without a state, such as those drawing a placeholder row, get a default state back.
  if (!state) {
    frame.render_widget(list, area);
    return {};
  }
  // The render call may change its state, so it works on a copy.
  ListState shown = *state;
  frame.render_stateful_widget(list, area, shown);
  return shown;
}

ShownLists draw_kept(Frame& frame, Rect area, std::vector<ListItem> items, const ListState& state,
                     const std::optional<Block>& block, const Style& highlight) {
  ShownLists shown;
  shown.keep(state, draw(frame, area, std::move(items), &state, block, highlight));
  return shown;
}

}  // namespace mw::tui::views::dialog::rows
