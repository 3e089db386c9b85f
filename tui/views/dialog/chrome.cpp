/*
 * Supplies the frame, colours, key hints, footer and selection list that the dialogs share. A
 * dialog describes its look in a DialogFrame, draw_frame clears and paints the box, and the dialog
 * then draws into the returned rectangle, which may be shorter than the box suggests when key
 * hints needed rows inside. Colours are looked up through the current theme pointer at the time of
 * the call, so that pointer must be set before anything is drawn.
 */
#include "tui/views/dialog/chrome.hpp"

#include <algorithm>
#include <vector>

#include "tui/toolkit/layout.hpp"
#include "tui/util/text.hpp"

namespace mw::tui::views::dialog::chrome {

Color color(tui::theme::Slot slot) { return (*tui::theme::CURRENT_THEME_PTR)[slot]; }

namespace {

// Shared by modal_block and draw_frame, so a change here alters both. The border and the padding
// take 6 columns and 4 rows, and the text widths chosen by the dialogs count on that.
Block untitled_modal_block() {
  return Block()
      .borders(Borders::All)
      .padding(Padding::symmetric(2, 1))
      .style(on(tui::theme::Slot::fg_primary, tui::theme::Slot::bg_surface));
}

}  // namespace

Block modal_block(std::string_view title) {
  return untitled_modal_block().title_top(Line(" " + std::string(title) + " ").aligned(Alignment::Center));
}

// The qualified name is needed: without it, lookup would also find this very function.
Rect centered(Rect area, std::uint16_t width, std::uint16_t height) { return tui::centered(area, width, height); }

Line key_hints(std::initializer_list<KeyHint> hints, tui::theme::Slot label_slot) {
  return key_hints(std::span<const KeyHint>(hints.begin(), hints.size()), label_slot);
}

Line key_hints(std::span<const KeyHint> hints, tui::theme::Slot label_slot) {
  Line line;
  // A hint is always two spans, key then label. wrap_hints relies on that pairing when it cuts a
  // line, so adding a third span here would split hints in the middle.
  for (const KeyHint& hint : hints) {
    line.spans.emplace_back(" " + std::string(hint.key) + " ", fg(tui::theme::Slot::accent));
    line.spans.emplace_back(std::string(hint.label) + " ", fg(label_slot));
  }
  line.alignment = Alignment::Center;
  return line;
}

namespace {

// `hints` cut between two hints into the rows that fit `width` columns,
// so that no key is hidden behind the border; a single hint wider than the
// row keeps a row of its own.
std::vector<Line> wrap_hints(const Line& hints, std::size_t width) {
  // Starting with one row keeps back() valid for an empty line too, and draw_frame relies on
  // getting at least one row.
  std::vector<Line> rows(1);
  for (std::size_t i = 0; i < hints.spans.size(); i += 2) {
    // The end is clamped because a line may hold an odd number of spans, such as a single message
    // in place of keys.
    std::vector<Span> hint(hints.spans.begin() + static_cast<std::ptrdiff_t>(i),
                           hints.spans.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, hints.spans.size())));
    std::size_t hint_width = 0;
    for (const Span& span : hint) hint_width += span.width();
    if (!rows.back().spans.empty() && rows.back().width() + hint_width > width) rows.emplace_back();
    rows.back().spans.insert(rows.back().spans.end(), hint.begin(), hint.end());
  }
  for (Line& row : rows) {
    row.style = hints.style;
    row.alignment = Alignment::Center;
  }
  return rows;
}

}  // namespace

