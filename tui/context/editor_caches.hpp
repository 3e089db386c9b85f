#pragma once

// What the editor pane keeps of one note's text between frames: its
// markdown highlights (the whole document up to 1000 lines, else a window
// around the view) and its rendered preview at one width, and the look of
// its text area in the mode it is drawn in. The context brings them up to
// date before each drawing (`Context::fit`); the notebook screen drops the
// caches on every edit, so they always describe the current text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/context/notebook.hpp"
#include "tui/markdown/highlighter.hpp"
#include "tui/toolkit/packed_lines.hpp"
#include "tui/toolkit/text.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui {

struct HighlightCache {
  struct Preview {
    std::uint16_t width = 0;
    PackedLines rows;  // wrapped to `width`
  };

  // None until the note is first drawn in normal mode.
  std::optional<markdown::highlighter::NoteHighlights> highlights;
  std::optional<Preview> preview;
};

// The first line shown with the cursor on `cursor_row` in `height` rows:
// the view stays at the top until the cursor passes the last row, then
// keeps it there.
[[nodiscard]] std::size_t first_visible_line(std::size_t cursor_row, std::size_t height) noexcept;

// The highlights of `editor` made current for the rows [top, top + height).
void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height);

// Line `row`'s content spans: highlighted where `highlights` has spans for
// the line, else the plain text.
void append_line_spans(const markdown::highlighter::NoteHighlights* highlights, std::size_t row, std::string_view text,
                       std::vector<Span>& out);

// The preview of `text` wrapped to `width`, its quote bars and list
// indentation within half of it; made a line at a time, so that it holds
// about the rows' own characters.
[[nodiscard]] HighlightCache::Preview render_preview_rows(std::string_view text, std::uint16_t width);

// The editor's preview made current for `width`: rendered again only when
// the text or the width changed.
void refresh_preview(EditorItem& editor, std::uint16_t width);

// The editor's preview let go, once the pane no longer shows it.
void drop_preview(EditorItem& editor) noexcept;

// The rows of the editor's kept preview when it is at `width`, else none.
[[nodiscard]] const PackedLines* kept_preview_rows(const EditorItem& editor, std::uint16_t width);

// Normal mode and insert mode.
[[nodiscard]] bool is_editor_mode(NotebookMode mode) noexcept;

// The cursor, cursor-line, selection and line-number styles of a text area
// in `mode`, in the current theme.
void configure_editor_styles(TextArea& text_area, NotebookMode mode, bool show_line_numbers);

}  // namespace mw::tui
