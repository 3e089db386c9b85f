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
        if (cell(before).is_continuation() && before.x > area_.x) --before.x;
        cell(before).symbol += symbol;
      }
      continue;
    }
    if (column + static_cast<std::uint32_t>(width) > limit) {
      // A wide symbol cut by the edge leaves a blank in the column it had.
      if (column < limit) put({static_cast<std::uint16_t>(column), y}, " ", 1, style);
      column = limit;
      break;
    }
    put({static_cast<std::uint16_t>(column), y}, symbol, width, style);
    column += static_cast<std::uint32_t>(width);
  }
  return {static_cast<std::uint16_t>(column), y};
}

void Buffer::put(Position p, std::string_view symbol, int width, const Style& style) {
  // A wide symbol whose half this one covers keeps no half of itself.
  blank_if_continuation(p);
  blank_if_wide({static_cast<std::uint16_t>(p.x + width - 1), p.y});
  Cell& head = cell(p);
  head.symbol.assign(symbol);
  head.set_style(style);
  if (width == 2) {
    Cell& tail = cell({static_cast<std::uint16_t>(p.x + 1), p.y});
    tail.symbol.clear();
    tail.set_style(style);
  }
}

void Buffer::blank_if_continuation(Position p) {
  if (!cell(p).is_continuation() || p.x == area_.x) return;
  Cell& head = cell({static_cast<std::uint16_t>(p.x - 1), p.y});
  if (symbol_width(head.symbol) == 2) head.symbol = " ";
}

void Buffer::blank_if_wide(Position p) {
  if (symbol_width(cell(p).symbol) != 2 || p.x + 1 >= area_.right()) return;
  Cell& tail = cell({static_cast<std::uint16_t>(p.x + 1), p.y});
  if (tail.is_continuation()) tail.symbol = " ";
}

void Buffer::set_style(Rect area, const Style& style) {
  const Rect r = area.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    for (std::uint16_t x = r.x; x < r.right(); ++x) cell({x, y}).set_style(style);
  }
}

void Buffer::clear(Rect area) {
  const Rect r = area.intersection(area_);
  if (r.empty()) return;
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    blank_if_continuation({r.x, y});
    blank_if_wide({static_cast<std::uint16_t>(r.right() - 1), y});
    for (std::uint16_t x = r.x; x < r.right(); ++x) cell({x, y}).reset();
  }
}

void Buffer::reset() {
  for (Cell& c : cells_) c.reset();
}

void Buffer::resize(Rect area) {
  area_ = area;
  cells_.assign(area.area(), Cell{});
}

}  // namespace mw::tui
