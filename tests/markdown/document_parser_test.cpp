/*
 * Feeds short Markdown texts to parse_document and compares the blocks that come back with blocks
 * written out by hand. Tables of cases go through expect_blocks; the checks of line splitting,
 * fenced lines and line ranges read the document's other fields or pass it to the line functions.
 * When a comparison fails, googletest can print a block through its PrintTo overload, which hands
 * it to Describe, so the report shows fields with line breaks and tabs escaped. The printing code
 * keeps no state and each test parses its own texts, so the tests can run in any order.
 */
#include "core/markdown/document_parser.hpp"

#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mw::markdown {

namespace document_parser_test_printing {

// Scans the UTF-8 bytes one by one, which is enough to find CR, tab and LF: in UTF-8 the bytes of
// a multi-byte character are all 0x80 or above, so none can be taken for one of the three.
// Escaping them makes a kept CR visible, so "Title\r" and "Title" differ in a report.
std::string q(std::u16string_view text) {
  std::string shown = "\"";
  for (const char c : utf16::to_utf8(text)) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

// A missing text prints as none without quotes, so it differs from an empty text, printed as "",
// and from the word itself, printed as "none" in quotes.
std::string q_optional(const std::optional<std::u16string>& text) {
  return text ? q(std::u16string_view(*text)) : "none";
}

std::string q_char(char16_t c) { return q(std::u16string_view(&c, 1)); }

// The opening bracket makes the size 1, so the first cell gets no comma. Each cell adds at least
// its two quotes, so even an empty first cell brings the comma before the next: an empty cell and
// a give ["", "a"].
std::string list(const std::vector<std::u16string>& cells) {
  std::string shown = "[";
  for (const auto& cell : cells) shown += (shown.size() > 1 ? ", " : "") + q(cell);
  return shown + "]";
}

const char* alignment_name(MarkdownTableAlignment alignment) {
  switch (alignment) {
    case MarkdownTableAlignment::none:
      return "none";
    case MarkdownTableAlignment::left:
      return "left";
    case MarkdownTableAlignment::center:
      return "center";
    case MarkdownTableAlignment::right:
      return "right";
  }
  // Reached only by a value that has no case above. Without a default label, compilers that check
  // switches over enums can point out a missing enumerator.
  return "?";
}

// One overload for each kind of block, chosen by the argument's type. A field left out here could
// make two unequal blocks print alike, so a new field belongs in its overload too.
struct Describe {
  std::string operator()(const MarkdownEmptyBlock& b) const { return "empty@" + std::to_string(b.line_index); }
  std::string operator()(const MarkdownHeadingBlock& b) const {
    return "heading@" + std::to_string(b.line_index) + " level " + std::to_string(b.level) + " text " + q(b.text) +
           " prefix " + q(b.prefix);
  }
  std::string operator()(const MarkdownCheckboxBlock& b) const {
    return "checkbox@" + std::to_string(b.line_index) + " depth " + std::to_string(b.depth) + " marker " +
           q_char(b.marker) + (b.checked ? " checked" : " unchecked") + " text " + q(b.text) + " prefix " + q(b.prefix);
  }
  std::string operator()(const MarkdownBulletBlock& b) const {
    return "bullet@" + std::to_string(b.line_index) + " depth " + std::to_string(b.depth) + " marker " +
           q_char(b.marker) + " text " + q(b.text) + " prefix " + q(b.prefix);
  }
  std::string operator()(const MarkdownNumberedBlock& b) const {
    return "numbered@" + std::to_string(b.line_index) + " depth " + std::to_string(b.depth) + " number " + q(b.number) +
           " text " + q(b.text) + " prefix " + q(b.prefix);
  }
  std::string operator()(const MarkdownBlockquoteBlock& b) const {
    return "blockquote@" + std::to_string(b.line_index) + " depth " + std::to_string(b.depth) + " text " + q(b.text) +
           " prefix " + q(b.prefix);
  }
  std::string operator()(const MarkdownCalloutBlock& b) const {
    return "callout@" + std::to_string(b.line_index) + " depth " + std::to_string(b.depth) + " kind " + q(b.kind) +
           " title " + q_optional(b.title) + " text " + q(b.text) + " prefix " + q(b.prefix);
  }
  // The line range includes the fences: a block of two fences around one line of code at the top
  // of the text prints as code@0-2.
  std::string operator()(const MarkdownCodeBlock& b) const {
    return "code@" + std::to_string(b.start_line) + "-" + std::to_string(b.end_line) + " language " + q(b.language) +
           " code " + q(b.code);
  }
  std::string operator()(const MarkdownCodeLineBlock& b) const {
    return "codeLine@" + std::to_string(b.line_index) + " " + q(b.text);
  }
  // Alignments are each followed by a space and rows are joined without a separator, so a small
  // table reads: alignments [none center ] rows [["1", "2"]].
  std::string operator()(const MarkdownTableBlock& b) const {
    std::string shown = "table@" + std::to_string(b.start_line) + "-" + std::to_string(b.end_line) + " headers " +
                        list(b.headers) + " alignments [";
    // The name is a plain C string, so it has to become a std::string before a space can be
    // appended with +.
    for (const auto alignment : b.alignments) shown += std::string(alignment_name(alignment)) + " ";
    shown += "] rows [";
    for (const auto& row : b.rows) shown += list(row);
    return shown + "] raw " + list(b.raw_lines);
  }
  std::string operator()(const MarkdownImageBlock& b) const {
    return "image@" + std::to_string(b.line_index) + " alt " + q(b.alt) + " url " + q(b.url) + " title " +
           q_optional(b.title) + " raw " + q(b.raw);
  }
  std::string operator()(const MarkdownFootnoteDefinitionBlock& b) const {
    return "footnote@" + std::to_string(b.line_index) + " label " + q(b.label) + " text " + q(b.text) + " prefix " +
           q(b.prefix);
  }
  std::string operator()(const MarkdownHorizontalRuleBlock& b) const {
    return "rule@" + std::to_string(b.line_index) + " " + q_char(b.marker);
  }
  std::string operator()(const MarkdownParagraphBlock& b) const {
    return "paragraph@" + std::to_string(b.line_index) + " " + q(b.text);
  }
};

}  // namespace document_parser_test_printing

// Each kind of block printed with its fields, for readable failures.
void PrintTo(const MarkdownEmptyBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
// googletest finds PrintTo through the namespace of the argument's type, which is why these
// overloads stand in mw::markdown and not beside Describe in the printing namespace.
void PrintTo(const MarkdownHeadingBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownCheckboxBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownBulletBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownNumberedBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownBlockquoteBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownCalloutBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownCodeBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownCodeLineBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownTableBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownImageBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownFootnoteDefinitionBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownHorizontalRuleBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}
void PrintTo(const MarkdownParagraphBlock& block, std::ostream* out) {
  *out << document_parser_test_printing::Describe{}(block);
}

namespace document_parser_test {

using Blocks = std::vector<MarkdownBlockNode>;

struct Case {
  std::u16string text;
  Blocks blocks;
};

// Compares the whole vector, so a missing, extra or misplaced block fails as well as a wrong
// field. The expectation is not fatal: later cases still run, and the trace, which lasts for one
// turn of the loop, names the text that failed.
void expect_blocks(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + document_parser_test_printing::q(c.text));
    EXPECT_EQ(parse_document(c.text).blocks, c.blocks);
  }
}

// Nothing is trimmed here, so the expected text has to be given as the parser leaves it, without
// the spaces around it.
MarkdownParagraphBlock paragraph(std::size_t line, std::u16string text) { return {line, std::move(text)}; }

// The order of the attempts matters. "- - -" and "* * *" would also pass for bullets, so rules
// come first, and "\t## Tab" is a heading although a tab in front otherwise makes a code line. A
// rule needs at least three of one marker, so "--" and "-*-" are paragraphs. A heading needs one
// to six number signs and then white space.
TEST(MarkdownDocumentParser, ClassifiesEachLineByTheFirstFormItTakes) {
  // Trimming differs by kind: a paragraph loses its outer spaces and a final CR, a heading keeps
  // trailing spaces, and a code line keeps its indentation. In the last case the accent joins the
  // space before it into one character, so no space is left to end the bullet marker.
  expect_blocks({
      {u"", {MarkdownEmptyBlock{0}}},
      {u"  \t ", {MarkdownEmptyBlock{0}}},
      {u"\r", {MarkdownEmptyBlock{0}}},
      {u"---", {MarkdownHorizontalRuleBlock{0, u'-'}}},
      {u"- - -", {MarkdownHorizontalRuleBlock{0, u'-'}}},
      {u"***", {MarkdownHorizontalRuleBlock{0, u'*'}}},
      {u"* * *", {MarkdownHorizontalRuleBlock{0, u'*'}}},
      {u"___", {MarkdownHorizontalRuleBlock{0, u'_'}}},
      {u"  -----  ", {MarkdownHorizontalRuleBlock{0, u'-'}}},
      {u"--", {paragraph(0, u"--")}},
      {u"-*-", {paragraph(0, u"-*-")}},
      {u"~~~", {paragraph(0, u"~~~")}},
      {u"#Title", {paragraph(0, u"#Title")}},
      {u"####### Seven", {paragraph(0, u"####### Seven")}},
      {u"# Title", {MarkdownHeadingBlock{0, 1, u"Title", u"# "}}},
      {u"   # Title", {MarkdownHeadingBlock{0, 1, u"Title", u"   # "}}},
      {u"\t## Tab", {MarkdownHeadingBlock{0, 2, u"Tab", u"\t## "}}},
      {u"###### Six  ", {MarkdownHeadingBlock{0, 6, u"Six  ", u"###### "}}},
      {u"    code", {MarkdownCodeLineBlock{0, u"    code"}}},
      {u"\tcode", {MarkdownCodeLineBlock{0, u"\tcode"}}},
      {u"   three spaces", {paragraph(0, u"three spaces")}},
      {u"  plain  ", {paragraph(0, u"plain")}},
      {u"text\r", {paragraph(0, u"text")}},
      {u"- \u0301x", {paragraph(0, u"- \u0301x")}},
  });
}

// Depth is the indentation in columns halved and rounded down: three spaces give 3 / 2 = 1, one
// space gives 0, and a lone tab gives 2, like four spaces. The prefix is rebuilt from the depth
// with two spaces a level, so three spaces become two, and boxes are written as "[ ]" or "[x]"
// even when typed as "[]" or "[X]".
TEST(MarkdownDocumentParser, ListItemsKeepTheirDepthAndANormalisedPrefix) {
  // List items are tried before code lines, so four spaces and a dash make a bullet. A dash
  // followed by a bracketed link is neither a checkbox nor a bullet. Numbers stay as text, which
  // keeps the zero of "01".
  expect_blocks({
      {u"- [ ]", {MarkdownCheckboxBlock{0, 0, u'-', false, u"", u"- [ ] "}}},
      {u"* [X] Done", {MarkdownCheckboxBlock{0, 0, u'*', true, u"Done", u"* [x] "}}},
      {u"+ []tight", {MarkdownCheckboxBlock{0, 0, u'+', false, u"tight", u"+ [ ] "}}},
      {u"   - [x] three", {MarkdownCheckboxBlock{0, 1, u'-', true, u"three", u"  - [x] "}}},
      {u"- [link](note)", {paragraph(0, u"- [link](note)")}},
      {u"- a", {MarkdownBulletBlock{0, 0, u'-', u"a", u"- "}}},
      {u" - a", {MarkdownBulletBlock{0, 0, u'-', u"a", u"- "}}},
      {u"  - a", {MarkdownBulletBlock{0, 1, u'-', u"a", u"  - "}}},
      {u"\t- a", {MarkdownBulletBlock{0, 2, u'-', u"a", u"    - "}}},
      {u"    - item", {MarkdownBulletBlock{0, 2, u'-', u"item", u"    - "}}},
      {u" \t* mixed", {MarkdownBulletBlock{0, 2, u'*', u"mixed", u"    * "}}},
      {u"+ plus", {MarkdownBulletBlock{0, 0, u'+', u"plus", u"+ "}}},
      {u"1. first", {MarkdownNumberedBlock{0, 0, u"1", u"first", u"1. "}}},
      {u"1. ", {MarkdownNumberedBlock{0, 0, u"1", u"", u"1. "}}},
      {u"01. x", {MarkdownNumberedBlock{0, 0, u"01", u"x", u"01. "}}},
      {u"  3. x", {MarkdownNumberedBlock{0, 1, u"3", u"x", u"  3. "}}},
      {u"1.first", {paragraph(0, u"1.first")}},
      {u"1.", {paragraph(0, u"1.")}},
  });
}

TEST(MarkdownDocumentParser, QuotesCountTheirMarkersAndCalloutsNameTheirKind) {
  expect_blocks({
      {u"> a", {MarkdownBlockquoteBlock{0, 1, u"a", u"> "}}},
      {u">> a", {MarkdownBlockquoteBlock{0, 2, u"a", u">> "}}},
      {u"> > a", {MarkdownBlockquoteBlock{0, 2, u"a", u"> > "}}},
      {u">  a", {MarkdownBlockquoteBlock{0, 1, u" a", u"> "}}},
      {u">", {MarkdownBlockquoteBlock{0, 1, u"", u">"}}},
      {u"  > indented", {MarkdownBlockquoteBlock{0, 1, u"indented", u"> "}}},
      {u"> # not a heading", {MarkdownBlockquoteBlock{0, 1, u"# not a heading", u"> "}}},
      {u"> [!warning] Be careful",
       {MarkdownCalloutBlock{0, 1, u"WARNING", u"Be careful", u"Be careful", u"> [!WARNING] "}}},
      {u"> [!note]", {MarkdownCalloutBlock{0, 1, u"NOTE", std::nullopt, u"", u"> [!NOTE] "}}},
      {u">> [!tip]  Two  ", {MarkdownCalloutBlock{0, 2, u"TIP", u"Two", u"Two", u"> > [!TIP] "}}},
      {u"> >  [!Info] x", {MarkdownCalloutBlock{0, 2, u"INFO", u"x", u"x", u"> > [!INFO] "}}},
      {u"> [!stra\u00DFe] s", {MarkdownCalloutBlock{0, 1, u"STRASSE", u"s", u"s", u"> [!STRASSE] "}}},
      {u"> [!] x", {MarkdownBlockquoteBlock{0, 1, u"[!] x", u"> "}}},
      {u"> [!note x", {MarkdownBlockquoteBlock{0, 1, u"[!note x", u"> "}}},
      {u"[!note] no quote", {paragraph(0, u"[!note] no quote")}},
  });
}

// Anything after an image's closing parenthesis, other than a CR, makes the line a paragraph, as
// does an empty address or one with a space. The raw text drops the indentation but keeps the CR.
// A footnote's prefix does the reverse with spaces: it keeps those in front and ends in exactly
// one after the colon, whether the line had three or none.
TEST(MarkdownDocumentParser, ImagesAndFootnotesAreWholeLines) {
  expect_blocks({
      {u"![alt](img.png)", {MarkdownImageBlock{0, u"alt", u"img.png", std::nullopt, u"![alt](img.png)"}}},
      {u"![A cat](cat.png \"The cat\")",
       {MarkdownImageBlock{0, u"A cat", u"cat.png", u"The cat", u"![A cat](cat.png \"The cat\")"}}},
      {u"  ![](x.png)", {MarkdownImageBlock{0, u"", u"x.png", std::nullopt, u"![](x.png)"}}},
      {u"![a](x.png)\r", {MarkdownImageBlock{0, u"a", u"x.png", std::nullopt, u"![a](x.png)\r"}}},
      {u"![a](has space.png)", {paragraph(0, u"![a](has space.png)")}},
      {u"![a](x.png) and text", {paragraph(0, u"![a](x.png) and text")}},
      {u"![a]()", {paragraph(0, u"![a]()")}},
      {u"[^1]: Note", {MarkdownFootnoteDefinitionBlock{0, u"1", u"Note", u"[^1]: "}}},
      {u"  [^a]:   spaced", {MarkdownFootnoteDefinitionBlock{0, u"a", u"spaced", u"  [^a]: "}}},
      {u"[^x]:", {MarkdownFootnoteDefinitionBlock{0, u"x", u"", u"[^x]: "}}},
      {u"[^]: x", {paragraph(0, u"[^]: x")}},
  });
}

// A closing fence may be indented and may carry text, which is dropped: "```python trailing" ends
// a block. The language is trimmed, the code is not. Code lines are joined with line feeds, so two
// blank lines between fences give a single "\n", and an unclosed fence ends at the last line.
// Tildes open nothing.
TEST(MarkdownDocumentParser, FencesTakeEveryLineUpToTheirClose) {
  expect_blocks({
      {u"```python\nx = 1\n# not a heading\n| a | b |\n|---|---|\n```",
       {MarkdownCodeBlock{0, 5, u"python", u"x = 1\n# not a heading\n| a | b |\n|---|---|"}}},
      // A longer fence: its whole run of backticks opens it, and only as
      // long a run closes it, so it can hold a line of three.
      {u"````\ncode\n````", {MarkdownCodeBlock{0, 2, u"", u"code"}}},
      {u"````md\n```js\nx\n```\n````\nafter",
       {MarkdownCodeBlock{0, 4, u"md", u"```js\nx\n```"}, paragraph(5, u"after")}},
      {u"````\n```\n", {MarkdownCodeBlock{0, 2, u"", u"```\n"}}},
      {u"```\na\n```python trailing\nafter", {MarkdownCodeBlock{0, 2, u"", u"a"}, paragraph(3, u"after")}},
      {u"  ```js  \n  code\n\t```", {MarkdownCodeBlock{0, 2, u"js", u"  code"}}},
      {u"text\n```\nunclosed\n# h", {paragraph(0, u"text"), MarkdownCodeBlock{1, 3, u"", u"unclosed\n# h"}}},
      {u"```", {MarkdownCodeBlock{0, 0, u"", u""}}},
      {u"```\n```", {MarkdownCodeBlock{0, 1, u"", u""}}},
      {u"```\n\n\n```", {MarkdownCodeBlock{0, 3, u"", u"\n"}}},
      {u"~~~\ncode\n~~~", {paragraph(0, u"~~~"), paragraph(1, u"code"), paragraph(2, u"~~~")}},
      {u"``not a fence", {paragraph(0, u"``not a fence")}},
  });

  const auto document = parse_document(u"a\n```\nb\n```\nc\n```\nd");
  EXPECT_EQ(document.fenced_code_lines, (std::set<std::size_t>{1, 2, 3, 5, 6}));
  EXPECT_FALSE(is_fenced_code_line(0, document));
  EXPECT_TRUE(is_fenced_code_line(3, document));
  EXPECT_TRUE(is_fenced_code_line(6, document)) << "an unclosed fence runs to the end";
  EXPECT_FALSE(is_fenced_code_line(7, document));
}

// A table takes a header row and, right below it, a delimiter row with as many cells; body rows
// follow while lines have pipes. The end line is inclusive, so a table without a body spans 0 to
// 1. Outer pipes are optional, spaces between dashes are allowed, and the raw lines keep the
// indentation and quotes that the cells lose. A code span closes only at a run of backticks as
// long as its opening one, so a single backtick inside a double pair does not end it.
TEST(MarkdownDocumentParser, PipeTablesSplitCellsOutsideEscapesAndCode) {
  using A = MarkdownTableAlignment;
  expect_blocks({
      {u"| a | b |\n|---|:---:|\n| 1 | 2 |",
       {MarkdownTableBlock{
           0, 2, {u"a", u"b"}, {A::none, A::center}, {{u"1", u"2"}}, {u"| a | b |", u"|---|:---:|", u"| 1 | 2 |"}}}},
      {u"| a | b | c | d | e |\n| --- | :--- | ---: | :---: | - - - |",
       {MarkdownTableBlock{0,
                           1,
                           {u"a", u"b", u"c", u"d", u"e"},
                           {A::none, A::left, A::right, A::center, A::none},
                           {},
                           {u"| a | b | c | d | e |", u"| --- | :--- | ---: | :---: | - - - |"}}}},
      {u"a | b\n--- | ---\n1 | 2",
       {MarkdownTableBlock{
           0, 2, {u"a", u"b"}, {A::none, A::none}, {{u"1", u"2"}}, {u"a | b", u"--- | ---", u"1 | 2"}}}},
      {u"  | one |\n  |-----|", {MarkdownTableBlock{0, 1, {u"one"}, {A::none}, {}, {u"  | one |", u"  |-----|"}}}},
      // An escaped pipe and a pipe in a code span stay in their cell; an
      // escaped backslash is one backslash, other escapes stay as written.
      {u"| a \\| b | c |\n|---|---|\n| x \\\\ y | `p | q` |\n| \\* | ``s ` | t`` |",
       {MarkdownTableBlock{0,
                           3,
                           {u"a | b", u"c"},
                           {A::none, A::none},
                           {{u"x \\ y", u"`p | q`"}, {u"\\*", u"``s ` | t``"}},
                           {u"| a \\| b | c |", u"|---|---|", u"| x \\\\ y | `p | q` |", u"| \\* | ``s ` | t`` |"}}}},
      {u"| end \\\n|---|", {MarkdownTableBlock{0, 1, {u"end \\"}, {A::none}, {}, {u"| end \\", u"|---|"}}}},
      // Rows written inside straight or typographic quotes.
      {u"\u201C| a | b |\u201D\n\u2018|---|---|\u2019\n\"| 1 | 2 |\"",
       {MarkdownTableBlock{0,
                           2,
                           {u"a", u"b"},
                           {A::none, A::none},
                           {{u"1", u"2"}},
                           {u"\u201C| a | b |\u201D", u"\u2018|---|---|\u2019", u"\"| 1 | 2 |\""}}}},
      // Ragged rows keep their own cells; a blank line ends the table.
      {u"| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |\n|  |\n\nafter",
       {MarkdownTableBlock{0,
                           4,
                           {u"a", u"b"},
                           {A::none, A::none},
                           {{u"1"}, {u"1", u"2", u"3"}, {u""}},
                           {u"| a | b |", u"|---|---|", u"| 1 |", u"| 1 | 2 | 3 |", u"|  |"}},
        MarkdownEmptyBlock{5}, paragraph(6, u"after")}},
      // A line without pipes ends it.
      {u"| a |\n|---|\n| 1 |\nplain\n| 2 |",
       {MarkdownTableBlock{0, 2, {u"a"}, {A::none}, {{u"1"}}, {u"| a |", u"|---|", u"| 1 |"}}, paragraph(3, u"plain"),
        paragraph(4, u"| 2 |")}},
      // A table is looked for before the line itself is read.
      {u"# a | b\n--- | ---",
       {MarkdownTableBlock{0, 1, {u"# a", u"b"}, {A::none, A::none}, {}, {u"# a | b", u"--- | ---"}}}},
  });
}

// Each delimiter cell needs three dashes, and colons do not count towards them, so ":--" and ":-:"
// fail. Too few or too many cells fail as well. Both lines are then read on their own, which is
// why "---" below plain text is a rule and does not turn that text into a heading. An escaped pipe
// separates nothing, so it cannot make a header row.
TEST(MarkdownDocumentParser, TableCandidatesThatFailAreOrdinaryLines) {
  expect_blocks({
      {u"| a | b |\n| -- | -- |", {paragraph(0, u"| a | b |"), paragraph(1, u"| -- | -- |")}},
      {u"| a | b |\n| :-: | --- |", {paragraph(0, u"| a | b |"), paragraph(1, u"| :-: | --- |")}},
      {u"| a | b |\n| :-- | --- |", {paragraph(0, u"| a | b |"), paragraph(1, u"| :-- | --- |")}},
      {u"| a | b |\n|---|", {paragraph(0, u"| a | b |"), paragraph(1, u"|---|")}},
      {u"| a |\n|---|---|", {paragraph(0, u"| a |"), paragraph(1, u"|---|---|")}},
      {u"| a | b |\n| --x | --- |", {paragraph(0, u"| a | b |"), paragraph(1, u"| --x | --- |")}},
      {u"| a | b |", {paragraph(0, u"| a | b |")}},
      {u"plain\n---", {paragraph(0, u"plain"), MarkdownHorizontalRuleBlock{1, u'-'}}},
      {u"a \\| b\n---", {paragraph(0, u"a \\| b"), MarkdownHorizontalRuleBlock{1, u'-'}}},
  });
}

TEST(MarkdownDocumentParser, LinesEndAtLineFeedsOnly) {
  // An empty text still has one line, starting at 0, and so one empty block.
  const auto empty = parse_document(u"");
  EXPECT_EQ(empty.lines, std::vector<std::u16string>{u""});
  EXPECT_EQ(empty.line_starts_utf16, std::vector<std::size_t>{0});
  EXPECT_EQ(empty.blocks, Blocks{MarkdownEmptyBlock{0}});
  EXPECT_TRUE(empty.fenced_code_lines.empty());

  const auto crlf = parse_document(u"# Title\r\n- item\r\n\r\nplain\r");
  EXPECT_EQ(crlf.lines, (std::vector<std::u16string>{u"# Title\r", u"- item\r", u"\r", u"plain\r"}));
  // The CR and LF both count: "# Title" is 7 units, so the next line starts at 9; "- item" adds 6
  // + 2 to give 17, and the blank line adds 2 to give 19.
  EXPECT_EQ(crlf.line_starts_utf16, (std::vector<std::size_t>{0, 9, 17, 19}));
  // Only the paragraph sheds its CR here; the heading and the bullet carry it in their text.
  EXPECT_EQ(crlf.blocks,
            (Blocks{MarkdownHeadingBlock{0, 1, u"Title\r", u"# "}, MarkdownBulletBlock{1, 0, u'-', u"item\r", u"- "},
                    MarkdownEmptyBlock{2}, paragraph(3, u"plain")}));

  // The CR stays in the fence lines, and in the language too.
  EXPECT_EQ(parse_document(u"```sh\r\necho\r\n```\r").blocks, (Blocks{MarkdownCodeBlock{0, 2, u"sh\r", u"echo\r"}}));

  const auto two = parse_document(u"a\r\nb");
  EXPECT_EQ(two.lines, (std::vector<std::u16string>{u"a\r", u"b"}));
  EXPECT_EQ(two.line_starts_utf16, (std::vector<std::size_t>{0, 3}));

  const auto emoji = parse_document(u"\U0001F600\nx");
  EXPECT_EQ(emoji.line_starts_utf16, (std::vector<std::size_t>{0, 3})) << "the emoji is two code units";

  // A final line feed opens one more line, which is empty.
  const auto trailing = parse_document(u"a\n");
  EXPECT_EQ(trailing.blocks, (Blocks{paragraph(0, u"a"), MarkdownEmptyBlock{1}}));
}

TEST(MarkdownDocumentParser, LineRangesAreUtf16AndZeroPastTheEnd) {
  const auto document = parse_document(u"\U0001F600 a\r\n\nlast");
  EXPECT_EQ(line_start_utf16(0, document), 0U);
  EXPECT_EQ(line_start_utf16(1, document), 6U);
  EXPECT_EQ(line_start_utf16(2, document), 7U);
  EXPECT_EQ(line_start_utf16(3, document), 0U);
  EXPECT_EQ(line_range_utf16(0, document), (TextRange{0, 5})) << "the CR is part of its line";
  EXPECT_EQ(line_range_utf16(1, document), (TextRange{6, 6}));
  EXPECT_EQ(line_range_utf16(2, document), (TextRange{7, 11}));
  EXPECT_EQ(line_range_utf16(3, document), (TextRange{0, 0}));
  // Adding 1 to the largest index wraps to 0, so a bounds check that looks at the following line
  // first would let it through.
  EXPECT_EQ(line_range_utf16(static_cast<std::size_t>(-1), document), (TextRange{0, 0}));
}

}  // namespace document_parser_test
}  // namespace mw::markdown
