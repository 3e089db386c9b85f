#pragma once

// The rendered editor's line model over the note's text: lines are the
// pieces between LFs (an empty text is one empty line, a text ending in LF
// ends with an empty line, a CR before an LF stays at the end of its line),
// a block is addressed by its first line's index, and every edit gives the
// whole new text. Offsets count UTF-16 code units, as the text views do.
//
// Pure functions: any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/utf16.hpp"

namespace mw::views::editor::rendered {

using utf16::split_lines;
// The lines with an LF between each two; no lines give the empty text.
[[nodiscard]] std::u16string join_lines(const std::vector<std::u16string>& lines);

// `content` with line `index` replaced by `line` (which may hold LFs and so
// become several lines). None when the text would not change: an index
// outside the lines, or the same line again.
[[nodiscard]] std::optional<std::u16string> replace_line(std::u16string_view content, std::int64_t index,
                                                         std::u16string_view line);
// Lines `start` through `end` (cut to the last line) replaced by `text`.
// None when the text would not change: a start outside the lines, an end
// before the start, or the same lines again.
[[nodiscard]] std::optional<std::u16string> replace_lines(std::u16string_view content, std::int64_t start,
                                                          std::int64_t end, std::u16string_view text);

// Where line `line` starts in `content`; -1 for a line outside it.
[[nodiscard]] std::int64_t line_start_utf16(std::u16string_view content, std::int64_t line);

// Where a caret at `displayed_start` of line `line`'s row lies in
// `content`: the line's start, its indentation and block prefix, then the
// caret mapped past the inline markers of the line's text. -1 for a line
// outside the content.
[[nodiscard]] std::int64_t cursor_offset_in_content(std::u16string_view content, std::int64_t line,
                                                    std::int64_t displayed_start);
// The same inside the line itself, `line_text` without its LF: its
// indentation and block prefix, then the caret mapped past the inline
// markers.
[[nodiscard]] std::int64_t cursor_offset_in_line(std::u16string_view line_text, std::int64_t displayed_start);
// The other way: where `offset` units into `line_text` stand in its row's
// displayed text; an offset inside the block prefix is the text's start.
[[nodiscard]] std::int64_t displayed_in_line(std::u16string_view line_text, std::int64_t offset);

struct LastLineTarget {
  std::int64_t line = 0;
  // The last line's whole UTF-16 length, prefix included: the text view
  // clamps it to its own end.
  std::int64_t caret = 0;
  friend bool operator==(const LastLineTarget&, const LastLineTarget&) = default;
};

// Where a tap below the last row puts the focus and the caret.
[[nodiscard]] LastLineTarget last_line_target(std::u16string_view content);

}  // namespace mw::views::editor::rendered
