/*
 * Checks how a fenced code block is taken apart into its fence lines and code, and how edited code
 * is put back between those fences. Blocks are handled as plain source text, so indentation, extra
 * backticks, trailing text and a missing closing fence must all survive an edit. The document
 * parser serves as the reference for which lines are code. Two tests go the whole way: they write
 * a block back and then place it in its note with `replace_lines`.
 */
#include "desktop/views/editor/rendered/fenced_code.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/markdown/blocks.hpp"
#include "core/markdown/document_parser.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/rendered/rendered_lines.hpp"

namespace mw::test::rendered_fenced_code_tests {
namespace {

using views::editor::rendered::code_block_written_back;
using views::editor::rendered::fence_language;
using views::editor::rendered::fenced_code_parts;
using views::editor::rendered::join_lines;
using views::editor::rendered::replace_lines;
using views::editor::rendered::split_lines;

// The quotes make trailing spaces and an empty text visible in failure messages, and line breaks
// are spelled out to keep each message on one line.
std::string fenced_shown(const std::u16string& text) {
  std::string out = "\"";
  for (const char ch : utf16::to_utf8(text)) {
    out += ch == '\n' ? std::string("\\n") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out + "\"";
}

TEST(RenderedFencedCodeTest, KeepsTheFenceLinesAsWrittenAroundTheEditedCode) {
  struct Case {
    const char* what;
    std::u16string block;
    std::u16string new_code;
    std::u16string expected;
  };
  // An empty code text can mean no line or one empty line, and the block decides which. An empty
  // closed block given `""` stays as it was, while emptying a block that held `x` leaves one empty
  // line. In CR LF blocks, `x\ny` counts as unchanged against `x\r\ny\r`, so the source is
  // returned with its CRs. When the code does change, it goes in as given and only the fences keep
  // theirs.
  const std::vector<Case> cases = {
      {"a four-backtick fence stays four backticks", u"````\nlet a = 1\n````", u"let a = 2", u"````\nlet a = 2\n````"},
      {"a line of three backticks typed inside a four-backtick block stays code", u"````md\nx\n````", u"x\n```\ny",
       u"````md\nx\n```\ny\n````"},
      {"a closing line with text after its backticks keeps it", u"```js\nold\n```js", u"new", u"```js\nnew\n```js"},
      {"a closing line with spaces and more backticks keeps them", u"```\nold\n  ````  ", u"new",
       u"```\nnew\n  ````  "},
      {"an unclosed block stays unclosed", u"```py\nprint(1)", u"print(2)", u"```py\nprint(2)"},
      {"an unclosed block of the opening line alone gains only the code", u"```", u"x", u"```\nx"},
      {"an unclosed block ending in an empty line is not taken as closed", u"```\n", u"a", u"```\na"},
      {"an empty closed block takes its first line between the fences", u"```\n```", u"x", u"```\nx\n```"},
      {"an empty closed block left empty is not given an empty line", u"```\n```", u"", u"```\n```"},
      {"indented fences keep their indentation", u"  ```rb\n  a\n  ```", u"  b", u"  ```rb\n  b\n  ```"},
      {"a language written with spaces keeps them", u"```  ruby  \nx\n```", u"y", u"```  ruby  \ny\n```"},
      {"emptying the code leaves one empty line", u"```\nx\n```", u"", u"```\n\n```"},
      {"the code as it was changes nothing", u"```c\na\nb\n```", u"a\nb", u"```c\na\nb\n```"},
      {"CR LF lines shown without their CRs change nothing", u"```\r\nx\r\ny\r\n```", u"x\ny", u"```\r\nx\r\ny\r\n```"},
      {"CR LF fences keep their CRs", u"```\r\nx\r\n```\r", u"z", u"```\r\nz\n```\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + fenced_shown(c.block));
    // Each expectation is the complete block, so a lost space or an added closing fence fails too.
    EXPECT_EQ(fenced_shown(code_block_written_back(c.block, c.new_code)), fenced_shown(c.expected));
  }
}

TEST(RenderedFencedCodeTest, ReadsTheFencesAsTheEngineDoes) {
  struct Case {
    std::u16string block;
    // No entries and one empty entry are different results: a lone opening fence has no code
    // lines, while the same fence followed by a line feed has one empty line.
    std::vector<std::u16string> code_lines;
    // Holds no value for an unclosed block; otherwise the closing line as written, including text
    // after its backticks.
    std::optional<std::u16string> closing;
  };
  const std::vector<Case> cases = {
      {u"```js\na\nb\n```", {u"a", u"b"}, u"```"},
      {u"```js\na\nb", {u"a", u"b"}, std::nullopt},
      {u"```", {}, std::nullopt},
      {u"```\n```", {}, u"```"},
      {u"```\n", {u""}, std::nullopt},
      {u"```\n\n", {u"", u""}, std::nullopt},
      {u"```\n\n```", {u""}, u"```"},
      {u"```\nx\n``` trailing", {u"x"}, u"``` trailing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fenced_shown(c.block));
    const auto parts = fenced_code_parts(c.block);
    EXPECT_EQ(parts.opening, split_lines(c.block).front());
    EXPECT_EQ(parts.code_lines, c.code_lines);
    EXPECT_EQ(parts.closing, c.closing);
    // None of these blocks has a line after its closing fence, so nothing may be left over.
    EXPECT_TRUE(parts.trailing.empty());
    // The code the engine gives the row is exactly the lines kept as code.
    const auto document = markdown::parse_document(c.block);
    ASSERT_FALSE(document.blocks.empty());
    // `get_if` gives null when the first block is of another kind, so the pointer is checked
    // before it is used.
    const auto* block = std::get_if<markdown::MarkdownCodeBlock>(&document.blocks.front());
    ASSERT_NE(block, nullptr);
    // Joining no lines and joining one empty line both give an empty text, so this check cannot
    // tell them apart; the comparison of `code_lines` above does.
    EXPECT_EQ(block->code, join_lines(parts.code_lines));
  }
}

TEST(RenderedFencedCodeTest, AnEditInANoteChangesExactlyTheEditedLines) {
  const std::u16string note = u"intro\n```js\na\nb\nc\n```\nafter";
  const auto document = markdown::parse_document(note);
  const markdown::MarkdownCodeBlock* block = nullptr;
  // The loop must bind by reference, because `block` keeps pointing into `document.blocks` until
  // the end of the test.
  for (const auto& node : document.blocks) {
    if (const auto* code = std::get_if<markdown::MarkdownCodeBlock>(&node)) block = code;
  }
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->start_line, 1U);
  ASSERT_EQ(block->end_line, 5U);
  const std::vector<std::u16string> before = split_lines(note);
  std::u16string source;
  // `end_line` is the closing fence itself, so the loop includes it. Line feeds go between lines
  // only, since one after the last line would add an empty line to the block.
  for (std::size_t line = block->start_line; line <= block->end_line; ++line) {
    if (line > block->start_line) source += u"\n";
    source += before[line];
  }

  // One code line edited: that line alone differs.
  const auto edited = replace_lines(note, 1, 5, code_block_written_back(source, u"a\nB\nc"));
  // An empty optional would mean that the replacement left the note as it was.
  ASSERT_TRUE(edited.has_value());
  const std::vector<std::u16string> after = split_lines(*edited);
  // Stops the test on a different line count, because the loop below uses one index for both
  // vectors.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t line = 0; line < before.size(); ++line) {
    SCOPED_TRACE(line);
    if (line == 3) {
      EXPECT_EQ(after[line], u"B");
    } else {
      EXPECT_EQ(after[line], before[line]);
    }
  }

  // A line added to the code: the note is one line longer, the fences and
  // the lines around the block as they were.
  const auto grown = replace_lines(note, 1, 5, code_block_written_back(source, u"a\nb\nc\nd"));
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(*grown, u"intro\n```js\na\nb\nc\nd\n```\nafter");

  // The code as it was: nothing to write.
  EXPECT_FALSE(replace_lines(note, 1, 5, code_block_written_back(source, block->code)).has_value());
}

TEST(RenderedFencedCodeTest, AnUnclosedBlockAtTheNotesEndStaysOpenAfterAnEdit) {
  const std::u16string note = u"# Title\n```sh\necho hi";
  const auto written = code_block_written_back(u"```sh\necho hi", u"echo hello");
  const auto edited = replace_lines(note, 1, 2, written);
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(*edited, u"# Title\n```sh\necho hello");
  // An added closing fence would make four lines out of three.
  EXPECT_EQ(split_lines(*edited).size(), split_lines(note).size());
}

TEST(RenderedFencedCodeTest, TheLanguageIsTheTextAfterTheWholeRunOfBackticks) {
  struct Case {
    std::u16string opening;
    std::u16string language;
  };
  // Skipping exactly three backticks would read the language of a four-backtick `js` fence as a
  // backtick followed by `js`. Spaces around the name and a final CR are not part of it.
  const std::vector<Case> cases = {
      {u"```", u""},           {u"```js", u"js"}, {u"````js", u"js"},     {u"``` ruby  ", u"ruby"},
      {u"  ```yaml", u"yaml"}, {u"`````", u""},   {u"```c++ \r", u"c++"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fenced_shown(c.opening));
    EXPECT_EQ(fence_language(c.opening), c.language);
  }
}

}  // namespace
}  // namespace mw::test::rendered_fenced_code_tests
