#pragma once

// A fenced code block's lines around the code its row edits. The row's code
// area shows and edits the code between the fences only, never the fences:
// the fence lines are written back exactly as they stood, so a four-backtick
// fence stays four backticks (and code holding a "```" line stays inside
// it), a closing line with text after its backticks keeps that text, and a
// block that was never closed is not closed by an edit. Which lines are the
// fences is what the markdown engine reads as the block's fences, so the
// code the row shows and the lines it replaces always agree.
//
// Pure functions over UTF-16 text: any thread may call them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::views::editor::rendered {

struct FencedCodeParts {
  std::u16string opening;  // the opening fence line as written
  std::vector<std::u16string> code_lines;
  // The closing fence line as written; none for a block that runs to the
  // end of the note.
  std::optional<std::u16string> closing;
  // Lines after the closing fence, kept as they are (none for a block as the
  // engine gives it).
  std::vector<std::u16string> trailing;

  friend bool operator==(const FencedCodeParts&, const FencedCodeParts&) = default;
};

// `block_source`: the block's lines as written, fences included, joined
// with "\n".
[[nodiscard]] FencedCodeParts fenced_code_parts(std::u16string_view block_source);

// The language label of an opening fence line: the text after its whole run
// of backticks, trimmed ("````js" gives "js"); empty for none.
[[nodiscard]] std::u16string fence_language(std::u16string_view opening_line);

// The block's lines after its code area's edit: the original opening fence,
// `new_code` (the code area's whole text, without fences) and the original
// closing fence when there was one, joined with "\n". The code as it was
// (CRs of CR LF lines included or not) gives back `original_block_source`
// unchanged, so an edit changes exactly the lines it edits.
[[nodiscard]] std::u16string code_block_written_back(std::u16string_view original_block_source,
                                                     std::u16string_view new_code);

}  // namespace mw::views::editor::rendered
