/*
 * Checks the line recognisers mostly through tables: each row holds an input line and the exact
 * value expected back, and a loop compares the two with ==. Rows that match sit next to near
 * misses, such as a marker without its space, so a rule that grows looser or tighter fails on a
 * named row. The PrintTo overloads come first because GoogleTest finds them through the namespace
 * of the printed type and uses them when a comparison fails. The later tests go the other way,
 * from a kind to its markup and from one line to the next, and end with the character and trimming
 * helpers.
 */
#include "core/markdown/line_patterns.hpp"

#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mw::markdown::patterns {

// Readable failures: a kind as "numbered(01)", a line as kind + content.
void PrintTo(const BlockType& type, std::ostream* out) {
  // The visitor has one overload per kind and no catch-all. std::visit has to be able to call it
  // for each alternative, so a kind added to the variant stops this from compiling until it is
  // described here.
  struct Describe {
    std::string operator()(const BlockType::Heading& heading) const {
      return "heading(" + std::to_string(heading.level) + ")";
    }
    std::string operator()(const BlockType::Numbered& numbered) const {
      return "numbered(" + utf16::to_utf8(numbered.number) + ")";
    }
    std::string operator()(const BlockType::Checkbox& checkbox) const {
      return checkbox.checked ? "checkbox(checked)" : "checkbox(unchecked)";
    }
    std::string operator()(const BlockType::Bullet&) const { return "bullet"; }
    std::string operator()(const BlockType::Blockquote&) const { return "blockquote"; }
    std::string operator()(const BlockType::Paragraph&) const { return "paragraph"; }
  };
  *out << std::visit(Describe{}, type.kind);
}

// The quotes make stray spaces visible: "- [ ]  two spaces" prints as checkbox(unchecked) " two
// spaces".
void PrintTo(const TypedLine& line, std::ostream* out) {
  PrintTo(line.type, out);
  *out << " \"" << utf16::to_utf8(line.content) << '"';
}

// Both halves are quoted so that a space on the wrong side of the split shows up: "- " + "item"
// differs visibly from "-" + " item".
void PrintTo(const PrefixedLine& line, std::ostream* out) {
  *out << '"' << utf16::to_utf8(line.prefix) << "\" + \"" << utf16::to_utf8(line.content) << '"';
}

