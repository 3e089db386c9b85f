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

namespace mw::views::editor::raw_text_pieces {

// A line longer than this, in UTF-16 units, is held in pieces.
constexpr int kLongLine = 128 * 1024;
// About how long each piece is: a key lays out and redraws one.
constexpr int kPieceLength = 8 * 1024;
// The user state of a block that goes on with the line of the block above.
constexpr int kContinuesLine = 0x4C6E;

[[nodiscard]] inline bool continues_line(const QTextBlock& block) {
  return block.isValid() && block.userState() == kContinuesLine;
}

// Where the pieces of `line` after its first start (offsets into it, each
// after a space near a piece's length where there is one, never inside a
// surrogate pair or after a CR); none when the line is no longer than
// `longer_than`.
[[nodiscard]] std::vector<int> piece_starts(QStringView line, int longer_than = kLongLine);

}  // namespace mw::views::editor::raw_text_pieces
