/*
 * Measures styled lines, draws them into a buffer row and splits plain text into lines.
 * Line::render() finds the start column from the alignment, then lets each span continue at the
 * column set_stringn() returned for the one before, using up the skipped columns across spans as
 * it goes.
 */
#include "tui/toolkit/text.hpp"

#include <algorithm>

namespace mw::tui {

std::size_t Line::width() const {
  std::size_t total = 0;
  for (const Span& s : spans) total += s.width();
  return total;
}

void Line::render(Buffer& buffer, std::uint16_t x, std::uint16_t y, std::uint16_t width, Alignment fallback,
                  const Style& base, std::size_t skip) const {
  if (width == 0) return;
  const Alignment placed = alignment.value_or(fallback);
  // A left-aligned line needs no measuring.
  const std::size_t full = placed == Alignment::Left ? 0 : this->width();
  const std::size_t shown = full > skip ? full - skip : 0;
  std::uint32_t column = x;
  // Ten columns with four shown leave six free: centred text starts three in, right-aligned text
  // six in. An overlong line starts at x under either alignment.
  if (placed != Alignment::Left && shown < width) {
    const std::size_t room = width - shown;
    switch (placed) {
      case Alignment::Left:
        break;
      case Alignment::Center:
        column += static_cast<std::uint32_t>(room / 2);
        break;
      case Alignment::Right:
        column += static_cast<std::uint32_t>(room);
        break;
    }
  }
  // Kept in 32 bits, as x + width can exceed 65535.
  const std::uint32_t end = std::uint32_t{x} + width;
  const Style line_style = base.patch(style);
  std::string symbol;
  int w = 0;
  for (const Span& span : spans) {
    if (column >= end) break;
    const Style s = line_style.patch(span.style);
    if (skip == 0) {
      column = buffer.set_stringn(static_cast<std::uint16_t>(column), y, span.content, end - column, s).x;
      continue;
    }
    // Skipped columns first; a wide symbol half skipped shows as a blank.
    SymbolReader reader(span.content);
    while (skip > 0 && reader.next(symbol, w)) {
      if (static_cast<std::size_t>(w) <= skip) {
        skip -= static_cast<std::size_t>(w);
        continue;
      }
      // With one column left to skip and a symbol two wide, the blank stands for its right half
      // and keeps later text in its column.
      skip = 0;
      column = buffer.set_stringn(static_cast<std::uint16_t>(column), y, " ", end - column, s).x;
    }
    // The span ended inside the skipped part; the rest of skip carries over to the next one.
    if (skip > 0) continue;
    std::string rest;
    while (reader.next(symbol, w)) rest += symbol;
    if (column < end) column = buffer.set_stringn(static_cast<std::uint16_t>(column), y, rest, end - column, s).x;
  }
}

Text Text::raw(std::string_view text, Style s) {
  Text t;
  t.style = s;
  std::size_t start = 0;
  // The body runs at least once, so an empty text gives one empty line, and "a\r\n" gives "a" and
  // an empty line.
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    t.lines.emplace_back(std::string(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return t;
}

std::size_t Text::width() const {
  std::size_t widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width());
  return widest;
}

}  // namespace mw::tui