namespace line_patterns_test {

BlockType heading(int level) { return {BlockType::Heading{level}}; }
BlockType numbered(std::u16string number) { return {BlockType::Numbered{std::move(number)}}; }
BlockType checkbox(bool checked) { return {BlockType::Checkbox{checked}}; }
// Kinds without a payload can be shared constants. The tables copy them while a test runs, when
// static initialisation is already done.
const BlockType bullet{BlockType::Bullet{}};
const BlockType blockquote{BlockType::Blockquote{}};
const BlockType paragraph{BlockType::Paragraph{}};

std::string shown(std::u16string_view text) { return "line \"" + utf16::to_utf8(text) + "\""; }

// A line that fits no marker is a paragraph and keeps its whole text, so there is always a result.
// "#Title" stays "#Title", while "# Title" loses its marker. A box is also a bullet by its first
// two characters, so the box has to win: "- [ ] task" is a checkbox, not a bullet with "[ ] task".
TEST(MarkdownLinePatterns, EveryLineHasAKindAndAContent) {
  struct Case {
    std::u16string line;
    TypedLine expected;
  };
  // Numbers are not limited to ASCII digits: the Arabic-Indic, one-half and two-unit bold digits
  // are kept as written. Only one space after a box belongs to the marker, so a second one stays
  // in the content.
  const std::vector<Case> cases = {
      {u"# Title", {heading(1), u"Title"}},
      {u"###### Six  ", {heading(6), u"Six  "}},
      {u"# ", {heading(1), u""}},
      {u"####### Seven", {paragraph, u"####### Seven"}},
      {u"#Title", {paragraph, u"#Title"}},
      {u"#", {paragraph, u"#"}},
      {u"- [ ] task", {checkbox(false), u"task"}},
      {u"* [x] done", {checkbox(true), u"done"}},
      {u"+ [X] Done", {checkbox(true), u"Done"}},
      {u"- []", {checkbox(false), u""}},
      {u"- [ ]", {checkbox(false), u""}},
      {u"- [ ]  two spaces", {checkbox(false), u" two spaces"}},
      {u"- [link](x)", {paragraph, u"- [link](x)"}},
      {u"- [y] not a box", {paragraph, u"- [y] not a box"}},
      {u"- item", {bullet, u"item"}},
      {u"* item", {bullet, u"item"}},
      {u"+ item", {bullet, u"item"}},
      {u"- ", {bullet, u""}},
      {u"-item", {paragraph, u"-item"}},
      {u"1. a", {numbered(u"1"), u"a"}},
      {u"12. ", {numbered(u"12"), u""}},
      {u"01. x", {numbered(u"01"), u"x"}},
      {u"\u0661\u0662. Arabic-Indic", {numbered(u"\u0661\u0662"), u"Arabic-Indic"}},
      {u"\u00BD. half", {numbered(u"\u00BD"), u"half"}},
      {u"\U0001D7CF. bold one", {numbered(u"\U0001D7CF"), u"bold one"}},
      {u"1.a", {paragraph, u"1.a"}},
      {u"1.", {paragraph, u"1."}},
      {u"a. b", {paragraph, u"a. b"}},
      {u". b", {paragraph, u". b"}},
      {u"1.2. x", {paragraph, u"1.2. x"}},
      {u"> quote", {blockquote, u"quote"}},
      {u">", {blockquote, u""}},
      {u">quote", {paragraph, u">quote"}},
      {u"  - a", {paragraph, u"  - a"}},
      {u"\t# Title", {paragraph, u"\t# Title"}},
      {u"plain text", {paragraph, u"plain text"}},
      {u"", {paragraph, u""}},
      // A space that carries a combining mark is not the marker's space.
      {u"- \u0301x", {paragraph, u"- \u0301x"}},
      {u"# \u0301x", {paragraph, u"# \u0301x"}},
  };
  for (const Case& c : cases) {
    // The trace lasts for one turn of the loop and names its row. EXPECT rather than ASSERT lets
    // the remaining rows run after a failure.
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(detect_block_type(c.line), c.expected);
  }
}

TEST(MarkdownLinePatterns, RecognisersReportWhatWasWritten) {
  // The marker comes back as typed, "* " here, whereas extract_prefix_and_content turns it into "-
  // ".
  EXPECT_EQ(parse_bullet(u"* a"), (BulletLine{u"* ", u"a"})) << "the marker keeps its space";
  EXPECT_EQ(parse_bullet(u"+ "), (BulletLine{u"+ ", u""}));
  EXPECT_EQ(parse_bullet(u"- [link](x)"), std::nullopt);
  EXPECT_EQ(parse_bullet(u"-a"), std::nullopt);
  EXPECT_EQ(parse_checkbox(u"* [x]  a"), (CheckboxLine{true, u" a"})) << "one space after the box is dropped";
  EXPECT_EQ(parse_checkbox(u"- [y] a"), std::nullopt);
  // The number is text, not an integer, so the leading zeros survive.
  EXPECT_EQ(parse_numbered(u"007. x"), (NumberedLine{u"007", u"x"}));
  EXPECT_EQ(parse_numbered(u"1. "), (NumberedLine{u"1", u""}));
  EXPECT_EQ(parse_numbered(u"1.\u0301 x"), std::nullopt) << "a dot with a mark is another character";
  EXPECT_EQ(parse_heading(u"## Two"), (HeadingLine{2, u"Two"}));
  EXPECT_EQ(parse_heading(u"####### Seven"), std::nullopt);
  EXPECT_EQ(parse_blockquote(u"> q"), std::optional<std::u16string>(u"q"));
  // A bare ">" is a match with empty content, which must stay distinct from nullopt, the answer
  // for no quote at all.
  EXPECT_EQ(parse_blockquote(u">"), std::optional<std::u16string>(u""));
  EXPECT_EQ(parse_blockquote(u">q"), std::nullopt);
}

// This check is stricter than detect_block_type and answers nullopt where that one says paragraph.
// "- [ ]" and ">" are blocks there but not here, because the space that completes the marker is
// missing; "- [ ] " and "> " pass with empty content.
TEST(MarkdownLinePatterns, BlockSyntaxNeedsCompleteMarkup) {
  struct Case {
    std::u16string line;
    std::optional<TypedLine> expected;
  };
  const std::vector<Case> cases = {
      {u"- [ ]", std::nullopt},
      {u"- [ ] ", TypedLine{checkbox(false), u""}},
      {u"- [ ] task", TypedLine{checkbox(false), u"task"}},
      {u"* [x] done", TypedLine{checkbox(true), u"done"}},
      {u"+ [X] done", TypedLine{checkbox(true), u"done"}},
      {u"- [] x", std::nullopt},
      {u"- [link](x)", std::nullopt},
      {u"# ", TypedLine{heading(1), u""}},
      {u"### Three", TypedLine{heading(3), u"Three"}},
      {u"#x", std::nullopt},
      {u"- a", TypedLine{bullet, u"a"}},
      {u"+ ", TypedLine{bullet, u""}},
      {u"> ", TypedLine{blockquote, u""}},
      {u">", std::nullopt},
      {u"3. x", TypedLine{numbered(u"3"), u"x"}},
      {u"plain", std::nullopt},
      {u"  - indented", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(detect_block_syntax(c.line), c.expected);
  }
}

// Extraction rewrites the marker to one form, so "+ [X] done" gives "- [x] " and "done", but a
// number keeps its zeros. A line without a marker gets an empty prefix. Stripping returns the
// content alone and first skips indentation, even before plain text.
TEST(MarkdownLinePatterns, PrefixesAreCanonicalAndStrippingDropsIndentation) {
  struct Extracted {
    std::u16string line;
    PrefixedLine expected;
  };
  const std::vector<Extracted> extracted = {
      {u"* item", {u"- ", u"item"}}, {u"+ [X] done", {u"- [x] ", u"done"}},
      {u"- []", {u"- [ ] ", u""}},   {u"### T", {u"### ", u"T"}},
      {u"01. x", {u"01. ", u"x"}},   {u">", {u"> ", u""}},
      {u"plain", {u"", u"plain"}},   {u"- [link](x)", {u"", u"- [link](x)"}},
  };
  for (const Extracted& c : extracted) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(extract_prefix_and_content(c.line), c.expected);
  }

  struct Stripped {
    std::u16string line;
    std::u16string content;
  };
  const std::vector<Stripped> stripped = {
      {u"  - item", u"item"}, {u"### Title", u"Title"}, {u"> quote", u"quote"},
      {u"   text", u"text"},  {u"\t- [x] t", u"t"},     {u"plain", u"plain"},
  };
  for (const Stripped& c : stripped) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(strip_block_prefix(c.line), c.content);
  }
}

