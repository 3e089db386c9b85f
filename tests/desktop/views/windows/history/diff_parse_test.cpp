// The lines of a diff text as the history window colours them: where the
// text is split, and what a line's first character makes of it.

#include "desktop/views/windows/history/diff_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mw::test::diff_parse_tests {

using views::history::DiffLine;
using views::history::DiffLineType;
using views::history::parse_diff_lines;

// One row of the table: the text handed to parse_diff_lines and the lines it must give back, in
// order. `name` goes only into the failure trace.
struct ParseCase {
  std::string_view name;
  std::string_view text;
  std::vector<DiffLine> lines;
};

// These three build expected lines. The content is given without its marker, so "+new" is written
// added("new"), while a line that has no marker keeps its whole text in same().
DiffLine added(std::string content) { return {DiffLineType::addition, std::move(content)}; }
DiffLine removed(std::string content) { return {DiffLineType::deletion, std::move(content)}; }
DiffLine same(std::string content) { return {DiffLineType::unchanged, std::move(content)}; }

// Lets a mismatch print as words, "addition" against "deletion", rather than as a bare enumerator
// value.
const char* type_name(DiffLineType type) {
  switch (type) {
    case DiffLineType::addition:
      return "addition";
    case DiffLineType::deletion:
      return "deletion";
    case DiffLineType::unchanged:
      return "unchanged";
  }
  return "?";
}

TEST(DiffParse, SplitsAtLineFeedsAndReadsEachLinesFirstCharacter) {
  // A line feed separates lines rather than ending them, so n feeds give n + 1 lines: "+a\n" has
  // one feed and yields "a" and then an empty unchanged line.
  const std::vector<ParseCase> cases{
      {"the empty text", "", {same("")}},
      {"one line of each kind", "+new\n-old\n kept", {added("new"), removed("old"), same("kept")}},
      {"a final line feed", "+a\n", {added("a"), same("")}},
      {"a bare minus", "-", {removed("")}},
      {"a bare plus", "+", {added("")}},
      {"two leading spaces", "  indented", {same(" indented")}},
      {"a carriage return before the feed", "+a\r\n b\r", {added("a\r"), same("b\r")}},
      {"a plus header", "+++ a", {added("++ a")}},
      {"a minus header", "--- a", {removed("-- a")}},
      {"a hunk header", "@@ -1 +1 @@", {same("@@ -1 +1 @@")}},
      {"a line without a marker", "plain", {same("plain")}},
      {"empty lines between", "+a\n\n-b", {added("a"), same(""), removed("b")}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::vector<DiffLine> lines = parse_diff_lines(c.text);
    // The loop below indexes both vectors with the same counter, so a differing count has to stop
    // the test before it starts.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t at = 0; at < lines.size(); ++at) {
      EXPECT_STREQ(type_name(lines[at].type), type_name(c.lines[at].type)) << "line " << at;
      EXPECT_EQ(lines[at].content, c.lines[at].content) << "line " << at;
    }
  }
}

}  // namespace mw::test::diff_parse_tests
