#pragma once

// A note's whole text as blocks (blocks.hpp). A line classifier, not a
// full markdown grammar: each line is read on its own, except that a
// fenced code block (opened by "```", closed by a line starting with
// "```") and a pipe table (a header row, a separator row of "---" cells,
// then body rows) take a run of lines. Inline markup is not looked at.
//
// The cost is linear in the text, so it may run on every keystroke. Pure
// functions: any thread may call them at once.

#include "core/markdown/blocks.hpp"
#include "core/markdown/icu_regex.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mw::markdown {

// Never fails: every line ends up in exactly one block, and a line of no
// other form is a paragraph.
[[nodiscard]] ParsedMarkdownDocument parse_document(std::u16string_view text);

// ---- one line at a time ----
//
// The same reading, a line at a time, for an editor that reads again only
// the lines an edit can change. What a line is depends on the state the
// lines above leave (an open fence, a table's separator or body due) and,
// for a table's header, on the line below; the state a line leaves depends
// on nothing further down. Reading every line in order from `text` gives
// exactly the blocks of parse_document().

struct MarkdownLineState {
  enum class Kind : std::uint8_t {
    text,             // outside any fence or table
    table_separator,  // the line above was a table's header
    table_body,       // inside a table, after its separator
    fence,            // inside a fenced block
  };
  Kind kind = Kind::text;
  std::size_t fence_length = 0;  // the opening backticks' count, inside a fence

  friend bool operator==(const MarkdownLineState&, const MarkdownLineState&) = default;
};

struct MarkdownLineReading {
  enum class Role : std::uint8_t {
    line,             // a block of one line: `block`
    fence_open,       // the opening fence (also the whole block when it is the last line)
    fence_code,       // a line inside a fence (the last line of one never closed)
    fence_close,      // the line that closes a fence
    table_header,
    table_separator,
    table_body,
  };
  Role role = Role::line;
  MarkdownLineState after;
  // For `line` when asked for: the block, its line index 0.
  std::optional<MarkdownBlockNode> block;
  // Inside a fence: the opening backticks' count.
  std::size_t fence_length = 0;
};

// Line `line` read in state `before`; `next` is the line below, none for
// the last line. `with_block` leaves `block` out when false (only the
// state and the role are wanted, which is much cheaper).
[[nodiscard]] MarkdownLineReading read_markdown_line(MarkdownLineState before, std::u16string_view line,
                                                     std::optional<std::u16string_view> next, bool with_block = true);

[[nodiscard]] bool is_fenced_code_line(std::size_t line, const ParsedMarkdownDocument& document);
// Where the line starts in the text; 0 past the last line.
[[nodiscard]] std::size_t line_start_utf16(std::size_t line, const ParsedMarkdownDocument& document);
// The line without its LF; empty at 0 past the last line.
[[nodiscard]] TextRange line_range_utf16(std::size_t line, const ParsedMarkdownDocument& document);

}  // namespace mw::markdown
