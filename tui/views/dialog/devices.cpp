/*
 * Draws the registered devices as a scrolling list of two-row entries in a modal frame sized to
 * their number. The key hints are chosen first because the frame draws them, then the rows are
 * built and passed to the shared row drawing, whose window goes back to the caller to be kept for
 * the next pass.
 */
#include "tui/views/dialog/devices.hpp"

#include <algorithm>

#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::devices {

ShownLists draw(Frame& frame, const DevicesDialogContext& dialog, platform::Clock::Time now) {
  using chrome::fg;
  using tui::theme::Slot;
  // While this device's id is unknown, no row counts as this device.
  const auto is_this = [&](const DeviceEntry& device) {
    return dialog.this_device_id && *dialog.this_device_id == device.device_id;
  };
  const std::size_t n = dialog.devices.size();
  std::vector<chrome::KeyHint> hints;
  if (n > 0) hints.push_back({"j/k", "Navigate"});
  const auto& selected = dialog.list.selected;
  // The selection can be absent or lie past the end of the list, so it is checked before indexing.
  // Removal is offered only for another device.
  if (selected && *selected < n && !is_this(dialog.devices[*selected])) hints.push_back({"d", "Remove"});
  hints.push_back({"Esc", "Close"});
  // Two rows per device for up to five devices, plus two border rows, two padding rows and one
  // spare. No devices give 5, three give 11, and five or more stay at 15 while the list scrolls.
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = dialog.this_notebook_only ? "Devices of This Notebook"
                                                                            : "Registered Devices",
                                         .width = 70,
                                         .height = static_cast<std::uint16_t>(std::min<std::size_t>(n, 5) * 2 + 5),
                                         .hints = chrome::key_hints(hints),
                                         .border_style = fg(Slot::text_tertiary)});
  if (n == 0) {
    rows::draw(frame, inner, {ListItem(Line("No registered devices found.", fg(Slot::fg_secondary)))}, nullptr);
    // No list was drawn, so there is no window to report.
    return {};
  }
  // Converted once, so that every row is measured against the same instant.
  const UtcTime at = std::chrono::time_point_cast<UtcTime::duration>(now);
  std::vector<ListItem> items;
  for (const DeviceEntry& device : dialog.devices) {
    const bool here = is_this(device);
    // The suffix is added before the cut to 43, so it counts towards that limit; the ">" in front
    // marks this device whatever the length of its name.
    items.emplace_back(Text(
        {Line({Span(here ? "> " : "  ", fg(Slot::accent)),
               Span(text::truncate_with_ellipsis(device.name + (here ? " (this device)" : ""), 43),
                    chrome::bold(Slot::fg_primary))}),
         Line({Span("    Platform: ", fg(Slot::fg_secondary)),
               Span(text::truncate_with_ellipsis(device.platform, 16), fg(Slot::text_tertiary)),
               Span(" | Last seen: ", fg(Slot::fg_secondary)),
               Span(time::format_relative_time(device.last_seen, at), fg(Slot::text_tertiary))})}));
  }
  return rows::draw_kept(frame, inner, std::move(items), dialog.list);
}

}  // namespace mw::tui::views::dialog::devices
