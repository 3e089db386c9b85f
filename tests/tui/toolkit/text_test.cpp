#include "tui/toolkit/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/support/snapshot.hpp"

namespace mw::tui {
namespace {

using Rows = std::vector<std::string>;

TEST(Text, WidthsCountColumnsAsDrawn) {
  EXPECT_EQ(Span("漢a\u0301\t").width(), 4u);   // wide, a with its mark, a tab as one blank
  EXPECT_EQ(Span("a\nb\r").width(), 2u);        // line ends are dropped
  EXPECT_EQ(Span("\x1b[2J").width(), 4u);       // the escape shows as one U+FFFD
  EXPECT_EQ((Line{Span("ab"), Span("🦀")}).width(), 4u);
  EXPECT_EQ((Text{Line("abc"), Line("漢字漢")}).width(), 6u);
}

TEST(Text, RawSplitsLines) {
  const Text t = Text::raw("one\r\ntwo\n\nthree");
  ASSERT_EQ(t.height(), 4u);
  EXPECT_EQ(t.lines[0], Line("one"));
  EXPECT_EQ(t.lines[2], Line(""));
  EXPECT_EQ(Text::raw("").height(), 1u);
}

TEST(Text, ALineWiderThanItsRowShowsItsStart) {
  for (const Alignment a : {Alignment::Left, Alignment::Center, Alignment::Right}) {
    Buffer b = Buffer::empty({0, 0, 5, 1});
    Line("abcdefg").aligned(a).render(b, 0, 0, 5, Alignment::Left);
    EXPECT_EQ(testing::characters(b), Rows{"abcde"});
  }
  Buffer b = Buffer::empty({0, 0, 6, 1});
  Line("ab").render(b, 1, 0, 4, Alignment::Right);  // the fallback when the line has none
  EXPECT_EQ(testing::characters(b), Rows{"   ab "});
}

}  // namespace
}  // namespace mw::tui
