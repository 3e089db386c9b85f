// Drawing the text area: its block, the rows the viewport shows, the
// gutter, the cursor line, the selection and the cursor cell.

#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/text_area.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

namespace mw::tui {
namespace {

// One cell's worth of a line: a character with the zero-width ones that
// join it, as drawn.
struct Glyph {
  std::size_t first = 0;  // its first character's column
  std::size_t chars = 0;
  WipedText symbol;
  int width = 0;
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

std::vector<Glyph> glyphs_of(std::string_view line, std::optional<char32_t> mask) {
  std::vector<Glyph> glyphs;
  std::size_t column = 0;
  for (const utf8::CodePoint cp : utf8::code_points(line)) {
    const char32_t c = cp.well_formed() ? static_cast<char32_t>(cp.value) : U'\uFFFD';
    if (mask) {
      Glyph g{.first = column, .chars = 1, .width = std::max(1, code_point_width(*mask))};
      append_symbol(g.symbol, *mask);
      glyphs.push_back(std::move(g));
    } else {
      const int width = is_control(c) ? 1 : code_point_width(c);
      if (width == 0 && !glyphs.empty() && glyphs.back().first + glyphs.back().chars == column) {
        append_symbol(glyphs.back().symbol, c);
        ++glyphs.back().chars;
      } else {
        Glyph g{.first = column, .chars = 1, .width = width};
        append_symbol(g.symbol, c);
        glyphs.push_back(std::move(g));
      }
    }
    ++column;
  }
  return glyphs;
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
  std::size_t cursor_x = 0;
  int cursor_width = 1;
  for (const Glyph& g : glyphs_of(lines_[cursor_.row], mask_)) {
    if (g.first + g.chars > cursor_.column) {
      cursor_width = std::max(1, g.width);
      break;
    }
    cursor_x += static_cast<std::size_t>(g.width);
  }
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
    render_line(row, {narrow(inner.x + gutter), y, narrow(text_width), 1}, buffer);
  }
}

void TextArea::render_line(std::size_t row, Rect area, Buffer& buffer) const {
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

  std::size_t x = 0;  // in cells from the line's start
  std::size_t chars = 0;
  for (const Glyph& g : glyphs_of(lines_[row], mask_)) {
    chars = g.first + g.chars;
    if (g.width == 0) continue;
    const std::size_t start = x;
    x += static_cast<std::size_t>(g.width);
    if (x <= view_left_) continue;
    const Style s = look(g.first, g.chars);
    if (start < view_left_ || x - view_left_ > area.width) {
      // A wide character cut by an edge: blanks in its visible part.
      for (std::size_t k = std::max(start, view_left_); k < x && k - view_left_ < area.width; ++k) {
        blank(k - view_left_, s);
      }
      if (x - view_left_ >= area.width) break;
      continue;
    }
    buffer.set_stringn(narrow(area.x + (start - view_left_)), area.y, g.symbol, static_cast<std::size_t>(g.width), s);
  }
  // The cursor after the line's last character is a blank cell.
  if (cursor_row && cursor_.column >= chars && x >= view_left_ && x - view_left_ < area.width) {
    blank(x - view_left_, cursor_style_);
  }
}

}  // namespace mw::tui
