#pragma once

// The line-oriented picture of a note that the editors read: the text cut
// into lines at LF, and every line in exactly one block. Most blocks are
// one line; a fenced code block and a table are a run of lines. Heading,
// list, quote, callout and footnote blocks carry their `prefix`, the
// markup in front of their text, so an editor can rebuild a line as
// prefix + text.
//
// Plain values, made only by parse_document (document_parser.hpp), equal
// when all their fields are. Offsets and lengths count UTF-16 code units,
// as the toolkits' texts do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace mw::markdown {

enum class MarkdownTableAlignment : std::uint8_t {
  none,    // "---"
  left,    // ":---"
  center,  // ":---:"
  right,   // "---:"
};

// A task-list item: a list marker, a space and "[ ]", "[]", "[x]" or "[X]".
struct MarkdownCheckboxBlock {
  std::size_t line_index = 0;
  // From the indentation: a tab counts 4 columns, a space 1, halved.
  std::size_t depth = 0;
  char16_t marker = u'-';  // '-', '*' or '+' as written
  bool checked = false;
  std::u16string text;    // after the box and one space
  std::u16string prefix;  // two spaces per depth, the marker, " ", "[x] " or "[ ] "

  friend bool operator==(const MarkdownCheckboxBlock&, const MarkdownCheckboxBlock&) = default;
};

struct MarkdownBulletBlock {
  std::size_t line_index = 0;
  std::size_t depth = 0;
  char16_t marker = u'-';
  std::u16string text;    // after the marker and its space
  std::u16string prefix;  // two spaces per depth, the marker, " "

  friend bool operator==(const MarkdownBulletBlock&, const MarkdownBulletBlock&) = default;
};

struct MarkdownNumberedBlock {
  std::size_t line_index = 0;
  std::size_t depth = 0;
  std::u16string number;  // as written: "01" stays "01"
  std::u16string text;    // after ". "
  std::u16string prefix;  // two spaces per depth, the number, ". "

  friend bool operator==(const MarkdownNumberedBlock&, const MarkdownNumberedBlock&) = default;
};

// The first line of a callout: "> [!note] Title".
struct MarkdownCalloutBlock {
  std::size_t line_index = 0;
  std::size_t depth = 0;                // the ">" markers before the tag
  std::u16string kind;                  // between "[!" and "]", upper-cased, never empty
  std::optional<std::u16string> title;  // after "]", trimmed; none when empty
  std::u16string text;                  // the title, or ""
  std::u16string prefix;                // "> " per depth, "[!", the kind, "] "

  friend bool operator==(const MarkdownCalloutBlock&, const MarkdownCalloutBlock&) = default;
};

struct MarkdownTableBlock {
  std::size_t start_line = 0;  // the header row
  std::size_t end_line = 0;    // the last row (the separator when there is no body)
  std::vector<std::u16string> headers;
  std::vector<MarkdownTableAlignment> alignments;  // one per header
  // Trimmed cells; a row may have fewer or more cells than the header.
  std::vector<std::vector<std::u16string>> rows;
  // Every line as written: header, separator, then the body rows.
  std::vector<std::u16string> raw_lines;

  friend bool operator==(const MarkdownTableBlock&, const MarkdownTableBlock&) = default;
};

// A line that is one image: ![alt](url "title").
struct MarkdownImageBlock {
  std::size_t line_index = 0;
  std::u16string alt;                   // may be empty
  std::u16string url;                   // never empty, no white space
  std::optional<std::u16string> title;  // none when not written
  std::u16string raw;                   // the line without its leading spaces and tabs

  friend bool operator==(const MarkdownImageBlock&, const MarkdownImageBlock&) = default;
};

// An empty line or one of white space only.
struct MarkdownEmptyBlock {
  std::size_t line_index = 0;

  friend bool operator==(const MarkdownEmptyBlock&, const MarkdownEmptyBlock&) = default;
};

struct MarkdownHeadingBlock {
  std::size_t line_index = 0;
  int level = 1;          // 1 to 6
  std::u16string text;    // after the hashes and their space, untrimmed
  std::u16string prefix;  // the indentation as written, the hashes, " "

