#pragma once

// Editing, shortening and wrapping texts for fixed-width cells. Every
// length, limit, width and cursor counts characters: Unicode scalar values
// as the core's UTF-8 decoder yields them (an ill-formed sequence is the
// one character that replaces it), not bytes, grapheme clusters or display
// cells. A cursor runs from 0 to the character count. Pure functions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mw::tui::text {

[[nodiscard]] std::size_t char_count(std::string_view text) noexcept;

// Inserts `c` before the character at `index`; an index at or past the end
// appends. A value that is no scalar value (a surrogate, beyond U+10FFFF)
// inserts U+FFFD.
void insert_char_at(std::string& text, std::size_t index, char32_t c);

// Removes the character before the cursor (the last one when the cursor
// lies past the end) and answers the new cursor; at 0 nothing changes.
std::size_t remove_char_before(std::string& text, std::size_t cursor);

// Removes the character at the cursor and answers the cursor; at or past
// the end nothing changes and the answer is the character count.
std::size_t remove_char_at(std::string& text, std::size_t cursor);

// A text of at most `limit` characters is given back unchanged. A longer
// one gives exactly `limit` characters:
//   truncate_with_ellipsis          the first limit - 1 and "…";
//   truncate_with_leading_ellipsis  "…" and the last limit - 1;
//   truncate_path_for_display       "..." and the last limit - 3 (a cut
//                                   that may fall inside a directory name).
// A limit too small for its ellipsis gives as much of the ellipsis as fits
// (nothing for 0).
[[nodiscard]] std::string truncate_with_ellipsis(std::string_view text, std::size_t limit);
[[nodiscard]] std::string truncate_with_leading_ellipsis(std::string_view text, std::size_t limit);
[[nodiscard]] std::string truncate_path_for_display(std::string_view path, std::size_t limit);

// The words of `text` (split at runs of Unicode White_Space, line breaks
// included) joined by single blanks into lines of at most `width`
// characters. A word longer than the width is cut into pieces of `width`,
// each full piece a line of its own and the last one continuing as the
// current line, which a following word may join. An empty or blank text,
// or width 0, gives no lines.
[[nodiscard]] std::vector<std::string> wrap_text_words(std::string_view text, std::size_t width);

// `text` split at line feeds, a carriage return before one dropped, no
// empty line after a final one (none for an empty text).
[[nodiscard]] std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace mw::tui::text
