/*
 * Holds a rectangle of cells in one vector, row after row, and writes styled text into it.
 * set_stringn splits the text into symbols and put stores each one; a symbol two columns wide sits
 * in its left cell, with an empty symbol in the cell to its right. put and clear blank the half
 * that would be left over when they break such a pair, looking only at neighbours in the same row.
 */
#include "tui/toolkit/buffer.hpp"

#include <algorithm>

namespace mw::tui {

Buffer Buffer::empty(Rect area) {
  Buffer b;
  b.resize(area);
  return b;
}

Position Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style) {
  return set_stringn(x, y, text, area_.right(), style);
}

Position Buffer::set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                             const Style& style) {
  if (!area_.contains({x, y})) return {x, y};
  // Capping max_width first keeps the sum within 32 bits however large the argument is.
  const std::uint32_t limit = std::min<std::uint32_t>(area_.right(), x + std::min<std::size_t>(max_width, 0xFFFF));
  std::uint32_t column = x;

  SymbolReader reader(text);
  std::string symbol;
  int width = 0;
  while (reader.next(symbol, width)) {
    if (width == 0) {
      // Nothing before it in this text: it joins the symbol drawn before.
      if (column > area_.x) {
        Position before{static_cast<std::uint16_t>(column - 1), y};
        // After a wide symbol the cell just before is its empty right half, so the mark goes one
        // further left, to the cell that holds the symbol.
        if (cell(before).is_continuation() && before.x > area_.x) --before.x;
        cell(before).symbol += symbol;
      }
      continue;
    }
    if (column + static_cast<std::uint32_t>(width) > limit) {
      // A wide symbol cut by the edge leaves a blank in the column it had.
      if (column < limit) put({static_cast<std::uint16_t>(column), y}, " ", 1, style);
      // A wide symbol at column 9 with limit 10 ends the text: column 9 is blanked and 10 is
      // answered, and no narrower symbol further on slips into the gap.
      column = limit;
      break;
    }
    put({static_cast<std::uint16_t>(column), y}, symbol, width, style);
    column += static_cast<std::uint32_t>(width);
  }
  return {static_cast<std::uint16_t>(column), y};
}

void Buffer::put(Position p, std::string_view symbol, int width, const Style& style) {
  // The caller has checked that all `width` columns from `p` lie in the area, as head[1] is
  // written unchecked for a wide symbol.
  Cell* head = &cells_[index_of(p)];
  // A wide symbol whose half this one covers keeps no half of itself.
  if (head->is_continuation() && p.x > area_.x && symbol_width(head[-1].symbol) == 2) head[-1].symbol.assign(1, ' ');
  Cell* last = head + (width - 1);
  // Must run before the new symbol is stored, because it reads the old one in `last`. For a
  // one-column symbol `last` is `head` itself.
  if (p.x + width < area_.right() && last[1].is_continuation() && symbol_width(last->symbol) == 2) {
    last[1].symbol.assign(1, ' ');
  }
  head->symbol.assign(symbol);
  head->set_style(style);
  if (width == 2) {
    head[1].symbol.clear();
    head[1].set_style(style);
  }
}

void Buffer::set_style(Rect area, const Style& style) {
  if (style == Style{}) return;
  const Rect r = area.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    Cell* c = &cells_[index_of({r.x, y})];
    for (Cell* end = c + r.width; c != end; ++c) c->set_style(style);
  }
}

void Buffer::clear(Rect area) {
  const Rect r = area.intersection(area_);
  if (r.empty()) return;
  const std::uint16_t right = r.right();
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    Cell* first = &cells_[index_of({r.x, y})];
    Cell* last = first + (r.width - 1);
    // Wide symbols the edges cut lose their other half.
    if (first->is_continuation() && r.x > area_.x && symbol_width(first[-1].symbol) == 2) first[-1].symbol.assign(1, ' ');
    if (right < area_.right() && last[1].is_continuation() && symbol_width(last->symbol) == 2) last[1].symbol.assign(1, ' ');
    // Comes after both edge checks, which need the old symbols to recognise a cut pair.
    for (Cell* c = first; c <= last; ++c) c->reset();
  }
}

void Buffer::reset() {
  for (Cell& c : cells_) c.reset();
}

void Buffer::resize(Rect area) {
  area_ = area;
  // Old contents are not carried over, and references or spans taken earlier from the cells become
  // invalid.
  cells_.assign(area.area(), Cell{});
}

}  // namespace mw::tui
