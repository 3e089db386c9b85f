/*
 * Tests parse_inline on a table of short texts, then on exact offsets, and last on rules that must
 * hold over the corpus and across threads. For the table, inline_annotated draws the spans into
 * the text, so a case compares two strings and a failure shows where a span moved. The drawing
 * needs sorted spans that do not overlap, which the corpus test checks separately. Offsets are
 * UTF-16 code units with the end left out, while the annotated strings are UTF-8.
 */
#include "core/markdown/inline_parser.hpp"

#include "core/text/utf16.hpp"
#include "tests/markdown/inline_corpus.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <unordered_set>
#include <vector>

namespace mw::markdown {
namespace {

std::string inline_kind_name(const InlineStyle& style) {
  switch (style.kind) {
    case InlineStyle::Kind::Code:
      return "code";
    case InlineStyle::Kind::Bold:
      return "bold";
    case InlineStyle::Kind::Italic:
      return "italic";
    case InlineStyle::Kind::BoldItalic:
      return "bold_italic";
    case InlineStyle::Kind::Strikethrough:
      return "strike";
    case InlineStyle::Kind::Link:
      return "link(" + utf16::to_utf8(style.url) + ")";
  }
  return "?";
}

// The text with each span drawn into it: "⟦style:" where its range begins,
// "‹" and "›" around its content and "⟧" where it ends, so one string says
// where every span lies and what it holds.
std::string inline_annotated(std::u16string_view text, const std::vector<MarkdownSpan>& spans) {
  std::string out;
  std::size_t at = 0;
  // Copies what lies between the last stop and the new one, then moves the stop. A stop before the
  // last one would make to - at wrap around and copy the rest of the text, so the stops must not
  // go back.
  const auto copy_to = [&](std::size_t to) {
    out += utf16::to_utf8(text.substr(at, to - at));
    at = to;
  };
  // For "a **b** c" the span is {2, 7} with content {4, 5}: the stops 2, 4, 5, 7 and 9 cut the
  // text into "a ", "**", "b", "**" and " c", and the signs go between them.
  for (const MarkdownSpan& span : spans) {
    copy_to(span.range.begin);
    out += "⟦" + inline_kind_name(span.style) + ":";
    copy_to(span.content_range.begin);
    out += "‹";
    copy_to(span.content_range.end);
    out += "›";
    copy_to(span.range.end);
    out += "⟧";
  }
  copy_to(text.size());
  return out;
}

struct InlineCase {
  std::u16string text;
  std::string spans;  // the annotated text; the text itself for no span
};

// GoogleTest finds this by argument-dependent lookup and prints the markdown in place of the
// struct's bytes; it must stay in the struct's namespace.
void PrintTo(const InlineCase& c, std::ostream* out) { *out << utf16::to_utf8(c.text); }

class InlineParserTable : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineParserTable, FindsTheSpansAUserWrote) {
  const InlineCase& c = GetParam();
  EXPECT_EQ(inline_annotated(c.text, parse_inline(c.text)), c.spans) << utf16::to_utf8(c.text);
}

// Each case runs as a test of its own, numbered from 0 in this order, so a case put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Markup, InlineParserTable,
    testing::Values(
        InlineCase{u"", ""}, InlineCase{u"nothing marked here", "nothing marked here"},
        InlineCase{u"a **b** c", "a ⟦bold:**‹b›**⟧ c"}, InlineCase{u"a __b__ c", "a ⟦bold:__‹b›__⟧ c"},
        InlineCase{u"a *b* c", "a ⟦italic:*‹b›*⟧ c"}, InlineCase{u"a `b` c", "a ⟦code:`‹b›`⟧ c"},
        InlineCase{u"a ~~b~~ c", "a ⟦strike:~~‹b›~~⟧ c"},
        // The triple marker wins over the bold one beginning inside it.
        InlineCase{u"***x***", "⟦bold_italic:***‹x›***⟧"}, InlineCase{u"___x___", "⟦bold_italic:___‹x›___⟧"},
        InlineCase{u"__init__", "⟦bold:__‹init›__⟧"}, InlineCase{u"snake_case_name", "snake⟦italic:_‹case›_⟧name"},
        InlineCase{u"a * b * c", "a ⟦italic:*‹ b ›*⟧ c"},
        // No content, or no marker at all.
        InlineCase{u"****", "****"}, InlineCase{u"``", "``"}, InlineCase{u"~~~~", "~~~~"}, InlineCase{u"~x~", "~x~"},
        // Emphasis never crosses a line.
        InlineCase{u"**a\nb**", "**a\nb**"}, InlineCase{u"`a\nb`", "`a\nb`"},
        // Whatever begins first wins; nothing nests.
        InlineCase{u"`**x**`", "⟦code:`‹**x**›`⟧"}, InlineCase{u"**a `b` c**", "⟦bold:**‹a `b` c›**⟧"},
        InlineCase{u"*a **b** c*", "*a ⟦bold:**‹b›**⟧ c*"}, InlineCase{u"**a *b* c**", "**a ⟦italic:*‹b›*⟧ c**"},
        InlineCase{u"**[t](x.org)**", "⟦bold:**‹[t](x.org)›**⟧"},
        InlineCase{u"[**b**](x.org)", "⟦link(x.org):[‹**b**›](x.org)⟧"},
        InlineCase{u"**a**~~b~~", "⟦bold:**‹a›**⟧⟦strike:~~‹b›~~⟧"},
        InlineCase{u"`a` and `b`", "⟦code:`‹a›`⟧ and ⟦code:`‹b›`⟧"},
        // A backslash keeps an opening marker literal, and stays.
        InlineCase{u"\\*not\\*", "\\*not\\*"}, InlineCase{u"\\**not**", "\\**not**"}, InlineCase{u"\\`not`", "\\`not`"},
        InlineCase{u"\\~~not~~", "\\~~not~~"}, InlineCase{u"\\_not_ \\__not__", "\\_not_ \\__not__"},
        // Only the opening marker is tested for a backslash.
        InlineCase{u"*yes\\*", "⟦italic:*‹yes\\›*⟧"},
        // ... but not a link's bracket.
        InlineCase{u"\\[a](x.org)", "\\⟦link(x.org):[‹a›](x.org)⟧"},
        // Links: the target must look like an address or a place.
        InlineCase{u"[a](b)", "[a](b)"}, InlineCase{u"[docs](/guide)", "⟦link(/guide):[‹docs›](/guide)⟧"},
        InlineCase{u"[top](#intro)", "⟦link(#intro):[‹top›](#intro)⟧"},
        InlineCase{u"[me](mailto:a@b)", "⟦link(mailto:a@b):[‹me›](mailto:a@b)⟧"},
        InlineCase{u"[n](notes.md)", "⟦link(notes.md):[‹n›](notes.md)⟧"}, InlineCase{u"[n]()", "[n]()"},
        InlineCase{u"[t](a.b/c_(d))", "⟦link(a.b/c_(d)):[‹t›](a.b/c_(d))⟧"},
        InlineCase{u"[t](a.b/(c (d) e))", "⟦link(a.b/(c (d) e)):[‹t›](a.b/(c (d) e))⟧"},
        InlineCase{u"[t](a.b c)", "[t](a.b c)"},
        InlineCase{u"[two\nlines](x.org)", "⟦link(x.org):[‹two\nlines›](x.org)⟧"},
        InlineCase{u"see [a](x.y) and **b**", "see ⟦link(x.y):[‹a›](x.y)⟧ and ⟦bold:**‹b›**⟧"},
        // Emoji and combining marks are characters like any other.
        InlineCase{u"\U0001F600 **\U0001F44D\U0001F3FD** \U0001F600",
                   "\U0001F600 ⟦bold:**‹\U0001F44D\U0001F3FD›**⟧ \U0001F600"},
        InlineCase{u"_\U0001F1E9\U0001F1EA_", "⟦italic:_‹\U0001F1E9\U0001F1EA›_⟧"},
        InlineCase{u"**e\u0301**", "⟦bold:**‹e\u0301›**⟧"}, InlineCase{u"`e\u0301`x", "⟦code:`‹e\u0301›`⟧x"},
        // A mark right after a marker belongs to it, and a span holding
        // nothing but that mark is none.
        InlineCase{u"**\u0301b**", "⟦bold:**\u0301‹b›**⟧"}, InlineCase{u"*\u0301*", "*\u0301*"}));

