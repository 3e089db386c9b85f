#pragma once

// Word wrapping in terminal columns. A row breaks at the blanks between
// words; a word wider than the row is broken at the row's width. Each line
// gives at least one row, an empty line one empty row. The blanks at a
// break are dropped when `trim` is set, else they begin the next row;
// blanks that begin a line (its indentation) are kept either way.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/text.hpp"

namespace mw::tui {

// The rows of `line` within `width` columns, each keeping the line's style
// and alignment and its spans' styles. No rows for a width of 0.
std::vector<Line> wrap_line(const Line& line, std::size_t width, bool trim);

// The same rows, each handed to `row` as soon as it is settled (its spans
// only, in a line reused for the next row): wrapping holds about a row,
// however long the line.
void wrap_line_rows(const Line& line, std::size_t width, bool trim, const std::function<void(const Line&)>& row);

// A plain text's rows within `width` columns, one line of the text after
// the other.
std::vector<std::string> word_wrap(std::string_view text, std::size_t width, bool trim = true);

}  // namespace mw::tui
