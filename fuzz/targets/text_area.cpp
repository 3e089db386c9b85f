// The note editor's text area on one line of any bytes (marks, wide
// characters, tabs, controls, ill-formed UTF-8), the cursor anywhere on it:
// drawn in a narrow viewport it shows, cell for cell, the same symbols as
// the whole line drawn at once from the column the viewport starts at (a
// wide character cut by an edge is a blank), and the cursor's cell is in
// view in the cursor's look (a mark that opens the line has no cell). A character typed at the cursor lands before
// the cursor's character, every other byte of the line left as it was.
//
// Input: the viewport's width (first byte), where the cursor goes (second
// byte, a share of the line), whether the line is masked (third byte's low
// bit), then the line.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/text/utf8.hpp"
#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/text_area.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using mw::tui::Buffer;
using mw::tui::Color;
using mw::tui::Rect;
using mw::tui::Style;
using mw::tui::TextArea;

const Style kCursor = mw::tui::bg(Color::indexed(201));
const Style kCursorLine = mw::tui::bg(Color::indexed(17));

// The cells of row 0 as drawn into a buffer `width` wide.
Buffer drawn(const TextArea& area, std::uint16_t width) {
  Buffer buffer = Buffer::empty({0, 0, width, 1});
  area.render(buffer.area(), buffer);
  return buffer;
}

// The byte where character `column` of `line` starts, a character being a
// byte with the continuation bytes after it.
std::size_t byte_of_column(std::string_view line, std::size_t column) {
  std::size_t at = 0;
  for (; column > 0 && at < line.size(); --column) {
    ++at;
    while (at < line.size() && mw::utf8::is_continuation(line[at])) ++at;
  }
  return at;
}

TextArea prepared(const std::string& line, std::size_t column, bool masked) {
  TextArea area(std::vector<std::string>{line});
  area.set_cursor_style(kCursor);
  area.set_cursor_line_style(kCursorLine);
  if (masked) area.set_mask_char(U'*');
  area.jump_to(0, column);
  return area;
}

}  // namespace

MW_FUZZ_TARGET(text_area) {
  if (size < 3) return 0;
  const auto width = static_cast<std::uint16_t>(1 + data[0] % 40);
  const bool masked = (data[2] & 1u) != 0;
  std::string line(mw::fuzz::as_text(data + 3, size - 3));
  // One line: a line break would start another.
  std::ranges::replace(line, '\n', ' ');
  std::ranges::replace(line, '\r', ' ');

  TextArea probe(std::vector<std::string>{line});
  probe.jump_to(0, std::numeric_limits<std::size_t>::max());
  const std::size_t length = probe.cursor().column;
  const std::size_t column = length * data[1] / 255;

  // The whole line fits: it is drawn from its first cell.
  const auto wide_width = static_cast<std::uint16_t>(std::min<std::size_t>(2 * line.size() + 4, 60000));
  if (2 * line.size() + 4 > 60000) return 0;
  const TextArea whole_area = prepared(line, column, masked);
  const Buffer whole = drawn(whole_area, wide_width);
  MW_FUZZ_CHECK(whole_area.viewport_origin().column == 0);

  const TextArea narrow_area = prepared(line, column, masked);
  const Buffer narrow = drawn(narrow_area, width);
  const std::size_t left = narrow_area.viewport_origin().column;
  MW_FUZZ_CHECK(left < wide_width);

  // The cursor's first cell in the whole line, and in view.
  std::optional<std::size_t> cursor_x;
  for (std::uint16_t x = 0; x < wide_width && !cursor_x; ++x) {
    if (whole.cell({x, 0}).bg == *kCursor.bg) cursor_x = x;
  }
  if (cursor_x) {
    MW_FUZZ_CHECK(*cursor_x >= left && *cursor_x - left < width);
    MW_FUZZ_CHECK(narrow.cell({static_cast<std::uint16_t>(*cursor_x - left), 0}).bg == *kCursor.bg);
  } else {
    // Only a mark that opens the line, drawn in no cell, hides the cursor.
    for (std::uint16_t x = 0; x < width; ++x) MW_FUZZ_CHECK(narrow.cell({x, 0}).bg != *kCursor.bg);
  }

  for (std::uint16_t x = 0; x < width; ++x) {
    const std::string& shown = narrow.cell({x, 0}).symbol;
    const std::size_t at = left + x;
    const std::string expected = at < wide_width ? whole.cell({static_cast<std::uint16_t>(at), 0}).symbol : " ";
    if (shown == expected) continue;
    // Only a wide character an edge cuts becomes blanks: its cells in the
    // whole line are the symbol and its continuation.
    MW_FUZZ_CHECK(shown == " " || shown.empty());
    const bool cut =
        expected.empty() || (at + 1 < wide_width && whole.cell({static_cast<std::uint16_t>(at + 1), 0}).symbol.empty());
    MW_FUZZ_CHECK(cut);
  }

  // Typing at the cursor.
  TextArea typed = prepared(line, column, false);
  const std::size_t cursor_column = typed.cursor().column;
  MW_FUZZ_CHECK(typed.insert_char(U'x'));
  const std::size_t at = byte_of_column(line, cursor_column);
  const std::string expected = line.substr(0, at) + "x" + line.substr(at);
  MW_FUZZ_CHECK(typed.line(0) == expected);
  MW_FUZZ_CHECK(typed.cursor().column == cursor_column + 1);
  return 0;
}
