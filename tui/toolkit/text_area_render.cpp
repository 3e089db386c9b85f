// Drawing the text area: its block, the rows the viewport shows, the
// gutter, the cursor line, the selection and the cursor cell.

#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/text_area.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace mw::tui {
namespace {

// One cell's worth of a line: a character with the zero-width ones that
// join it, as drawn.
struct Glyph {
  std::size_t first = 0;  // its first character's column
  std::size_t chars = 0;
  int width = 0;
  // Its bytes in the line.
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool is_control(char32_t c) { return utf8::is_control(static_cast<std::int32_t>(c)); }

void append_symbol(WipedText& out, char32_t c) {
  if (c == U'\t') {
    out += ' ';
    return;
  }
  if (is_control(c)) c = U'\uFFFD';  // as the buffer would show it
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

// Hands `each` the glyphs of `line` in turn until it answers false. None
// is kept and none is spelt out (`spell` does that for those drawn):
// a line of a megabyte costs no more memory than a short one, and a walk
// that stops at what it needs reads no further. A glyph is handed on once
// the character after it shows that it is whole.
// The walk starts at the glyph that starts at byte `at`, character
// `column` (the line's start by default).
template <class Each>
void for_each_glyph(std::string_view line, std::optional<char32_t> mask, Each each, std::size_t at = 0,
                    std::size_t column = 0) {
  const int mask_width = mask ? std::max(1, code_point_width(*mask)) : 0;
  Glyph g;
  bool held = false;
  for (; at < line.size(); ++column) {
    // ASCII, nearly every byte of a note, is one cell a byte (a tab or a
    // control character is drawn as one too).
    const auto byte = static_cast<unsigned char>(line[at]);
    char32_t c = byte;
    std::size_t next = at + 1;
    if (byte >= 0x80) {
      const utf8::CodePoint cp = utf8::decode(line, at);
      c = cp.well_formed() ? static_cast<char32_t>(cp.value) : U'\uFFFD';
      next = cp.end();
    }
    const int width = mask ? mask_width : byte < 0x80 || is_control(c) ? 1 : code_point_width(c);
    if (!mask && width == 0 && held && g.first + g.chars == column) {
      ++g.chars;
      g.end = next;
    } else {
      if (held && !each(std::as_const(g))) return;
      g = Glyph{.first = column, .chars = 1, .width = width, .begin = at, .end = next};
      held = true;
    }
    at = next;
  }
  if (held) (void)each(std::as_const(g));
}

// The glyph's cell as drawn into `symbol`: its characters, or the mask.
void spell(std::string_view line, const Glyph& g, std::optional<char32_t> mask, WipedText& symbol) {
  symbol.clear();
  if (mask) {
    append_symbol(symbol, *mask);
    return;
  }
  for (std::size_t at = g.begin; at < g.end;) {
    const utf8::CodePoint cp = utf8::decode(line, at);
    append_symbol(symbol, cp.well_formed() ? static_cast<char32_t>(cp.value) : U'\uFFFD');
    at = cp.end();
  }
}

std::size_t digits(std::size_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

std::uint16_t narrow(std::size_t v) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

}  // namespace

void TextArea::render(Rect area, Buffer& buffer) const {
  Rect inner = area;
  if (block_) {
    block_->render(area, buffer);
    inner = block_->inner(area);
  }
  inner = inner.intersection(buffer.area());
  buffer.set_style(inner, style_);
  view_height_ = inner.height;
  if (inner.empty()) return;

  const std::size_t gutter = line_number_style_ ? std::min<std::size_t>(digits(lines_.size()) + 2, inner.width) : 0;
  const std::size_t text_width = inner.width - gutter;

  if (cursor_.row < view_top_) {
    view_top_ = cursor_.row;
  } else if (cursor_.row >= view_top_ + inner.height) {
    view_top_ = cursor_.row + 1 - inner.height;
  }

  // Scroll sideways just enough to show the cursor's cell whole.
  // The cells before the cursor's glyph, walked with places on the way,
  // so that the cursor's row is drawn from near the left edge rather than
  // walked again from its start.
  constexpr std::size_t kEvery = 1024;
  std::vector<GlyphStart> places{GlyphStart{}};
  GlyphStart at;
  int cursor_width = 1;
  const std::string_view line = lines_[cursor_.row];
  for (bool found = false; !found;) {
    // Eight bytes of ASCII are eight one-cell glyphs; the last is left to
    // the walk, since a mark after it joins it.
    while (!mask_ && at.column + 8 < cursor_.column && line.size() - at.byte >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, line.data() + at.byte, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      at = {.byte = at.byte + 7, .column = at.column + 7, .cells = at.cells + 7};
      if (at.column - places.back().column >= kEvery) places.push_back(at);
    }
    bool walked = false;
    for_each_glyph(
        line, mask_,
        [&](const Glyph& g) {
          walked = true;
          if (g.first + g.chars > cursor_.column) {
            cursor_width = std::max(1, g.width);
            found = true;
            return false;
          }
          at = {.byte = g.end, .column = g.first + g.chars, .cells = at.cells + static_cast<std::size_t>(g.width)};
          if (at.column - places.back().column >= kEvery) places.push_back(at);
          // A few at a time, so that ASCII goes fast again.
          return at.column % 8 != 0;
        },
        at.byte, at.column);
    if (!walked) break;  // the cursor after the line's end
  }
  const std::size_t cursor_x = at.cells;
  if (cursor_x < view_left_) {
    view_left_ = cursor_x;
  } else if (cursor_x + static_cast<std::size_t>(cursor_width) > view_left_ + text_width) {
    const auto w = static_cast<std::size_t>(cursor_width);
    view_left_ = text_width >= w ? cursor_x + w - text_width : cursor_x;
  }

  const std::size_t end = std::min(lines_.size(), view_top_ + inner.height);
  for (std::size_t row = view_top_; row < end; ++row) {
    const auto y = narrow(inner.y + (row - view_top_));
    if (gutter > 0) {
      const std::string number = std::to_string(row + 1);
      const std::string label = " " + std::string(gutter - 2 - std::min(gutter - 2, number.size()), ' ') + number + " ";
      buffer.set_stringn(inner.x, y, label, gutter, *line_number_style_);
    }
    GlyphStart from;
    if (row == cursor_.row) {
      const auto past = std::ranges::upper_bound(places, view_left_, {}, &GlyphStart::cells);
      from = *std::prev(past);
    }
    render_line(row, {narrow(inner.x + gutter), y, narrow(text_width), 1}, buffer, from);
  }
}

void TextArea::render_line(std::size_t row, Rect area, Buffer& buffer, GlyphStart from) const {
  if (area.empty()) return;
  const bool cursor_row = row == cursor_.row;
  if (cursor_row) buffer.set_style(area, cursor_line_style_);
  const auto selection = selection_range();
  const auto look = [&](std::size_t first, std::size_t chars) {
    const TextPosition at{row, first};
    Style s;
    if (selection && selection->first <= at && at < selection->second) s = selection_style_;
    if (cursor_row && cursor_.column >= first && cursor_.column < first + chars) s = cursor_style_;
    return s;
  };
  const auto blank = [&](std::size_t x, const Style& s) { buffer.set_stringn(narrow(area.x + x), area.y, " ", 1, s); };

  std::size_t x = from.cells;  // in cells from the line's start
  std::size_t chars = from.column;
  bool past_the_edge = false;  // what is left of the line is not shown
  WipedText symbol;
  const auto each = [&](const Glyph& g) {
    chars = g.first + g.chars;
    if (g.width == 0) return true;
    const std::size_t start = x;
    x += static_cast<std::size_t>(g.width);
    if (x <= view_left_) return true;
    if (start - std::min(start, view_left_) >= area.width) {
      past_the_edge = true;
      return false;
    }
    const Style s = look(g.first, g.chars);
    if (start < view_left_ || x - view_left_ > area.width) {
      // A wide character cut by an edge: blanks in its visible part.
      for (std::size_t k = std::max(start, view_left_); k < x && k - view_left_ < area.width; ++k) {
        blank(k - view_left_, s);
      }
      past_the_edge = x - view_left_ >= area.width;
      return !past_the_edge;
    }
    spell(lines_[row], g, mask_, symbol);
    buffer.set_stringn(narrow(area.x + (start - view_left_)), area.y, symbol, static_cast<std::size_t>(g.width), s);
    return true;
  };
  for_each_glyph(lines_[row], mask_, each, from.byte, from.column);
  // The cursor after the line's last character is a blank cell.
  if (!past_the_edge && cursor_row && cursor_.column >= chars && x >= view_left_ && x - view_left_ < area.width) {
    blank(x - view_left_, cursor_style_);
  }
}

}  // namespace mw::tui
