/*
 * Paints the list of file mirrors in a framed dialog whose height and key hints follow the number
 * of mirrors. With none it shows a single line of advice and returns early. Otherwise each mirror
 * becomes a three-line list item, and the list is drawn with the dialog's own list state, whose
 * window goes back to the caller.
 */
#include "tui/views/dialog/mirrors.hpp"

#include <algorithm>

#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::mirrors {

ShownLists draw(Frame& frame, const MirrorsDialogContext& dialog, platform::Clock::Time now) {
  using chrome::fg;
  using tui::theme::Slot;
  const std::size_t n = dialog.mirrors.size();
  std::vector<chrome::KeyHint> hints{{"c", "Create"}};
  // Keys that act on a mirror are offered only when there is one; closing is added afterwards so
  // that it stays last.
  if (n > 0) {
    hints.insert(hints.end(),
                 {{"j/k", "Navigate"}, {"e", "Toggle"}, {"s", "Sync"}, {"S", "Sync All"}, {"d", "Remove"}});
  }
  hints.push_back({"Esc", "Close"});
  // Three rows for each mirror, up to five, and six more: two mirrors give 12 rows and five or
  // more give 21. The rest are reached by scrolling.
  const std::size_t height = n == 0 ? 8 : std::min<std::size_t>(n, 5) * 3 + 6;
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "File Mirrors",
                                         .width = 80,
                                         .height = static_cast<std::uint16_t>(height),
                                         .hints = chrome::key_hints(hints),
                                         .border_style = fg(Slot::text_tertiary)});
  if (n == 0) {
    rows::draw(frame, inner, {ListItem(Line("No mirrors configured. Press 'c' to create one.", fg(Slot::fg_secondary)))},
               nullptr);
    return {};
  }
  const UtcTime at = std::chrono::time_point_cast<UtcTime::duration>(now);
  std::vector<ListItem> items;
  // Items keep the order of dialog.mirrors, so an index in dialog.list means the same mirror.
  for (const MirrorEntry& mirror : dialog.mirrors) {
    const auto name = dialog.source_names.find(mirror.source.string());
    // Being disabled wins over the sync time, so a mirror that was synced and then turned off
    // reads "Disabled".
    const std::string state = !mirror.enabled      ? "Disabled"
                              : mirror.last_synced ? "Last synced: " + time::format_relative_time(*mirror.last_synced, at)
                                                   : "Last synced: Never synced";
    // Three lines here match the factor of three in the height above. A source without an entry in
    // source_names is shown as "Unknown".
    items.emplace_back(Text(
        {Line({mirror.enabled ? Span("●", fg(Slot::accent)) : Span("○", fg(Slot::fg_secondary)), Span(" "),
               Span(text::truncate_with_ellipsis(name == dialog.source_names.end() ? "Unknown" : name->second, 42),
                    chrome::bold(Slot::fg_primary))}),
         Line({Span("    → ", fg(Slot::fg_secondary)),
               Span(text::truncate_path_for_display(mirror.target.string(), 60), fg(Slot::text_tertiary))}),
         Line({Span("    "), Span(state, fg(Slot::fg_secondary))})}));
  }
  return rows::draw_kept(frame, inner, std::move(items), dialog.list);
}

}  // namespace mw::tui::views::dialog::mirrors
