/*
 * Checks the conversions between UTF-8 and UTF-16, and two helpers that work on wide text: one
 * finds where lines start, the other how much two texts share at their ends. Positions count
 * UTF-16 units, so length_of has to agree with the size of what from_utf8 returns, for ill-formed
 * input too.
 */
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::utf16 {
namespace {

TEST(Utf16, RoundTripsEveryPlaneWithSurrogatePairs) {
  const std::string text = "a\u00e9\u4e2d\U0001F600\U0001F44D\U0001F3FD e\u0301";
  const std::u16string wide = from_utf8(text);
  EXPECT_EQ(wide, u"a\u00e9\u4e2d\U0001F600\U0001F44D\U0001F3FD e\u0301");
  EXPECT_EQ(wide.size(), length_of(text));
  EXPECT_EQ(to_utf8(wide), text);
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
  } const cases[] = {
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a cut sequence is one replacement", "a\xE4\xB8z", u"a\uFFFDz"},
      {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"a surrogate encoded in UTF-8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(from_utf8(c.utf8), c.wide);
    EXPECT_EQ(length_of(c.utf8), c.wide.size());
  }
  EXPECT_EQ(to_utf8(std::u16string{u'a', char16_t{0xD800}, u'b'}),
            "a\uFFFD"
            "b")
      << "an unpaired high surrogate";
  EXPECT_EQ(to_utf8(std::u16string{char16_t{0xDC00}}), "\uFFFD") << "an unpaired low surrogate";
  EXPECT_EQ(to_utf8(std::u16string{char16_t{0xD83D}}), "\uFFFD") << "a high surrogate at the end";
}

TEST(Utf16, LinesStartAfterEveryLineFeedOnly) {
  // The second line feed is at unit 4, so 5, the size of the text, starts an empty last line.
  EXPECT_EQ(line_starts(u"a\r\nb\n"), (std::vector<std::size_t>{0, 3, 5}));
  EXPECT_EQ(line_starts(u""), (std::vector<std::size_t>{0}));
  EXPECT_EQ(line_starts(u"a\rb"), (std::vector<std::size_t>{0})) << "a CR alone ends no line";
  EXPECT_EQ(line_starts(u"\n\n"), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(Utf16, SharedEndsNeverOverlapInTheShorterText) {
  const struct {
    std::u16string_view before, after;
    std::size_t prefix, suffix;
  } cases[] = {
      {u"", u"", 0, 0},
      {u"same", u"same", 4, 0},
      {u"", u"typed", 0, 0},
      {u"a line", u"a long line", 3, 3},
      {u"aa", u"aaa", 2, 0},
      {u"aaa", u"aa", 2, 0},
      {u"abcxdef", u"abcdef", 3, 3},
      {u"start", u"Start", 0, 4},
  };
  for (const auto& c : cases) {
    // The prefix is measured first and the suffix gets only what is left: "aa" against "aaa" gives
    // 2 and 0, not 2 and 2.
    const SharedEnds ends = shared_ends(c.before, c.after);
    EXPECT_EQ(ends.prefix, c.prefix) << to_utf8(c.before) << " -> " << to_utf8(c.after);
    EXPECT_EQ(ends.suffix, c.suffix) << to_utf8(c.before) << " -> " << to_utf8(c.after);
  }
}

}  // namespace
}  // namespace mw::utf16
