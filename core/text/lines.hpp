#pragma once

// Lines of a UTF-8 text, broken where Unicode breaks them: at U+000A to
// U+000D, U+0085, U+2028 and U+2029, with a carriage return followed by a
// line feed counted as one break (a Windows file's lines are its lines, not
// each followed by an empty one).
//
// Pure functions over the caller's bytes; any thread may call them at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mw::lines {

// The pieces of `text` between its breaks, in order, without the breaks.
// n breaks give n + 1 pieces: an empty text is one empty piece, and a text
// that ends with a break ends with an empty piece. Bytes that are not UTF-8
// are kept and never break.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text);

// The first `count` pieces of split(text) joined with "\n" (the whole text,
// its breaks made "\n", when it has no more). Stops reading at the cut, so
// a long text costs only what is kept.
[[nodiscard]] std::string first_lines(std::string_view text, std::size_t count);

}  // namespace mw::lines
