/*
 * Checks the functions that treat a note as lines separated by line feeds: splitting and joining,
 * replacing lines by index, and turning a place in a line into a UTF-16 offset. Line indexes start
 * at 0, and a CR counts as part of its line's text. The replacing functions return an empty
 * optional both for a range they refuse and for a replacement that changes nothing. The functions
 * that look up an offset by line index give -1 when the line does not exist.
 */
#include "desktop/views/editor/rendered/rendered_lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf16.hpp"

namespace mw::test::rendered_lines_tests {
namespace {

using views::editor::rendered::cursor_offset_in_content;
using views::editor::rendered::join_lines;
using views::editor::rendered::last_line_target;
using views::editor::rendered::LastLineTarget;
using views::editor::rendered::line_start_utf16;
using views::editor::rendered::replace_line;
using views::editor::rendered::replace_lines;
using views::editor::rendered::split_lines;

// An absent text prints as none without quotes, so it cannot be mistaken for a text, which is
// always quoted.
std::string lines_shown(const std::optional<std::u16string>& text) {
  if (!text) return "none";
  std::string out = "\"";
  for (const char ch : utf16::to_utf8(*text)) {
    out += ch == '\n' ? std::string("\\n") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out + "\"";
}

TEST(RenderedLinesTest, SplitsAtEveryLineFeedKeepingCarriageReturnsInTheirLines) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  // A text with n line feeds has n + 1 lines. Even the empty text has one line, and a final line
  // feed adds an empty last line.
  const std::vector<Case> cases = {
      {u"", {u""}},
      {u"a", {u"a"}},
      {u"a\n", {u"a", u""}},
      {u"\n\n", {u"", u"", u""}},
      {u"a\r\nb\r\n", {u"a\r", u"b\r", u""}},
      {u"😀\n- x", {u"😀", u"- x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(lines_shown(c.text));
    EXPECT_EQ(split_lines(c.text), c.lines);
    // Joining must restore the text exactly, which works because the CRs stay in their lines.
    EXPECT_EQ(join_lines(c.lines), c.text);
  }
  // No lines and one empty line join to the same empty text, but splitting that text gives the one
  // empty line.
  EXPECT_EQ(join_lines({}), u"");
}

TEST(RenderedLinesTest, ReplacesOneLineOnlyWhenItExists) {
  struct Case {
    const char* what;
    std::u16string content;
    // Signed, so that a negative index can be passed and refused.
    std::int64_t index;
    std::u16string line;
    std::optional<std::u16string> expected;
  };
  // Three lines have indexes 0 to 2, so index 3 is refused and nothing is appended. The new text
  // may hold line feeds of its own and so become several lines.
  const std::vector<Case> cases = {
      {"two lines in place of the middle one", u"a\nb\nc", 1, u"x\ny", u"a\nx\ny\nc"},
      {"index at the end", u"a\nb\nc", 3, u"x", std::nullopt},
      {"negative index", u"a\nb\nc", -1, u"x", std::nullopt},
      {"the empty text is one line", u"", 0, u"x", u"x"},
      {"a trailing line feed gives an empty last line", u"a\n", 1, u"b", u"a\nb"},
      {"the other lines keep their CR", u"a\r\nb\r\nc", 1, u"x\r", u"a\r\nx\r\nc"},
      {"the first line", u"a\nb", 0, u"", u"\nb"},
      {"the same line again changes nothing", u"a\nb", 1, u"b", std::nullopt},
      {"surrogate pairs before the line", u"😀\n😀\nz", 2, u"y", u"😀\n😀\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines_shown(replace_line(c.content, c.index, c.line)), lines_shown(c.expected));
  }
}

TEST(RenderedLinesTest, ReplacesARangeOfLinesCutToTheLastLine) {
  struct Case {
    const char* what;
    std::u16string content;
    std::int64_t start;
    // The end line is part of the range: 1 to 2 in a four-line text replaces two lines.
    std::int64_t end;
    std::u16string text;
    std::optional<std::u16string> expected;
  };
  const std::vector<Case> cases = {
      {"an end past the last line is cut to it", u"a\nb\nc", 2, 5, u"x", u"a\nb\nx"},
      {"a start at the end changes nothing", u"a\nb\nc", 3, 3, u"x", std::nullopt},
      {"a start far past the end", u"a\nb\nc", 9, 12, u"x", std::nullopt},
      {"a negative start", u"a\nb\nc", -1, 1, u"x", std::nullopt},
      {"an end before the start", u"a\nb\nc", 2, 1, u"x", std::nullopt},
      {"two lines become one", u"a\nb\nc\nd", 1, 2, u"x", u"a\nx\nd"},
      {"two lines become three", u"a\nb\nc", 0, 1, u"p\nq\nr", u"p\nq\nr\nc"},
      {"lines become one empty line", u"a\nb\nc", 1, 2, u"", u"a\n"},
      {"one line", u"a\nb\nc", 1, 1, u"y", u"a\ny\nc"},
      {"the same lines again", u"a\nb\nc", 1, 2, u"b\nc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines_shown(replace_lines(c.content, c.start, c.end, c.text)), lines_shown(c.expected));
  }
}

TEST(RenderedLinesTest, FindsWhereALineStartsInUtf16) {
  EXPECT_EQ(line_start_utf16(u"ab\ncd\n- x", 0), 0);
  EXPECT_EQ(line_start_utf16(u"ab\ncd\n- x", 2), 6);
  // The emoji takes two units and the line feed one.
  EXPECT_EQ(line_start_utf16(u"😀\nx", 1), 3);
  EXPECT_EQ(line_start_utf16(u"a\n", 1), 2);
  EXPECT_EQ(line_start_utf16(u"a\n", 2), -1);
  EXPECT_EQ(line_start_utf16(u"a", -1), -1);
}

TEST(RenderedLinesTest, CaretOfASelectionReportIsItsPlaceInTheNote) {
  struct Case {
    const char* what;
    std::u16string content;
    std::int64_t line;
    // Counted in UTF-16 units of the text as displayed, without the line's prefix or its markers.
    std::int64_t displayed;
    std::int64_t expected;
  };
  // The result adds the line's start, its hidden prefix and the place in its raw text. For `- xy`
  // on the third line that is 6 + 2 + 1 = 9. In `**b** c`, starting at 2, displayed place 1 is
  // just after the `b`, so 2 + 2 + 1 = 5. Place 2 is after the space and has passed all four
  // asterisks, so 2 + 6 = 8.
  const std::vector<Case> cases = {
      {"after the first character of a bullet on the third line", u"ab\ncd\n- xy", 2, 1, 9},
      {"emoji count two units each", u"😀😀\n- 😀x", 1, 2, 9},
      {"a heading's prefix is skipped", u"# Title", 0, 2, 4},
      {"an indented bullet's indentation too", u"  - item", 0, 1, 5},
      {"the end of a bold word lies before its closing marker", u"a\n**b** c", 1, 1, 5},
      {"text after a bold word lies past both markers", u"a\n**b** c", 1, 2, 8},
      {"the start of a line", u"a\nbc", 1, 0, 2},
      {"a line that does not exist", u"a\nb", 2, 0, -1},
      {"a negative line", u"a\nb", -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cursor_offset_in_content(c.content, c.line, c.displayed), c.expected);
  }
}

TEST(RenderedLinesTest, TapBelowTheRowsTargetsTheEndOfTheLastLineInUtf16) {
  struct Case {
    const char* what;
    std::u16string content;
    LastLineTarget expected;
  };
  // Each target is a line index and an offset within that line, not within the note. Two emoji are
  // four units, and an offset of 2 would put the caret between them. Unlike the selection report
  // above, the raw line counts here: `- x**b**` gives 8.
  const std::vector<Case> cases = {
      {"emoji: the caret at the end, not in the middle", u"ab\n😀😀", {1, 4}},
      {"the empty text", u"", {0, 0}},
      {"a trailing line feed", u"a\n", {1, 0}},
      {"the whole line, prefix and markers included", u"a\n- x**b**", {1, 8}},
      {"a combining mark counts", u"e\u0301", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(last_line_target(c.content), c.expected);
  }
}

}  // namespace
}  // namespace mw::test::rendered_lines_tests