TEST(InlineParser, CountsOffsetsInUtf16CodeUnits) {
  // The emoji takes units 0 and 1 and the space unit 2, so the bold marker starts at 3; the second
  // emoji fills 10 and 11, between the backticks at 9 and 12.
  const std::u16string text = u"\U0001F600 **b** `\U0001F44D`";
  const std::vector<MarkdownSpan> spans = parse_inline(text);
  ASSERT_EQ(spans.size(), 2U);
  EXPECT_EQ(spans[0], (MarkdownSpan{{3, 8}, {5, 6}, InlineStyle{InlineStyle::Kind::Bold, {}}}));
  EXPECT_EQ(spans[1], (MarkdownSpan{{9, 13}, {10, 12}, InlineStyle{InlineStyle::Kind::Code, {}}}));
}

TEST(InlineParser, StylesAreEqualByKindAndTarget) {
  const InlineStyle a = InlineStyle::link(u"x.org");
  const InlineStyle b = InlineStyle::link(u"x.org");
  const InlineStyle c = InlineStyle::link(u"y.org");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(InlineStyle{InlineStyle::Kind::Bold}, InlineStyle{InlineStyle::Kind::Italic});
  // a and b are equal and share one place, which leaves 3 of the 4. That needs equal styles to
  // have equal hashes, as the last line checks.
  std::unordered_set<InlineStyle> set{a, b, c, InlineStyle{InlineStyle::Kind::Bold}};
  EXPECT_EQ(set.size(), 3U);
  EXPECT_EQ(std::hash<InlineStyle>{}(a), std::hash<InlineStyle>{}(b));
}

