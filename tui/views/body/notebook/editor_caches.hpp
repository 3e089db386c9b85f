#pragma once

// What the editor pane keeps of one note's text between frames: its
// markdown highlights (the whole document up to 1000 lines, else a window
// around the view) and its rendered preview at one width. The notebook
// screen drops it on every edit, so it always describes the current text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/context/notebook.hpp"
#include "tui/markdown/highlighter.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui {

struct HighlightCache {

  struct Preview {
    std::uint16_t width = 0;
    std::vector<Line> rows;  // wrapped to `width`
    Style style;             // the rendered text's own
  };

  // None until the note is first drawn in normal mode.
  std::optional<markdown::highlighter::NoteHighlights> highlights;
  std::optional<Preview> preview;
};

}  // namespace mw::tui

namespace mw::tui::views::body::notebook::editor {

// The highlights of `editor` made current for the rows [top, top + height).
void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height);

// Line `row`'s content spans: highlighted from the cache where it has
// spans for the line, else the plain text.
void append_line_spans(const EditorItem& editor, std::size_t row, std::string_view text, std::vector<Span>& out);

// The preview of the editor's text wrapped to `width`, rendered again only
// when the text or the width changed.
[[nodiscard]] const std::vector<Line>& preview_rows(EditorItem& editor, std::uint16_t width);

}  // namespace mw::tui::views::body::notebook::editor