Rect draw_frame(Frame& frame, Rect area, const DialogFrame& dialog) {
  const Rect rect = chrome::centered(area, dialog.width, dialog.height);
  // Clearing comes first so that the screen underneath does not show through; the block is painted
  // next, and hint rows go on top of it.
  frame.render_widget(Clear{}, rect);
  Block block = untitled_modal_block().title_top(
      Line(dialog.title_line ? *dialog.title_line : Line(" " + std::string(dialog.title) + " "))
          .aligned(dialog.title_alignment));
  if (dialog.style) block.style(*dialog.style);
  if (dialog.padding) block.padding(*dialog.padding);
  if (dialog.border_style) block.border_style(*dialog.border_style);
  // Hints too wide for the bottom border: the first rows of them go inside,
  // above it, and the border keeps the last.
  std::vector<Line> hint_rows;
  if (dialog.hints) {
    // The guard keeps the unsigned subtraction from wrapping round on a box narrower than its two
    // borders.
    const std::size_t room = rect.width > 2 ? rect.width - 2U : 0U;
    hint_rows = dialog.hints->width() <= room ? std::vector<Line>{*dialog.hints} : wrap_hints(*dialog.hints, room);
    block.title_bottom(hint_rows.back());
    hint_rows.pop_back();
  }
  frame.render_widget(block, rect);
  Rect inner = block.inner(rect);
  const auto above = static_cast<std::uint16_t>(
      std::min<std::size_t>(hint_rows.size(), rect.height > 2 ? rect.height - 2U : 0U));
  if (above == 0 || rect.width < 3) return inner;
  // Inside the border, the bottom padding row first.
  const Rect bordered{static_cast<std::uint16_t>(rect.x + 1), static_cast<std::uint16_t>(rect.y + 1),
                      static_cast<std::uint16_t>(rect.width - 2), static_cast<std::uint16_t>(rect.height - 2)};
  const auto first_row = static_cast<std::uint16_t>(bordered.y + bordered.height - above);
  for (std::uint16_t i = 0; i < above; ++i) {
    // When fewer rows fit than are left over, the last ones are kept: with 3 rows and space for 2,
    // indexes 1 and 2 are drawn.
    hint_rows[hint_rows.size() - above + i].render(frame.buffer(), bordered.x, static_cast<std::uint16_t>(first_row + i),
                                                   bordered.width, Alignment::Center);
  }
  // One hint row uses the bottom padding and costs the content nothing; a second takes one content
  // row. The signed arithmetic lets a negative result end as zero.
  inner.height = static_cast<std::uint16_t>(std::max<int>(0, std::min<int>(inner.height, first_row - inner.y)));
  return inner;
}

std::pair<Rect, Rect> body_and_footer(Rect inner, std::size_t rows) {
  // One row is set aside for the footer before the body gets its share: with 10 rows inside, a
  // body asking for 20 gets 9. Taking the minimum before the cast also keeps a large row count
  // from being cut to 16 bits.
  const std::size_t room = inner.height > 0 ? inner.height - 1U : 0U;
  const auto parts =
      split_space_between(inner, Direction::Vertical, {static_cast<std::uint16_t>(std::min(rows, room)), 1});
  return {parts[0], parts[1]};
}

void draw_footer(Frame& frame, Rect area, std::string_view text, tui::theme::Slot slot) {
  // The text is written directly to the buffer, so without this check it would land on a row
  // outside the area.
  if (area.height == 0) return;
  Line(std::string(text), fg(slot)).render(frame.buffer(), area.x, area.y, area.width, Alignment::Center);
}

ListState draw_select_list(Frame& frame, Rect area, SelectList list, const ListState& state) {
  // Drawing works on a copy, since the caller's state is const. The copy is returned with whatever
  // the rendering changed, and a caller that wants to keep it must store it.
  ListState shown = state;
  if (list.items.empty()) {
    // An empty list has nothing to select, so an old index is dropped instead of being handed
    // back.
    shown.select(std::nullopt);
    if (area.height > 0 && !list.empty_text.empty()) {
      frame.buffer().set_stringn(area.x, area.y, list.empty_text, area.width, fg(tui::theme::Slot::text_tertiary));
    }
    return shown;
  }
  const Style highlight = list.focused ? on(tui::theme::Slot::fg_on_accent, tui::theme::Slot::accent) : list.quiet;
  frame.render_stateful_widget(
      List(std::move(list.items)).highlight_style(highlight).highlight_symbol(std::string(list.symbol)), area, shown);
  return shown;
}

std::string masked(std::string_view text) { return std::string(tui::text::char_count(text), '*'); }

}  // namespace mw::tui::views::dialog::chrome
