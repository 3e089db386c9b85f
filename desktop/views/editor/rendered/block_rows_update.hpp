#pragma once

// The rows of a note read again after an edit only where the edit can
// change them: from the block holding the line above the first changed
// line down to the first line below the change that starts a block now and
// started one before. What a line is depends on the lines above it back to
// its block's start and on the line below it, and the blocks from a block
// start on depend only on the lines from there, so the rows below that line
// read as they did, moved by the lines the edit added or took away. The
// rows this gives are those a whole parse of the new text gives.
//
// Pure functions: any thread may call them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/views/editor/rendered/block_list_model.hpp"

namespace mw::views::editor::rendered {

struct NoteLines {
  // The text cut at every LF, the LFs dropped (a CR stays in its line): n
  // LFs give n + 1 lines.
  std::vector<std::u16string> lines;
  // Where each line starts in the text, UTF-16.
  std::vector<std::size_t> starts;
};

[[nodiscard]] NoteLines note_lines(std::u16string_view text);

// An edit of a text: `removed` units from `begin` replaced by `inserted`
// units. The text is the same outside; a change found by comparing two
// texts is the narrowest one.
struct TextChange {
  std::size_t begin = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};

[[nodiscard]] TextChange text_change(std::u16string_view before, std::u16string_view after);

// Rows [first, first + removed) give way to `rows`; the rows after them
// move by `line_shift` lines.
struct RowsUpdate {
  std::size_t first = 0;
  std::size_t removed = 0;
  std::vector<BlockRow> rows;
  int line_shift = 0;
};

// `lines` and `rows` are those of the text before `change`, which made
// `after`; `lines` become those of `after`, and the rows that change are
// returned.
[[nodiscard]] RowsUpdate update_rows(NoteLines& lines, std::u16string_view after, const TextChange& change,
                                     const std::vector<BlockRow>& rows, bool editable);

}  // namespace mw::views::editor::rendered
