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
#include <string_view>

namespace mw::markdown {

// Never fails: every line ends up in exactly one block, and a line of no
// other form is a paragraph.
[[nodiscard]] ParsedMarkdownDocument parse_document(std::u16string_view text);

[[nodiscard]] bool is_fenced_code_line(std::size_t line, const ParsedMarkdownDocument& document);
// Where the line starts in the text; 0 past the last line.
[[nodiscard]] std::size_t line_start_utf16(std::size_t line, const ParsedMarkdownDocument& document);
// The line without its LF; empty at 0 past the last line.
[[nodiscard]] TextRange line_range_utf16(std::size_t line, const ParsedMarkdownDocument& document);

}  // namespace mw::markdown