  friend bool operator==(const MarkdownHeadingBlock&, const MarkdownHeadingBlock&) = default;
};

struct MarkdownBlockquoteBlock {
  std::size_t line_index = 0;
  std::size_t depth = 0;  // the ">" markers
  std::u16string text;    // after the markers
  // The markers as written with the single spaces after them, without the
  // line's indentation: "> > " or ">> ".
  std::u16string prefix;

  friend bool operator==(const MarkdownBlockquoteBlock&, const MarkdownBlockquoteBlock&) = default;
};

// A fenced block, from its opening fence to its closing one, or to the
// last line when it is never closed.
struct MarkdownCodeBlock {
  std::size_t start_line = 0;
  std::size_t end_line = 0;
  std::u16string language;  // after the opening fence, trimmed; may be empty
  std::u16string code;      // the lines between the fences as written, joined with "\n"

  friend bool operator==(const MarkdownCodeBlock&, const MarkdownCodeBlock&) = default;
};

// A line of indented code, as written.
struct MarkdownCodeLineBlock {
  std::size_t line_index = 0;
  std::u16string text;

  friend bool operator==(const MarkdownCodeLineBlock&, const MarkdownCodeLineBlock&) = default;
};

struct MarkdownFootnoteDefinitionBlock {
  std::size_t line_index = 0;
  std::u16string label;   // between "[^" and "]", never empty
  std::u16string text;    // after the colon and any white space
  std::u16string prefix;  // the indentation as written, "[^", the label, "]: "

  friend bool operator==(const MarkdownFootnoteDefinitionBlock&, const MarkdownFootnoteDefinitionBlock&) = default;
};

struct MarkdownHorizontalRuleBlock {
  std::size_t line_index = 0;
  char16_t marker = u'-';  // '-', '*' or '_'

  friend bool operator==(const MarkdownHorizontalRuleBlock&, const MarkdownHorizontalRuleBlock&) = default;
};

struct MarkdownParagraphBlock {
  std::size_t line_index = 0;
  std::u16string text;  // the line trimmed of white space

  friend bool operator==(const MarkdownParagraphBlock&, const MarkdownParagraphBlock&) = default;
};

// The fourteen kinds of block, in this order.
using MarkdownBlockNode =
    std::variant<MarkdownEmptyBlock, MarkdownHeadingBlock, MarkdownCheckboxBlock, MarkdownBulletBlock,
                 MarkdownNumberedBlock, MarkdownBlockquoteBlock, MarkdownCalloutBlock, MarkdownCodeBlock,
                 MarkdownCodeLineBlock, MarkdownTableBlock, MarkdownImageBlock, MarkdownFootnoteDefinitionBlock,
                 MarkdownHorizontalRuleBlock, MarkdownParagraphBlock>;

// The first and the last line a block covers.
[[nodiscard]] inline std::size_t first_line(const MarkdownBlockNode& block) {
  return std::visit(
      [](const auto& node) -> std::size_t {
        if constexpr (requires { node.start_line; }) {
          return node.start_line;
        } else {
          return node.line_index;
        }
      },
      block);
}

[[nodiscard]] inline std::size_t last_line(const MarkdownBlockNode& block) {
  return std::visit(
      [](const auto& node) -> std::size_t {
        if constexpr (requires { node.end_line; }) {
          return node.end_line;
        } else {
          return node.line_index;
        }
      },
      block);
}

struct ParsedMarkdownDocument {
  // The text cut at every LF, the LFs dropped (a CR stays in its line):
  // n LFs give n + 1 lines, the empty text one empty line.
  std::vector<std::u16string> lines;
  std::vector<MarkdownBlockNode> blocks;  // in document order
  // The UTF-16 offset in the text at which each line starts.
  std::vector<std::size_t> line_starts_utf16;
  // Every line of a fenced code block, its fences included.
  std::set<std::size_t> fenced_code_lines;

  friend bool operator==(const ParsedMarkdownDocument&, const ParsedMarkdownDocument&) = default;
};

}  // namespace mw::markdown
