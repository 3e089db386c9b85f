#include "tui/toolkit/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::tui {
namespace {

using Rows = std::vector<std::string>;

TEST(WordWrap, BreaksAtBlanks) {
  const struct {
    const char* text;
    std::size_t width;
    bool trim;
    Rows expected;
  } cases[] = {
      {"the quick brown fox", 10, true, {"the quick", "brown fox"}},
      {"the quick brown fox", 10, false, {"the quick", " brown fox"}},
      {"a  b  c", 3, true, {"a", "b", "c"}},
      {"a  b  c", 3, false, {"a", "  b", "  c"}},
      {"  indented text", 10, true, {"  indented", "text"}},  // the line's own indentation stays
      {"abcdefghij", 4, true, {"abcd", "efgh", "ij"}},       // a long word is broken at the width
      {"ab cdefghij", 4, true, {"ab", "cdef", "ghij"}},
      {"exactly", 7, true, {"exactly"}},
      {"", 5, true, {""}},
      {"one\n\ntwo", 5, true, {"one", "", "two"}},
      {"trailing   ", 10, true, {"trailing  "}},  // blanks that fit stay
      {"漢字漢字", 5, true, {"漢字", "漢字"}},       // wide symbols never split
      {"a\u00A0b c", 3, true, {"a\u00A0b", "c"}},   // a no-break space joins words
      {"x", 0, true, {}},
      // Long runs, which the wrapper hands over row by row.
      {"a         b", 4, false, {"a", "    ", "    ", " b"}},
      {"a         b", 4, true, {"a", "b"}},
      {"ab         ", 4, false, {"ab  "}},
      {"xy abcdefghijklmn", 4, true, {"xy", "abcd", "efgh", "ijkl", "mn"}},
      {"xy abcdefghijklmn", 4, false, {"xy", " abc", "defg", "hijk", "lmn"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_wrap(c.text, c.width, c.trim), c.expected) << c.text << " in " << c.width << (c.trim ? " trim" : "");
  }
}

TEST(WordWrap, RowsKeepTheirSpansStyles) {
  const Style red = fg(Color::named(NamedColor::Red));
  Line line{Span("one two ", red), Span("three")};
  line.aligned(Alignment::Right);
  const std::vector<Line> rows = wrap_line(line, 7, true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].spans, (std::vector<Span>{Span("one two", red)}));
  EXPECT_EQ(rows[1].spans, (std::vector<Span>{Span("three")}));
  EXPECT_EQ(rows[1].alignment, Alignment::Right);
}

}  // namespace
}  // namespace mw::tui
