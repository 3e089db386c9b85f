#pragma once

// Syntax colouring of markdown source for the note editor: coloured
// column ranges per source line, and one line's text cut into styled
// pieces. The text itself is never changed: every character of a line is
// drawn exactly once, inside a styled piece or a plain one.
//
// Colours are read from the current theme while the spans are built, so a
// theme change shows once they are built again. Nothing here fails: ranges
// that are empty, outside the text or inside a character are skipped.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/markdown/events.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::markdown::highlighter {

// One coloured range of one line, in characters (Unicode scalar values)
// from the start of the line; end_col > start_col.
struct HighlightSpan {
  std::size_t start_col = 0;
  std::size_t end_col = 0;
  Style style;

  friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// Entry i holds line i's spans in the order they were recorded.
using LineSpans = std::vector<std::vector<HighlightSpan>>;

// A whole document highlighted in one pass.
struct DocumentHighlights {
  LineSpans lines;  // max(number of lines, 1) entries

  [[nodiscard]] static DocumentHighlights parse(std::string_view text);
};

// A window of lines around the visible part of a long document. A
// construct opened above the window (a fence, a quote) is not seen inside
// it; the margins keep that away from the visible lines in most documents.
struct IncrementalHighlights {
  LineSpans highlights;  // entry k: document line region_start + k
  std::string text;      // the document, for later refreshes of the window
  std::size_t line_count = 1;
  std::size_t region_start = 0;
  std::size_t region_end = 0;

  // The window from 50 lines above the first visible line to 50 lines
  // below the last, within the document.
  IncrementalHighlights(std::string text, std::size_t first_visible_line, std::size_t visible_height);

  // Document lines [start_line, end_line) highlighted on their own; empty
  // when the range is empty, reversed or ends past the last line.
  [[nodiscard]] static LineSpans parse_region(std::string_view text, std::size_t start_line, std::size_t end_line);
};

// The number of lines of `text`: a final line feed starts no further line,
// and an empty text has none.
[[nodiscard]] std::size_t count_lines(std::string_view text) noexcept;

// a + b, or the largest size when that would not fit.
[[nodiscard]] std::size_t saturating_add(std::size_t a, std::size_t b) noexcept;

// Byte offsets where lines start: 0, then one past every line feed.
[[nodiscard]] std::vector<std::size_t> line_starts_of(std::string_view text);

// The column of a byte offset within its line (the characters of the line
// that start below it), for the spans of one walk over a text. A long
// line's columns are counted once, when a span first lands on it, so that
// its many spans do not each walk it from its start.
class LineColumns {
 public:
  LineColumns(std::string_view text, std::span<const std::size_t> line_starts)
      : text_(text), line_starts_(line_starts) {}

  // `offset` lies within line `line`, at most at its end.
  [[nodiscard]] std::size_t column(std::size_t line, std::size_t offset);

 private:
  std::string_view text_;
  std::span<const std::size_t> line_starts_;
  std::size_t line_ = static_cast<std::size_t>(-1);
  // For the line `line_`, the column of each of its bytes and of its end.
  std::vector<std::size_t> columns_;
};

// Colours the syntax characters that open a heading ("#"s), a block quote
// (its first ">"), a backtick fence ("```") and a list item (its bullet or
// number with its "." but not its ")").
void add_marker_highlights(mw::markdown::ElementKind kind, mw::markdown::ByteRange range, std::string_view text,
                           std::span<const std::size_t> line_starts, LineColumns& columns, LineSpans& lines);

// Records the byte range [start, end) of `text` as one span on each line
// it touches, clipped to the line and converted to columns.
void add_span_to_lines(std::size_t start, std::size_t end, std::string_view text,
                       std::span<const std::size_t> line_starts, LineColumns& columns, const Style& style,
                       LineSpans& lines);
void add_span_to_lines(std::size_t start, std::size_t end, std::string_view text,
                       std::span<const std::size_t> line_starts, const Style& style, LineSpans& lines);

// One line cut into pieces by its spans, every character in exactly one
// piece (bytes of a broken character at the line's start go with its first
// character, so every byte is in exactly one piece); spans out of the line, running backwards or over characters
// already given out are passed over. An empty line gives one empty piece.
[[nodiscard]] std::vector<Span> build_styled_spans(std::string_view line, std::span<const HighlightSpan> spans);

// The highlights of a whole note as the editor keeps them: the whole note
// up to 1,000 lines, else the window around the view.
struct NoteHighlights {
  std::variant<DocumentHighlights, IncrementalHighlights> form;

  static constexpr std::size_t whole_note_lines = 1000;

  // Highlights `text` (the editor's lines joined with "\n") in the form its
  // length asks for, the window around `first_visible_line` (which keeps
  // `text`).
  [[nodiscard]] static NoteHighlights build(std::string text, std::size_t first_visible_line,
                                            std::size_t visible_height);

  // Moves the window with the view once the view comes within 25 lines of
  // either edge (with the same 50-line margins); the whole-note form stays.
  void follow_view(std::size_t first_visible_line, std::size_t visible_height);

  // The spans of document line `line`; none outside the window or the note.
  [[nodiscard]] std::span<const HighlightSpan> spans_of(std::size_t line) const;
};

}  // namespace mw::tui::markdown::highlighter
