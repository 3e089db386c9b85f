#pragma once

// Where a line far longer than a screen is cut into pieces, which the raw
// view holds as a block each (desktop/views/editor/raw_text_pieces.hpp says
// why). A cut is no character of the note.
//
// Offsets count UTF-16 code units. Pure: no Qt, any thread.

#include <cstddef>
#include <string_view>
#include <vector>

namespace mw::models::line_pieces {

// About how long each piece is: a key lays out and redraws one.
inline constexpr std::size_t piece_length = 8 * 1024;
// A line longer than this is held in pieces.
inline constexpr std::size_t long_line = 2 * piece_length;

// Where the pieces of `line` after its first start (offsets into it, each
// after a space near a piece's length where there is one, never inside a
// surrogate pair or after a CR); none when the line is no longer than
// `longer_than`.
[[nodiscard]] std::vector<std::size_t> piece_starts(std::u16string_view line, std::size_t longer_than = long_line);

}  // namespace mw::models::line_pieces
