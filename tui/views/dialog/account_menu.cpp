/*
 * Draws the account menu as a framed list over one constant table, which also resolves an index to
 * its command. draw sizes the frame and, when the context carries a warning, cuts two rows off the
 * top for it before handing the rest to draw_menu_list. Nothing is stored between calls: the
 * e-mail, selection and warning are read from the context on every draw.
 */
#include "tui/views/dialog/account_menu.hpp"

#include <array>

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::account_menu {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Table order is display order and index order at once, so a selected index and item_at_index mean
// the same row. The table must keep at least one entry, because draw_menu_list subtracts one from
// its size.
constexpr std::array kEntries{
    MenuEntry{AccountMenuItem::LogOut, "🚪", "Log Out", "Sign out of your account"},
};

}  // namespace

std::span<const MenuEntry> entries() noexcept { return kEntries; }

std::optional<AccountMenuItem> item_at_index(const AccountMenuContext&, std::size_t index) {
  if (index >= kEntries.size()) return std::nullopt;
  return kEntries[index].item;
}

void draw_menu_list(Frame& frame, Rect area, const AccountMenuContext& menu) {
  std::vector<ListItem> items;
  for (const MenuEntry& entry : kEntries) {
    items.emplace_back(
        Text({Line({Span(std::string(entry.icon) + " ", fg(Slot::accent)),
                    Span(entry.label, fg(Slot::fg_primary).patch(add(Modifier::Bold)))}),
              Line("    " + tui::text::truncate_with_ellipsis(entry.description, 34), fg(Slot::fg_secondary))}));
  }
  ListState state{.selected = std::min(menu.selected, kEntries.size() - 1)};
  chrome::draw_select_list(frame, area, {.items = std::move(items)}, state);
}

void draw(Frame& frame, const AccountMenuContext& menu) {
  const Line title(
      {Span(" 👤 "), Span(tui::text::truncate_with_ellipsis(menu.email, 20), fg(Slot::fg_primary)), Span(" ")});
  // A warning makes the frame two rows taller, the same two rows the split below takes off, so the
  // list keeps its height either way.
  const Rect inner =
      chrome::draw_frame(frame, frame.area(),
                         {.title_line = title,
                          .width = 45,
                          .height = static_cast<std::uint16_t>(menu.warning ? 11 : 9),
                          .hints = chrome::key_hints({{"j/k", "Navigate"}, {"Enter", "Select"}, {"Esc", "Close"}}),
                          .border_style = fg(Slot::text_tertiary)});
  if (!menu.warning) {
    draw_menu_list(frame, inner, menu);
    return;
  }
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(2), Constraint::fill(1)});
  const Line warning("⚠ " + tui::text::truncate_with_ellipsis(*menu.warning, 36), fg(Slot::warning));
  // The line is written straight into the buffer, so a part squeezed to zero rows has to be
  // skipped here.
  if (parts[0].height > 0) warning.render(frame.buffer(), parts[0].x, parts[0].y, parts[0].width, Alignment::Center);
  draw_menu_list(frame, parts[1], menu);
}

}  // namespace mw::tui::views::dialog::account_menu
