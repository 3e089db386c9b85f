#pragma once

// What dialogs share: the modal frame, the centring of their rectangles,
// the drawn frame with its title and key hints, the key hint line, the
// selection list and masked input. Colours are read from the current theme
// each time, so a theme change shows on the next redraw.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/theme/theme.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::views::dialog::chrome {

// The current theme's colour of `slot`.
[[nodiscard]] Color color(tui::theme::Slot slot);
[[nodiscard]] inline Style fg(tui::theme::Slot slot) { return tui::fg(color(slot)); }
[[nodiscard]] inline Style on(tui::theme::Slot foreground, tui::theme::Slot background) {
  return tui::fg(color(foreground)).patch(tui::bg(color(background)));
}
[[nodiscard]] inline Style bold(tui::theme::Slot slot) { return fg(slot).patch(add(Modifier::Bold)); }

// Borders all round in plain lines, padding 2 columns and 1 row, the whole
// rectangle `fg_primary` on `bg_surface`, " title " centred on the top.
[[nodiscard]] Block modal_block(std::string_view title);

// A rectangle of `width` by `height` centred in `area`, each clamped to the
// area's.
[[nodiscard]] Rect centered(Rect area, std::uint16_t width, std::uint16_t height);

struct KeyHint {
  std::string_view key;
  std::string_view label;
};

// " key " in `accent`, then "label " in `label_slot`, one hint after the
// other; centred when it becomes a title.
[[nodiscard]] Line key_hints(std::initializer_list<KeyHint> hints,
                             tui::theme::Slot label_slot = tui::theme::Slot::text_tertiary);
// The same for hints chosen at drawing time.
[[nodiscard]] Line key_hints(std::span<const KeyHint> hints,
                             tui::theme::Slot label_slot = tui::theme::Slot::text_tertiary);

// A dialog of `width` by `height` centred in `area`: the rectangle cleared,
// then `block` (the modal frame unless given) with `hints` as its bottom
// title. Answers the inner area.
struct DialogFrame {
  std::string_view title;
  std::optional<Line> title_line;  // a styled title in place of " title "
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::optional<Line> hints;
  std::optional<Style> border_style;
  // In place of the modal frame's.
  Alignment title_alignment = Alignment::Center;
  std::optional<Style> style;
  std::optional<Padding> padding;
};
Rect draw_frame(Frame& frame, Rect area, const DialogFrame& dialog);

// A body of up to `rows` rows at the top of a dialog's inner area and a
// one-row footer on its last row; a short area cuts the body, never the
// footer.
[[nodiscard]] std::pair<Rect, Rect> body_and_footer(Rect inner, std::size_t rows);

// `text` centred on the first row of `area`.
void draw_footer(Frame& frame, Rect area, std::string_view text,
                 tui::theme::Slot slot = tui::theme::Slot::fg_secondary);

// A list that picks one row. The symbol column is always reserved; the
// selected row is `fg_on_accent` on `accent` while the list has the keys,
// `quiet` otherwise. An empty list shows `empty_text` in `fg_muted` on its
// first row.
struct SelectList {
  std::vector<ListItem> items;
  bool focused = true;
  Style quiet;
  std::string_view empty_text;
  std::string_view symbol = " ";
};
// Answers the window it showed, `state` moved as little as it must to show
// the selection (see ShownLists).
ListState draw_select_list(Frame& frame, Rect area, SelectList list, const ListState& state);

// One "*" per character of `text`.
[[nodiscard]] std::string masked(std::string_view text);

}  // namespace mw::tui::views::dialog::chrome
