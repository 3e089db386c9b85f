#pragma once

// The colours and faces of the raw-mode editor: a note's markdown text as
// written, every character kept, with styles added. Three layers are laid
// over the whole note in order, a later one winning where both set the
// same attribute:
//   1. the base font in the theme's `text` colour on every character;
//   2. the blocks of parse_document(): heading marks dimmed and the title
//      bold in `mdHeading`, list, quote and footnote prefixes coloured, fences
//      and code lines in the code font, table pipes and image markers dimmed;
//   3. the spans of parse_inline() of each line (not in code): markers
//      dimmed, the content bold, italic, code, struck through or a link.
// A dimmed character is the base font in `textTertiary`, nothing else.
//
// The result is neutral: runs of the text, each with a font role and the
// theme's colour roles, that the desktop turns into formats. It never
// changes a character, so its offsets are the note's own.
//
//   const MarkdownHighlight highlight = highlight_markdown(text);
//   for (const HighlightRun& run : runs_in_line(highlight, 3)) ...
//
// Offsets count UTF-16 code units. Pure: any thread may call these.

#include "core/markdown/blocks.hpp"
#include "core/markdown/document_parser.hpp"
#include "core/markdown/icu_regex.hpp"
#include "core/markdown/style_roles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mw::markdown {

struct HighlightStyle {
  MarkdownFontRole font = MarkdownFontRole::Base;
  MarkdownColorRole foreground = MarkdownColorRole::Text;
  MarkdownColorRole background = MarkdownColorRole::None;
  bool strikethrough = false;  // a single line
  bool underline = false;      // a single line

  friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

struct HighlightRun {
  TextRange range;
  HighlightStyle style;

  friend bool operator==(const HighlightRun&, const HighlightRun&) = default;
};

struct MarkdownHighlight {
  // In order, touching, covering the highlighted length, none empty, no two
  // neighbours of the same style. Empty for the empty text.
  std::vector<HighlightRun> runs;
  // Where each line lies (without its LF), as the document gives them.
  std::vector<TextRange> lines;

  friend bool operator==(const MarkdownHighlight&, const MarkdownHighlight&) = default;
};

// Parses the text and lays the three layers over it.
[[nodiscard]] MarkdownHighlight highlight_markdown(std::u16string_view text);

// The three layers of an already parsed note over a text of
// `target_length` code units: whatever would fall past it is cut there or
// dropped, and a block whose lines lie outside the document is skipped.
[[nodiscard]] MarkdownHighlight highlight_markdown(const ParsedMarkdownDocument& document, std::size_t target_length);

// One line's runs (offsets from its start), as the whole note's pass
// gives them, from the state the lines above leave and the line below
// (none for the last line): what an editor that restyles only the lines
// an edit can change needs. `after` is the state this line leaves.
struct MarkdownLineHighlight {
  std::vector<HighlightRun> runs;
  MarkdownLineState after;
};
[[nodiscard]] MarkdownLineHighlight highlight_markdown_line(MarkdownLineState before, std::u16string_view line,
                                                            std::optional<std::u16string_view> next);

// The runs over `range`, cut to it, with offsets from its start: what one
// block of an editor needs. Empty for an empty range or one past the end.
[[nodiscard]] std::vector<HighlightRun> runs_in_range(const MarkdownHighlight& highlight, TextRange range);
// The same for line `line` of the note (its LF left out); none past the
// last line.
[[nodiscard]] std::vector<HighlightRun> runs_in_line(const MarkdownHighlight& highlight, std::size_t line);

// The style of the code unit at `offset`; the base style past the end.
[[nodiscard]] HighlightStyle highlight_style_at(const MarkdownHighlight& highlight, std::size_t offset);

// The offsets, from the line's start, of the pipes that part a table row's
// cells: not one after a backslash or inside a code span.
[[nodiscard]] std::vector<std::size_t> table_pipe_offsets(std::u16string_view line);

}  // namespace mw::markdown
