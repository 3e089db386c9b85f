#pragma once

// A line far longer than a screen is held by the raw view's document in
// pieces, a block each: Qt lays out, and Qt Quick's text item builds and
// draws, a whole block on every change of it, seconds a key on a line of a
// few megabytes. The break between two pieces is no character of the note:
// the block after it carries `kContinuesLine` as its user state (which Qt
// gives a block parted by a break of the user's afresh, so a typed line
// break never continues a line), and every reading of the text leaves it
// out. Such a line is drawn plain, as the highlighter draws any line that
// long.

#include <QStringView>
#include <QTextBlock>

#include <vector>

#include "desktop/models/line_pieces.hpp"

namespace mw::views::editor::raw_text_pieces {

// About how long each piece is: a key lays out and redraws one.
constexpr int kPieceLength = static_cast<int>(models::line_pieces::piece_length);
// A line longer than this, in UTF-16 units, is held in pieces. Qt Quick's
// text item holds the glyphs of every block it has drawn and builds a
// block's whole again on each change of it, so no block may be much longer
// than a piece (lines are grouped into one only up to `kGroupLength`).
constexpr int kLongLine = static_cast<int>(models::line_pieces::long_line);
// Lines are grouped into one block while it stays this short.
constexpr int kGroupLength = kPieceLength;
// The user state of a block that goes on with the line of the block above.
constexpr int kContinuesLine = 0x4C6E;

[[nodiscard]] inline bool continues_line(const QTextBlock& block) {
  return block.isValid() && block.userState() == kContinuesLine;
}

// models::line_pieces::piece_starts over the view's text.
[[nodiscard]] std::vector<int> piece_starts(QStringView line, int longer_than = kLongLine);

}  // namespace mw::views::editor::raw_text_pieces
