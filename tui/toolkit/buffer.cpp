#include "tui/toolkit/buffer.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A character as it may be shown: its bytes in the text, or what stands in
// for it. Empty for characters that are dropped.
struct Shown {
  char32_t code_point;
  std::string_view bytes;
};

Shown shown(std::string_view text, const utf8::CodePoint& c) {
  if (!c.well_formed()) return {0xFFFD, kReplacement};
  const auto value = static_cast<char32_t>(c.value);
  if (value == '\n' || value == '\r') return {0, {}};
  if (value == '\t') return {' ', " "};
  // C0, DEL and C1 controls would reach the terminal as commands (an
  // escape sequence hidden in a note's name could write the clipboard).
  if (value < 0x20 || (value >= 0x7F && value < 0xA0)) return {0xFFFD, kReplacement};
  return {value, text.substr(c.offset, c.size)};
}

}  // namespace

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

  // The symbol being gathered: a character and the zero-width ones after it.
  std::string symbol;
  int width = 0;
  // Writes the gathered symbol; false once the edge is reached.
  const auto flush = [&]() {
    if (column + static_cast<std::uint32_t>(width) > limit) {
      // A wide symbol cut by the edge leaves a blank in the column it had.
      if (column < limit) put({static_cast<std::uint16_t>(column), y}, " ", 1, style);
      column = limit;
      return false;
    }
    put({static_cast<std::uint16_t>(column), y}, symbol, width, style);
    column += static_cast<std::uint32_t>(width);
    return true;
  };

  for (const utf8::CodePoint c : utf8::code_points(text)) {
    const Shown s = shown(text, c);
    if (s.bytes.empty()) continue;
    const int w = code_point_width(s.code_point);
    if (w == 0) {
      if (width > 0) {
        symbol += s.bytes;
      } else if (column > area_.x) {
        // Nothing gathered yet: it joins the symbol already drawn before.
        Position before{static_cast<std::uint16_t>(column - 1), y};
        if (cell(before).is_continuation() && before.x > area_.x) --before.x;
        cell(before).symbol += s.bytes;
      }
      continue;
    }
    if (width > 0 && !flush()) return {static_cast<std::uint16_t>(column), y};
    symbol.assign(s.bytes);
    width = w;
  }
  if (width > 0) flush();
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
