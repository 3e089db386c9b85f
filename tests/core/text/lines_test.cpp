/*
 * Checks how text is cut into lines at Unicode line breaks and how its first lines are put
 * together again with plain line feeds. Both tests walk a table of cases and name the failing one
 * through SCOPED_TRACE.
 */
#include "core/text/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mw::lines {
namespace {

// Copies the views into strings of their own for the comparison. The views point into the text
// that was split, so that text must still be alive here.
std::vector<std::string> strings(const std::vector<std::string_view>& pieces) { return {pieces.begin(), pieces.end()}; }

TEST(Lines, EveryUnicodeLineBreakBreaksAndCarriageReturnLineFeedIsOne) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> pieces;
  };
  // One break more gives one piece more, so empty text is one empty piece. Literals are split
  // before "b" because it is a hex digit and would be read into the escape.
  const std::vector<Case> cases = {
      {"empty", "", {""}},
      {"no break", "one line", {"one line"}},
      {"line feed", "a\nb", {"a", "b"}},
      {"vertical tab", "a\vb", {"a", "b"}},
      {"form feed", "a\fb", {"a", "b"}},
      {"carriage return", "a\rb", {"a", "b"}},
      {"carriage return line feed", "a\r\nb\r\nc", {"a", "b", "c"}},
      {"line feed carriage return is two", "a\n\rb", {"a", "", "b"}},
      {"next line",
       "a\xC2\x85"
       "b",
       {"a", "b"}},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       {"a", "b"}},
      {"paragraph separator",
       "a\xE2\x80\xA9"
       "b",
       {"a", "b"}},
      {"trailing break", "a\n", {"a", ""}},
      {"trailing carriage return line feed", "a\r\n", {"a", ""}},
      {"blank lines kept", "a\n\n\nb", {"a", "", "", "b"}},
      // Neighbours of the breaks' bytes that are no breaks.
      {"other characters", "\xC2\xA0\xE2\x80\xA7\xE2\x82\xAC\xC3\xA9", {"\xC2\xA0\xE2\x80\xA7\xE2\x82\xAC\xC3\xA9"}},
      {"a lone next-line byte",
       "a\x85"
       "b",
       {"a\x85"
        "b"}},
      {"a truncated separator", "a\xE2\x80", {"a\xE2\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strings(split(c.text)), c.pieces);
  }
}

TEST(Lines, TheFirstLinesAreJoinedWithLineFeeds) {
  std::string hundred_twenty;
  // Ends with a break, so the text has 121 pieces, the last one empty.
  for (int i = 1; i <= 120; ++i) hundred_twenty += "line " + std::to_string(i) + "\n";
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));

  struct Case {
    std::string name;
    std::string text;
    std::size_t count;
    std::string kept;
  };
  // "a\nb\n" has the pieces "a", "b" and "". Asking for 3 keeps the final line feed, asking for 2
  // drops it.
  const std::vector<Case> cases = {
      {"fewer lines than asked", "a\r\nb\rc", 50, "a\nb\nc"},
      {"cut after the count", hundred_twenty, 50, fifty},
      {"a trailing break is an empty last line", "a\nb\n", 3, "a\nb\n"},
      {"the count reached at the trailing break", "a\nb\n", 2, "a\nb"},
      {"none asked", "a\nb", 0, ""},
      {"empty text", "", 50, ""},
      {"Unicode breaks made line feeds",
       "a\xE2\x80\xA8"
       "b\xC2\x85"
       "c",
       50, "a\nb\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_lines(c.text, c.count), c.kept);
  }
}

}  // namespace
}  // namespace mw::lines
