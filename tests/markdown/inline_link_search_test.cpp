// The inline links of long lines: the same spans a plain left-to-right
// search of the link pattern finds, found without trying every "[" of a long
// run of unclosed brackets to the end of the line.

#include "core/markdown/icu_regex.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mw::markdown {
namespace {

// The links as a plain search of the pattern reports them, kept where the
// target looks like an address or a place. Lines here hold no emphasis
// marker, so these are all the spans the parser may give.
std::vector<MarkdownSpan> links_by_plain_search(std::u16string_view text) {
  static const IcuRegex pattern(uR"re(\[([^\]]+)\]\(([^()\s]*(?:\([^()]*(?:\([^()]*\)[^()]*)*\)[^()\s]*)*)\))re");
  std::vector<MarkdownSpan> spans;
  for (const RegexMatch& match : pattern.find_all(text)) {
    const TextRange label = *match.group(1);
    const TextRange target = *match.group(2);
    std::u16string url(text.substr(target.begin, target.length()));
    if (url.empty()) continue;
    if (url.find(u'.') == std::u16string::npos && !url.starts_with(u"/") && !url.starts_with(u"#") &&
        !url.starts_with(u"mailto:"))
      continue;
    spans.push_back({match.whole, label, InlineStyle::link(std::move(url))});
  }
  return spans;
}

std::string shown(std::u16string_view text) {
  std::string out = utf16::to_utf8(text.substr(0, 80));
  if (text.size() > 80) out += "... (" + std::to_string(text.size()) + " code units)";
  return out;
}

std::u16string repeated(std::u16string_view piece, std::size_t times) {
  std::u16string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(InlineLinkSearch, FindsWhatThePlainSearchFindsOnMixedBrackets) {
  static const std::u16string_view pieces[] = {u"[",   u"]",  u"(",        u")",   u"](", u"a",
                                               u"x.org", u" ", u"\n",      u"/g",  u"((", u"))",
                                               u"[t](x.y)", u"[]", u"](#top)", u"(b c)"};
  std::mt19937 random(199);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    ASSERT_EQ(parse_inline(text), links_by_plain_search(text)) << shown(text);
  }
}

struct LongLine {
  const char* name;
  std::function<std::u16string(std::size_t)> make;  // the line for a run of n
  // The spans on 64 Ki, as (begin, end, label begin, label end, url).
  std::vector<MarkdownSpan> (*at_64k)(std::size_t n);
};

const std::vector<LongLine>& long_lines() {
  static const std::vector<LongLine> lines{
      {"unclosed brackets", [](std::size_t n) { return repeated(u"[", n); },
       [](std::size_t) { return std::vector<MarkdownSpan>{}; }},
      {"unclosed brackets, then a closed one with no target",
       [](std::size_t n) { return repeated(u"[", n) + u"a](b"; },
       [](std::size_t) { return std::vector<MarkdownSpan>{}; }},
      {"unclosed brackets, then a link",
       [](std::size_t n) { return repeated(u"[", n) + u" [t](x.org)"; },
       [](std::size_t n) {
         return std::vector<MarkdownSpan>{{{0, n + 11}, {1, n + 3}, InlineStyle::link(u"x.org")}};
       }},
      {"a link, then unclosed brackets",
       [](std::size_t n) { return u"[t](x.org) " + repeated(u"[", n); },
       [](std::size_t) { return std::vector<MarkdownSpan>{{{0, 10}, {1, 2}, InlineStyle::link(u"x.org")}}; }},
      {"brackets closed with no target, then a link",
       [](std::size_t n) { return repeated(u"[a]", n / 3) + u"(x.org)"; },
       [](std::size_t n) {
         const std::size_t last = (n / 3 - 1) * 3;
         return std::vector<MarkdownSpan>{{{last, last + 10}, {last + 1, last + 2}, InlineStyle::link(u"x.org")}};
       }},
      {"empty brackets", [](std::size_t n) { return repeated(u"[]", n / 2); },
       [](std::size_t) { return std::vector<MarkdownSpan>{}; }},
      {"unclosed targets", [](std::size_t n) { return repeated(u"[a](b.c", n / 7); },
       [](std::size_t) { return std::vector<MarkdownSpan>{}; }},
  };
  return lines;
}

TEST(InlineLinkSearch, LongLinesGiveThePlainSearchsSpans) {
  for (const LongLine& line : long_lines()) {
    SCOPED_TRACE(line.name);
    // Short enough for the plain search to answer quickly.
    const std::u16string small = line.make(2048);
    EXPECT_EQ(parse_inline(small), links_by_plain_search(small));
    EXPECT_EQ(parse_inline(line.make(65536)), line.at_64k(65536));
  }
}

TEST(InlineLinkSearch, AMegabyteOfUnclosedBracketsHasNoSpan) {
  EXPECT_TRUE(parse_inline(repeated(u"[", 1 << 20)).empty());
  EXPECT_TRUE(parse_inline(repeated(u"[a", 1 << 19)).empty());
}

}  // namespace
}  // namespace mw::markdown
