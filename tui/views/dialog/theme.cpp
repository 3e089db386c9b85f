/*
 * Lists the built-in themes in table order inside a fixed-size frame and reports the state of the
 * selector's list after drawing.
 */
#include "tui/views/dialog/theme.hpp"

#include "tui/theme/theme.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::theme {

ShownLists draw(Frame& frame, const ThemeSelector& selector) {
  using tui::theme::Slot;
  const Rect inner =
      chrome::draw_frame(frame, frame.area(),
                         {.title = "Select Theme",
                          .width = 36,
                          .height = 12,
                          .hints = chrome::key_hints({{"j/k", "Navigate"}, {"Enter", "Apply"}, {"Esc", "Cancel"}})});
  std::vector<ListItem> rows;
  for (const tui::theme::Theme& t : tui::theme::themes) {
    // Starting from a std::string makes `+` join text; a bare literal plus a character would be
    // pointer arithmetic.
    rows.emplace_back(Line(std::string("[") + t.key + "] " + std::string(t.display_name), chrome::fg(Slot::fg_menu)));
  }
  ShownLists shown;
  // The selector is const, so the drawn state travels back through `shown`.
  shown.keep(selector.list, chrome::draw_select_list(frame, inner, {.items = std::move(rows)}, selector.list));
  return shown;
}

}  // namespace mw::tui::views::dialog::theme