// What every consumer relies on, over a corpus.
TEST(InlineParser, SpansAreSortedApartAndHoldTheirMarkers) {
  for (const std::u16string& text : inline_corpus::texts()) {
    SCOPED_TRACE(inline_corpus::shown(text));
    const std::vector<MarkdownSpan> spans = parse_inline(text);
    // Holds the end of the span before. The next span may begin right there, as in "**a**~~b~~",
    // but not earlier.
    std::size_t previous_end = 0;
    for (const MarkdownSpan& span : spans) {
      ASSERT_GE(span.range.begin, previous_end) << "sorted, no overlap";
      ASSERT_LE(span.range.begin, span.content_range.begin);
      ASSERT_LT(span.content_range.begin, span.content_range.end) << "content never empty";
      ASSERT_LE(span.content_range.end, span.range.end);
      ASSERT_LE(span.range.end, text.size());
      previous_end = span.range.end;
      const std::u16string_view whole = std::u16string_view(text).substr(span.range.begin, span.range.length());
      // For "**b**" both sides are "**". A combining mark right after the marker would count as
      // part of the opening side and make the two differ; the corpus pieces set a mark only after
      // an "e".
      const std::u16string_view open = whole.substr(0, span.content_range.begin - span.range.begin);
      const std::u16string_view close = whole.substr(span.content_range.end - span.range.begin);
      if (span.style.kind == InlineStyle::Kind::Link) {
        EXPECT_EQ(open, u"[");
        // The address in the style must be the target exactly as written, so nothing may be
        // encoded or trimmed while parsing.
        EXPECT_EQ(std::u16string(close), u"](" + span.style.url + u")");
        // The marker and backslash rules below do not hold for a link, whose two sides differ and
        // whose bracket opens even after a backslash.
        continue;
      }
      EXPECT_TRUE(span.style.url.empty());
      EXPECT_EQ(open, close) << "the same marker on both sides";
      EXPECT_EQ(open.find_first_not_of(open.front()), std::u16string_view::npos);
      EXPECT_NE(std::u16string_view(u"*_~`").find(open.front()), std::u16string_view::npos);
      EXPECT_TRUE(span.range.begin == 0 || text[span.range.begin - 1] != u'\\') << "an escaped marker opens nothing";
    }
  }
}

TEST(InlineParser, GivesTheSameAnswerOnManyThreads) {
  const std::u16string text = u"a **b** `c` [d](e.f) ~~g~~ *h* ___i___";
  const std::vector<MarkdownSpan> expected = parse_inline(text);
  ASSERT_EQ(expected.size(), 6U);
  std::vector<std::thread> threads;
  // One char for each thread: the elements of a std::vector of bool share bytes, and threads
  // writing neighbouring ones would race.
  std::vector<char> same(8, 1);
  for (std::size_t t = 0; t < same.size(); ++t) {
    // t is copied because the loop goes on changing it; text, expected and same are shared by
    // reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) same[t] = same[t] && parse_inline(text) == expected;
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < same.size(); ++t) EXPECT_TRUE(same[t]) << "thread " << t;
}

}  // namespace
}  // namespace mw::markdown
