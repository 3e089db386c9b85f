/*
 * Draws a list from a scroll offset kept by the caller. Each render first brings the state into
 * the range of the items, then moves the offset to show the selection, and only then paints rows
 * downwards until the area or the items run out. The overload without a state uses a temporary
 * one, so no scrolling is remembered.
 */
#include "tui/toolkit/list.hpp"

#include <algorithm>

namespace mw::tui {
namespace {

// The first item to show so that `selected` is in view of `height` rows,
// moving `offset` as little as it must.
std::size_t scrolled_offset(const std::vector<ListItem>& items, std::size_t offset, std::size_t selected,
                            std::size_t height) {
  if (selected <= offset) return selected;
  // The smallest offset whose rows up to the selected item's last fit.
  std::size_t rows = 0;
  // Walks upwards from the selected item, stopping at the old offset if all fits. With one-row
  // items, offset 0, selected 5 and height 3, it stops at 3, showing items 3 to 5.
  std::size_t first = selected + 1;
  while (first > offset) {
    const std::size_t h = std::max<std::size_t>(items[first - 1].height(), 1);
    // The selected item itself is always accepted, even when taller than the view; it then becomes
    // the first item.
    if (rows + h > height && first <= selected) break;
    rows += h;
    --first;
  }
  return std::min(first, selected);
}

}  // namespace

void List::render(Rect area, Buffer& buffer) const {
  ListState state;
  render(area, buffer, state);
}

void List::render(Rect area, Buffer& buffer, ListState& state) const {
  area = area.intersection(buffer.area());
  buffer.set_style(area, style_);
  Rect inner = area;
  if (block_) {
    block_->render(area, buffer);
    inner = block_->inner(area);
  }
  if (items_.empty()) {
    state.selected.reset();
    state.offset = 0;
    return;
  }
  const std::size_t last = items_.size() - 1;
  if (state.selected) state.selected = std::min(*state.selected, last);
  state.offset = std::min(state.offset, last);
  if (state.selected) state.offset = scrolled_offset(items_, state.offset, *state.selected, inner.height);
  // Comes after the state update, so selection and offset are corrected even when there is no room
  // to draw.
  if (inner.empty()) return;

  const std::size_t symbol_width = display_width(highlight_symbol_);
  // Held at the right edge so that a symbol wider than the area leaves a text width of 0 instead
  // of wrapping below zero.
  const std::uint16_t text_x = static_cast<std::uint16_t>(std::min<std::size_t>(inner.x + symbol_width, inner.right()));
  const std::uint16_t text_width = static_cast<std::uint16_t>(inner.right() - text_x);
  std::uint16_t y = inner.y;
  for (std::size_t i = state.offset; i < items_.size() && y < inner.bottom(); ++i) {
    const ListItem& item = items_[i];
    // An item without lines still takes one row, as in scrolled_offset, and the last item may be
    // cut at the bottom.
    const std::size_t rows = std::min<std::size_t>(std::max<std::size_t>(item.height(), 1), inner.bottom() - y);
    const Rect item_area{inner.x, y, inner.width, static_cast<std::uint16_t>(rows)};
    buffer.set_style(item_area, item.style);
    const bool selected = state.selected == i;
    if (selected && symbol_width > 0) {
      buffer.set_stringn(inner.x, y, highlight_symbol_, symbol_width, item.style);
    }
    const Alignment fallback = item.content.alignment.value_or(Alignment::Left);
    for (std::size_t r = 0; r < rows && r < item.content.lines.size(); ++r) {
      item.content.lines[r].render(buffer, text_x, static_cast<std::uint16_t>(y + r), text_width, fallback,
                                   item.content.style);
    }
    if (selected) buffer.set_style(item_area, highlight_style_);
    y = static_cast<std::uint16_t>(y + rows);
  }
}

}  // namespace mw::tui