TEST(MarkdownLinePatterns, KindsGiveTheirMarkup) {
  struct Case {
    BlockType type;
    std::u16string prefix;
  };
  const std::vector<Case> cases = {
      {heading(2), u"## "},
      {numbered(u"01"), u"01. "},
      {checkbox(true), u"- [x] "},
      {checkbox(false), u"- [ ] "},
      {bullet, u"- "},
      {blockquote, u"> "},
      {paragraph, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type.prefix(), c.prefix) << ::testing::PrintToString(c.type);
  // Levels below one give no markup. There is no clamp at the top either, so level 7 yields a
  // prefix that parse_heading refuses to read back.
  EXPECT_EQ(heading_prefix(0), u"");
  EXPECT_EQ(heading_prefix(-1), u"");
  EXPECT_EQ(heading_prefix(3), u"### ");
  EXPECT_EQ(heading_prefix(7), u"####### ") << "no upper limit";
  EXPECT_NE(numbered(u"1"), numbered(u"01")) << "the number as written is the payload";
  EXPECT_NE(heading(1), heading(2));
}

// An empty result means the new line gets no marker. That happens when the text is blank, counting
// tabs and the ideographic space as blank, and after headings and plain text. Bullets keep their
// own sign, but a box becomes an unchecked "- [ ] " whatever it was.
TEST(MarkdownLinePatterns, EnterContinuesListsAndQuotes) {
  struct Case {
    std::u16string prefix;
    std::u16string text;
    std::u16string next;
  };
  // Numbers are read as signed values and written back plain: "007. " gives "8. " without the
  // zeros, and "-3. " gives "-2. ".
  const std::vector<Case> cases = {
      {u"- ", u"", u""},
      {u"- ", u"   ", u""},
      {u"- ", u"\t\u3000", u""},
      {u"- ", u"a", u"- "},
      {u"* ", u"a", u"* "},
      {u"+ ", u"a", u"+ "},
      {u"* [x] ", u"done", u"- [ ] "},
      {u"- [ ] ", u"open", u"- [ ] "},
      {u"- [ ] ", u" ", u""},
      {u"1. ", u"a", u"2. "},
      {u"9. ", u"a", u"10. "},
      {u"007. ", u"a", u"8. "},
      {u"-3. ", u"a", u"-2. "},
      {u"9223372036854775806. ", u"a", u"9223372036854775807. "},
      // The largest 64-bit number has no successor: the list ends.
      {u"9223372036854775807. ", u"a", u""},
      {u"99999999999999999999. ", u"a", u""},
      {u"a. ", u"x", u""},
      {u"> ", u"q", u"> "},
      {u"> ", u"", u""},
      {u"## ", u"Title", u""},
      {u"", u"text", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("prefix \"" + utf16::to_utf8(c.prefix) + "\", text \"" + utf16::to_utf8(c.text) + "\"");
    EXPECT_EQ(continuation_prefix(c.prefix, c.text), c.next);
  }
}

// Comparing code units alone would be wrong here: "- " followed by U+0301 begins with the same two
// units, but the mark joins the space into one character, so the prefix would end inside it.
TEST(MarkdownLinePatterns, CharactersAreWholeGraphemeClusters) {
  EXPECT_TRUE(starts_with(u"- x", u"- "));
  EXPECT_FALSE(starts_with(u"- \u0301x", u"- ")) << "the space carries the mark";
  EXPECT_TRUE(starts_with(u"- ", u"- "));
  EXPECT_FALSE(starts_with(u"-", u"- "));
  EXPECT_TRUE(ends_with(u"a |", u"|"));
  EXPECT_FALSE(ends_with(u"a |\u20D2", u"|"));
  EXPECT_FALSE(ends_with(u"|\u0338", u"|"));

  struct Step {
    std::u16string text;
    // An index in code units, not a count of characters: the thumb and its skin tone take two
    // units each, so one character ends at 4.
    std::size_t end;
  };
  const std::vector<Step> steps = {
      {u"e\u0301x", 2},              // a combining mark
      {u"\U0001F600x", 2},           // a surrogate pair
      {u"\r\nx", 2},                 // CR LF is one character
      {u"\U0001F44D\U0001F3FD", 4},  // an emoji and its skin tone
      {u"ab", 1},
  };
  for (const Step& step : steps) EXPECT_EQ(next_character(step.text, 0), step.end) << shown(step.text);
  EXPECT_FALSE(is_character_boundary(u"\U0001F600", 1)) << "inside a surrogate pair";

  // The three trims differ in reach. The first takes any white space off both ends and leaves the
  // inner space, the second stops at a line end, and the third touches only the front, so "x "
  // keeps its last space.
  EXPECT_EQ(trim_white_space(u"\u00A0 a b\t\r\u2028"), u"a b");
  EXPECT_EQ(trim_horizontal_space(u"\t\u3000a\r "), u"a\r") << "a CR ends a line, it is not horizontal space";
  EXPECT_EQ(trim_leading_spaces_and_tabs(u" \t x "), u"x ");
  EXPECT_EQ(trim_leading_spaces_and_tabs(u"\u00A0x"), u"\u00A0x") << "only spaces and tabs";
}

}  // namespace line_patterns_test
}  // namespace mw::markdown::patterns
