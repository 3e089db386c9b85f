#include "tui/views/dialog/rows.hpp"

#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::rows {

Style strong_highlight() { return chrome::on(tui::theme::Slot::fg_on_accent, tui::theme::Slot::accent); }

void draw(Frame& frame, Rect area, std::vector<ListItem> items, ListState* state, const std::optional<Block>& block,
          const Style& highlight) {
  List list = List(std::move(items)).highlight_symbol(" ").highlight_style(highlight);
  if (block) list.block(*block);
  if (state) {
    frame.render_stateful_widget(list, area, *state);
  } else {
    frame.render_widget(list, area);
  }
}

}  // namespace mw::tui::views::dialog::rows
