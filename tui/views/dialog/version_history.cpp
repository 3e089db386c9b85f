/*
 * Draws a note's versions in the left pane and, in the right one, a preview, a diff or a short
 * guide to the keys. draw works out the hints from the selection and from whether a detail text is
 * loaded, sizes the frame to 80 percent of the screen, then fills both panes. The right pane
 * depends only on the texts in the context, so whoever changes the selection must also update
 * them.
 */
#include "tui/views/dialog/version_history.hpp"

#include <fmt/format.h>
#include <limits>

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::version_history {
namespace {

using chrome::fg;
using tui::theme::Slot;

// `length` × `percent` / 100 in 16 bits; a product past them gives 655.
std::uint16_t percent_of(std::uint16_t length, std::uint32_t percent) {
  // The multiplication runs in 32 bits, so the check below sees the true product. A length of 120
  // at 80 percent gives 9600 and thus 96; from 820 on, the product passes 65535.
  const std::uint32_t product = length * percent;
  if (product > std::numeric_limits<std::uint16_t>::max()) return 655;
  return static_cast<std::uint16_t>(product / 100);
}

// Only the first character counts, so the "+++" and "---" header lines of a unified diff are
// coloured like added and removed lines.
Slot diff_slot(std::string_view line) {
  if (line.starts_with('+')) return Slot::success;
  if (line.starts_with('-')) return Slot::danger;
  if (line.starts_with('@')) return Slot::accent;
  return Slot::fg_primary;
}

Block pane_block(std::string_view title) {
  return Block()
      .borders(Borders::All)
      .style(fg(Slot::text_tertiary))
      .title_top(Line(std::string(title)).aligned(Alignment::Left));
}

void draw_detail(Frame& frame, Rect area, const VersionHistoryContext& dialog) {
  // A preview wins over a diff when both are set. The branches below test in the same order, so
  // the title matches the text.
  const std::string_view title = dialog.preview_text ? "Preview" : dialog.diff_text ? "Diff" : "Select a version";
  const Block block = pane_block(title);
  // The border is drawn first; the text then goes into the area the block leaves inside it.
  frame.render_widget(block, area);
  const Rect inner = block.inner(area);
  Text text;
  Style style = fg(Slot::fg_primary);
  Alignment alignment = Alignment::Left;
  if (dialog.preview_text) {
    for (const std::string_view line : text::lines_of(*dialog.preview_text)) text.lines.emplace_back(std::string(line));
  } else if (dialog.diff_text) {
    for (const std::string_view line : text::lines_of(*dialog.diff_text)) {
      text.lines.emplace_back(std::string(line), fg(diff_slot(line)));
    }
  } else {
    style = fg(Slot::fg_secondary);
    alignment = Alignment::Center;
    // An empty history and a missing selection share this branch, but the key guide appears only
    // when there are versions to act on.
    const bool none = dialog.versions.empty();
    text.lines = {Line(""), Line(none ? "No saved versions" : "No version selected", fg(Slot::text_tertiary)), Line("")};
    if (none) {
      text.lines.emplace_back("Changes will appear here after sync/history updates.");
    } else {
      text.lines.insert(text.lines.end(),
                        {Line("Press [Enter] to restore"), Line("Press [d] to view diff"), Line("Press [p] to preview")});
    }
  }
  // No further than the last line at the top.
  const std::size_t last = text.lines.empty() ? 0 : text.lines.size() - 1;
  // The stored scroll may exceed the text: with 10 lines and a scroll of 50, this gives 9. The
  // 16-bit limit is applied before the cast, so a large value cannot wrap round to a small one.
  const auto rows = static_cast<std::uint16_t>(std::min<std::size_t>({dialog.detail_scroll, last, UINT16_MAX}));
  frame.render_widget(Paragraph(std::move(text)).style(style).alignment(alignment).scroll(rows, 0), inner);
}

}  // namespace

// Switches units at 1024 and 1048576 bytes, with one decimal above plain bytes: 1536 gives
// "1.5KB". Rounding can show 1048575 as "1024.0KB".
std::string format_size(std::uint64_t bytes) {
  if (bytes <= 1023) return std::to_string(bytes) + "B";
  if (bytes <= 1048575) return fmt::format("{:.1f}KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.1f}MB", static_cast<double>(bytes) / 1048576.0);
}

ShownLists draw(Frame& frame, const VersionHistoryContext& dialog, platform::Clock::Time now) {
  const Rect area = frame.area();
  const std::size_t n = dialog.versions.size();
  const auto& selected = dialog.list.selected;
  std::vector<chrome::KeyHint> hints;
  const bool detail = dialog.diff_text || dialog.preview_text;
  // Once a detail text is open, 'j/k' scrolls it, so the list is hinted with the arrows instead.
  if (n > 0) hints.push_back({detail ? "↑/↓" : "j/k", "Navigate"});
  if (selected && *selected < n) hints.insert(hints.end(), {{"Enter", "Restore"}, {"p", "Preview"}});
  // Diff needs another entry after the selected one: of 5 versions, indices 0 to 3 offer it and 4
  // does not. The comparison with the maximum keeps `+ 1` from wrapping to 0 and passing the test.
  if (selected && *selected < std::numeric_limits<std::size_t>::max() && *selected + 1 < n) {
    hints.push_back({"d", "Diff"});
  }
  if (detail) hints.push_back({"j/k/PgUp/PgDn", "Scroll"});
  hints.push_back({"Esc", "Close"});
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title_line = Line("Version History: " + text::truncate_with_ellipsis(dialog.note_name, 48)),
       .width = percent_of(area.width, 80),
       .height = percent_of(area.height, 80),
       .hints = chrome::key_hints(hints),
       .padding = Padding::uniform(1)});
  // The list gets 30 percent of the inner width and the detail pane 70.
  const auto columns = split(inner, Direction::Horizontal, {Constraint::percentage(30), Constraint::percentage(70)});

  const UtcTime at = std::chrono::time_point_cast<UtcTime::duration>(now);
  std::vector<ListItem> items;
  for (const VersionEntry& version : dialog.versions) {
    items.emplace_back(Line({Span("v" + std::to_string(version.version_number), fg(Slot::accent)), Span("  "),
                             Span(time::format_relative_time(version.created_at, at), fg(Slot::fg_secondary)),
                             Span("  "), Span(format_size(version.content_size), fg(Slot::text_tertiary))}));
  }
  ShownLists shown;
  if (items.empty()) {
    // Here the message sits in the same bordered pane as the list would, so the layout stays put;
    // `shown` remains empty.
    rows::draw(frame, columns[0], {ListItem(Line("No saved versions.", fg(Slot::text_tertiary)))}, nullptr,
               pane_block("Versions"));
  } else {
    shown = rows::draw_kept(frame, columns[0], std::move(items), dialog.list, pane_block("Versions"));
  }
  // Drawn in both cases, since the right pane has its own text for an empty history.
  draw_detail(frame, columns[1], dialog);
  return shown;
}

}  // namespace mw::tui::views::dialog::version_history
