#include "tui/views/body/body.hpp"

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/body/discovery/discovery.hpp"
#include "tui/views/body/notebook/notebook.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/logo.hpp"

namespace mw::tui::views::body {
namespace {

using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

}  // namespace

void draw_entry(Frame& frame, Rect area, ListState& menu) {
  frame.render_widget(Block().style(tui::bg(dialog::chrome::color(Slot::bg_base))), area);
  // A 48-column slot centred across, and a 23-row box centred in it.
  const Rect column = dialog::chrome::centered(area, 48, 23);
  const auto parts = split(column, Direction::Vertical, {Constraint::length(14), Constraint::length(9)});
  frame.render_widget(Paragraph(Text(logo::lines())).alignment(Alignment::Center), parts[0]);

  const Block block = Block()
                          .borders(Borders::All)
                          .padding(Padding::symmetric(2, 1))
                          .style(on(Slot::fg_primary, Slot::bg_surface))
                          .title_bottom(Line(" marblewick ").aligned(Alignment::Center));
  frame.render_widget(block, parts[1]);
  std::vector<ListItem> items;
  for (const std::string_view item : kEntryMenuItems) items.emplace_back(Line(std::string(item), fg(Slot::fg_menu)));
  dialog::chrome::draw_select_list(frame, block.inner(parts[1]), {.items = std::move(items)}, menu);
}

Rect draw_update_banner(Frame& frame, Rect area, const UpdateNotification& notice) {
  const auto parts = split(area, Direction::Vertical, {Constraint::length(3), Constraint::min(1)});
  frame.render_widget(Block().style(tui::bg(dialog::chrome::color(notice.critical ? Slot::warning : Slot::accent))),
                      parts[0]);
  const Style text = fg(Slot::fg_on_accent);
  const Line line({Span(" Update available: v" + notice.version + " ", text.patch(add(Modifier::Bold))),
                   Span("| [u] Update  ", text), Span("[Esc] Dismiss ", text)});
  if (parts[0].height > 0) line.render(frame.buffer(), parts[0].x, parts[0].y, parts[0].width, Alignment::Center);
  return parts[1];
}

void draw(Frame& frame, Rect area, Context& context) {
  body::draw(frame, area, context, settings::machine_probe(context.home));
}

void draw(Frame& frame, Rect area, Context& context, const settings::Probe& probe) {
  switch (context.screen) {
    case Screen::Entry:
      draw_entry(frame, area, context.entry.list);
      return;
    case Screen::Notebook: {
      const Rect rest = context.update_notification ? draw_update_banner(frame, area, *context.update_notification) : area;
      notebook::draw(frame, rest, context);
      return;
    }
    case Screen::Settings:
      settings::draw(frame, area, context, probe);
      return;
    case Screen::Discovery:
      discovery::draw(frame, area, context.discovery);
      return;
  }
}

}  // namespace mw::tui::views::body
