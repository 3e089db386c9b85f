/*
 * Picks the screen named by the context, draws it and hands back the windows of its lists. Fitting
 * and drawing come in pairs that must agree: both take the banner's rows off the notebook's area
 * under the same condition and through the same split, so the notebook is fitted to the area it is
 * drawn in. The overloads without a probe make the machine's own and pass it on.
 */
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

// The banner's 3 rows and the rows below them.
std::pair<Rect, Rect> banner_and_below(Rect area) {
  const auto parts = split(area, Direction::Vertical, {Constraint::length(3), Constraint::min(1)});
  return {parts[0], parts[1]};
}

}  // namespace

ShownLists draw_entry(Frame& frame, Rect area, const ListState& menu) {
  frame.render_widget(Block().style(tui::bg(dialog::chrome::color(Slot::bg_base))), area);
  // A 48-column slot centred across, and a 23-row box centred in it.
  const Rect column = dialog::chrome::centered(area, 48, 23);
  // The emblem's 14 rows and the menu's 9 use up the 23 rows of the box; a change to one must be
  // carried to the others.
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
  ShownLists shown;
  // The menu state is const here, so the window that was really drawn travels back through
  // `shown`, kept together with the state it came from.
  shown.keep(menu, dialog::chrome::draw_select_list(frame, block.inner(parts[1]), {.items = std::move(items)}, menu));
  return shown;
}

Rect below_update_banner(Rect area) { return banner_and_below(area).second; }

Rect draw_update_banner(Frame& frame, Rect area, const UpdateNotification& notice) {
  const auto [banner, below] = banner_and_below(area);
  frame.render_widget(Block().style(tui::bg(dialog::chrome::color(notice.critical ? Slot::warning : Slot::accent))),
                      banner);
  const Style text = fg(Slot::fg_on_accent);
  const Line line({Span(" Update available: v" + notice.version + " ", text.patch(add(Modifier::Bold))),
                   Span("| [u] Update  ", text), Span("[Esc] Dismiss ", text)});
  // The line is written straight into the buffer at banner.y, which is no row of the banner when
  // the area left it no height; hence the test.
  if (banner.height > 0) line.render(frame.buffer(), banner.x, banner.y, banner.width, Alignment::Center);
  return below;
}

FrameFit fit(Rect area, const Context& context) {
  // Uses the same probe source as the matching draw, so the settings screen is fitted and drawn
  // from the same kind of data.
  return body::fit(area, context, settings::machine_probe(context.home));
}

ShownLists draw(Frame& frame, Rect area, const Context& context) {
  return body::draw(frame, area, context, settings::machine_probe(context.home));
}

FrameFit fit(Rect area, const Context& context, const settings::Probe& probe) {
  FrameFit fit;
  switch (context.screen) {
    case Screen::Entry:
    // These two screens have nothing to fit and leave the default FrameFit as it is.
    case Screen::Discovery:
      break;
    case Screen::Notebook:
      notebook::fit(context.update_notification ? below_update_banner(area) : area, context, fit);
      break;
    case Screen::Settings:
      settings::fit(probe, fit);
      break;
  }
  return fit;
}

ShownLists draw(Frame& frame, Rect area, const Context& context, const settings::Probe& probe) {
  switch (context.screen) {
    case Screen::Entry:
      return draw_entry(frame, area, context.entry.list);
    case Screen::Notebook: {
      // The banner comes first because its answer is the area left for the notebook; without a
      // pending update the notebook gets the whole area.
      const Rect rest = context.update_notification ? draw_update_banner(frame, area, *context.update_notification) : area;
      notebook::draw(frame, rest, context);
      return {};
    }
    case Screen::Settings:
      return settings::draw(frame, area, context, probe);
    case Screen::Discovery:
      return discovery::draw(frame, area, context.discovery);
  }
  // Each case above returns, so this is reached only by a value that matches none of them.
  return {};
}

}  // namespace mw::tui::views::body
