/*
 * Draws one exclusion list in one of three shapes: the input box while a value is typed, a notice
 * when the list is empty, or the entries themselves. The shape decides height and key hints, the
 * kind decides title and example. The input path places the cursor and returns early with nothing
 * to keep. The other two run through the same list widget, which works on a copy of the list
 * state, and the result goes back to the caller because the context is read-only here.
 */
#include "tui/views/dialog/exclusion.hpp"

#include <algorithm>
#include <array>

#include "core/text/utf8.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::exclusion {
namespace {

using chrome::fg;
using chrome::on;
using tui::theme::Slot;

// This table and the next are indexed by the numeric value of ExclusionKind, so their order has to
// follow the enum.
constexpr std::array<std::string_view, 3> kTitles{"Excluded Directories", "Excluded Extensions", "Excluded Patterns"};
constexpr std::array<std::string_view, 3> kHints{"e.g., node_modules", "e.g., .log", "e.g., **/*.tmp"};
constexpr std::size_t kEntryWidth = 48;
constexpr std::size_t kListRows = 8;

// Any value above 2 is treated as 2, which keeps the table look-ups in range.
std::size_t index_of(ExclusionKind kind) { return std::min<std::size_t>(static_cast<std::size_t>(kind), 2); }

// The display columns of the first `characters` characters of `text`.
std::size_t columns_before(std::string_view text, std::size_t characters) {
  // Steps over whole code points, then measures the bytes passed. For "a漢b" and 2 characters that
  // is 1 + 3 = 4 bytes, so the width of "a漢" is returned. A count beyond the end stops at the end
  // and gives the full width.
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size() && seen < characters; ++seen) bytes = utf8::decode(text, bytes).end();
  return display_width(text.substr(0, bytes));
}

}  // namespace

std::string_view title(ExclusionKind kind) noexcept { return kTitles[index_of(kind)]; }

ShownLists draw(Frame& frame, Rect area, const ExclusionDialogContext& dialog) {
  const bool empty = dialog.patterns.empty();
  // The list grows with its entries up to 8 rows: 3 patterns make the dialog 9 high, 20 patterns
  // make it 14.
  const std::uint16_t height = dialog.editing ? 10
                               : empty        ? 8
                                       : static_cast<std::uint16_t>(std::min(dialog.patterns.size(), kListRows) + 6);
  const Rect rect = chrome::centered(area, 60, height);
  // Wipes the cells below first, so that the view behind does not show through where nothing is
  // drawn.
  frame.render_widget(Clear{}, rect);

  Block block = chrome::modal_block(title(dialog.kind)).border_style(fg(Slot::text_tertiary));
  if (dialog.editing) {
    block.title_bottom(chrome::key_hints({{"Enter", "Add"}, {"Esc", "Cancel"}}));
  } else if (empty) {
    block.title_bottom(chrome::key_hints({{"a", "Add"}, {"Esc", "Save & Close"}}));
  } else {
    block.title_bottom(
        chrome::key_hints({{"a", "Add"}, {"j/k", "Navigate"}, {"d", "Delete"}, {"Esc", "Save & Close"}}));
  }

  if (dialog.editing) {
    frame.render_widget(block, rect);
    // Three rows for the box leave one row of text between its top and bottom border.
    const auto parts = split(block.inner(rect), Direction::Vertical, {Constraint::length(2), Constraint::length(3)});
    frame.render_widget(
        Paragraph(Text(Line({Span("Enter value ", fg(Slot::fg_primary)),
                             Span("(" + std::string(kHints[index_of(dialog.kind)]) + ")", fg(Slot::fg_secondary))}))),
        parts[0]);
    const Block box =
        Block().borders(Borders::All).border_style(fg(Slot::accent)).style(tui::bg(chrome::color(Slot::bg_surface)));
    frame.render_widget(Paragraph(Text(Line(dialog.input, fg(Slot::fg_primary)))).block(box), parts[1]);
    const Rect input = box.inner(parts[1]);
    // Zero width is handled apart: 0 - 1 stored in a std::size_t would be a huge number and the
    // limit below would no longer hold the cursor inside the box.
    const std::size_t last = input.width == 0 ? 0 : input.width - 1;
    const std::size_t column = std::min({columns_before(dialog.input, dialog.cursor), last, std::size_t{65535}});
    // The sum is limited again before the cast, since offset plus column could exceed 16 bits and
    // wrap round to the left edge.
    frame.set_cursor_position({static_cast<std::uint16_t>(std::min<std::size_t>(input.x + column, 65535)), input.y});
    return {};
  }

  std::vector<ListItem> items;
  if (empty) {
    items.emplace_back(Line("No exclusions configured", fg(Slot::fg_secondary)));
  } else {
    for (const std::string& entry : dialog.patterns) {
      items.emplace_back(
          Line({Span("  "), Span(text::truncate_with_ellipsis(entry, kEntryWidth), fg(Slot::fg_primary))}));
    }
  }
  // Rendering may move the scroll window, so it gets a copy; keep() then receives the state from
  // before and after.
  ListState window = dialog.list;
  frame.render_stateful_widget(
      List(std::move(items)).block(block).highlight_style(on(Slot::fg_on_accent, Slot::accent)).highlight_symbol("> "),
      rect, window);
  ShownLists shown;
  shown.keep(dialog.list, window);
  return shown;
}

}  // namespace mw::tui::views::dialog::exclusion
