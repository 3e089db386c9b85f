/*
 * Checks how Markdown text is cut into styled runs, mostly by comparing tables of expected runs
 * written as strings. highlight_described turns runs into those strings, so text, font, colours
 * and decorations are compared in one step. A second table does the same for the offsets of the
 * pipes in a table row. The plain tests then check rules that hold for runs in general: they
 * touch, they cover the note, neighbours differ in style, and a line's runs agree with the note's.
 * The last tests hand over a document and a length separately, which need not match.
 */
#include "core/markdown/highlighter.hpp"

#include "core/markdown/document_parser.hpp"
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/markdown/style_role_names.hpp"

namespace mw::markdown {
namespace {

// Each run as "text|font|colour", then "|on:background", "|strike" and
// "|underline" where it has them. A dimmed run reads "|base|textTertiary".
std::vector<std::string> highlight_described(std::u16string_view text, const std::vector<HighlightRun>& runs) {
  // The ranges must count code units from the start of `text`. Runs of a whole note go with the
  // note, and runs from runs_in_line go with that line's own text. With the wrong pairing, substr
  // would cut out other characters or throw.
  std::vector<std::string> out;
  for (const HighlightRun& run : runs) {
    std::string line = utf16::to_utf8(text.substr(run.range.begin, run.range.length()));
    line += "|" + role_names::font_role_name(run.style.font) + "|" + role_names::color_role_name(run.style.foreground);
    // A missing background adds nothing, so an expected string without "|on:" also asserts that
    // the run has none. Strike and underline work the same way: "b|bold|mdBold" does not match a
    // run that is also struck.
    if (run.style.background != MarkdownColorRole::None)
      line += "|on:" + role_names::color_role_name(run.style.background);
    if (run.style.strikethrough) line += "|strike";
    if (run.style.underline) line += "|underline";
    out.push_back(line);
  }
  return out;
}

// Keeps only the runs of the result; their offsets already count from the start of this same text,
// so the two can be passed on together.
std::vector<std::string> highlight_described(std::u16string_view text) {
  return highlight_described(text, highlight_markdown(text).runs);
}

// A note and the runs expected for it, in order. An empty list asserts that there are no runs at
// all, not one run of no length.
struct HighlightCase {
  std::u16string markdown;
  std::vector<std::string> runs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. Without it a failing case would be shown as raw bytes instead of its Markdown.
void PrintTo(const HighlightCase& c, std::ostream* out) { *out << utf16::to_utf8(c.markdown); }

class HighlightTable : public testing::TestWithParam<HighlightCase> {};

// The whole list is compared, including each run's text. A dropped character, a run split in two
// or a changed order therefore fails just as a wrong colour does.
TEST_P(HighlightTable, StylesTheMarkupAndKeepsEveryCharacter) {
  const HighlightCase& c = GetParam();
  EXPECT_EQ(highlight_described(c.markdown), c.runs);
}

// The dimmed look of markup characters.
const std::string kHighlightDim = "|base|textTertiary";
// Like the constant before it, this begins with the bar that follows a run's text, so it is simply
// appended: "```" + kHighlightFence reads "```|base|textTertiary|on:mdCodeBackground". Fence lines
// share the background of code but keep the base font and the dimmed colour.
const std::string kHighlightFence = "|base|textTertiary|on:mdCodeBackground";
// Serves for lines of block code and for the inside of inline code spans, so the tables expect
// both to look alike.
const std::string kHighlightCode = "|code|mdCode|on:mdCodeBackground";

// The marks include the space after the last "#", so the title's run starts at its first letter.
// With no title, as in "# ", the marks are the only run and no empty one follows.
INSTANTIATE_TEST_SUITE_P(
    Headings, HighlightTable,
    testing::Values(HighlightCase{u"", {}}, HighlightCase{u"no markup here", {"no markup here|base|text"}},
                    HighlightCase{u"# Title", {"# " + kHighlightDim, "Title|bold|mdHeading"}},
                    HighlightCase{u"###### Title", {"###### " + kHighlightDim, "Title|bold|mdHeading"}},
                    HighlightCase{u"# ", {"# " + kHighlightDim}},
                    // The indentation is part of the dimmed marks.
                    HighlightCase{u"   # Title", {"   # " + kHighlightDim, "Title|bold|mdHeading"}},
                    // Inline markup wins over the heading's face.
                    HighlightCase{u"# A **b**",
                                  {"# " + kHighlightDim, "A |bold|mdHeading", "**" + kHighlightDim, "b|bold|mdBold",
                                   "**" + kHighlightDim}}));

// The coloured length comes from the normalised prefix but is counted from the line's first unit.
// "- [] x" is normalised to "- [ ] ", which is 6 units, so all 6 units of the line are coloured,
// the "x" among them. For "  > quote" the prefix "> " has 2 units, and these land on the two
// spaces of indentation.
INSTANTIATE_TEST_SUITE_P(Prefixes, HighlightTable,
                         testing::Values(HighlightCase{u"- [x] done", {"- [x] |base|mdCheckboxDone", "done|base|text"}},
                                         HighlightCase{u"- [ ] todo", {"- [ ] |base|mdCheckboxTodo", "todo|base|text"}},
                                         HighlightCase{u"1. one", {"1. |base|mdListMarker", "one|base|text"}},
                                         HighlightCase{u"- one", {"- |base|mdListMarker", "one|base|text"}},
                                         // The coloured length is the normalised prefix's ("    - ", 6 units),
                                         // so a tab-indented item colours part of its text.
                                         HighlightCase{u"\t- item", {"\t- ite|base|mdListMarker", "m|base|text"}},
                                         HighlightCase{u"- [] x", {"- [] x|base|mdCheckboxTodo"}},
                                         HighlightCase{u">[!note] x", {">[!note] x|base|mdBlockquote"}},
                                         HighlightCase{u"> quote", {"> |base|mdBlockquote", "quote|base|text"}},
                                         HighlightCase{u"> [!WARNING] Title",
                                                       {"> [!WARNING] |base|mdBlockquote", "Title|base|text"}},
                                         // A quote's prefix leaves its indentation out, yet starts at the line.
                                         HighlightCase{u"  > quote", {"  |base|mdBlockquote", "> quote|base|text"}},
                                         HighlightCase{u"[^1]: text", {"[^1]: |base|mdLink", "text|base|text"}},
                                         HighlightCase{u"---", {"---|base|mdBlockquote"}},
                                         // The marker reads as an italic's opening asterisk.
                                         HighlightCase{u"* item *b*",
                                                       {"*" + kHighlightDim, " item |italic|mdItalic",
                                                        "*" + kHighlightDim, "b*|base|text"}}));

// Each line feed stays plain text, so code is expected as one run per line and never as one run
// for the block. Markup inside code, such as "**1**" or "# not a heading", gets no style of its
// own. The indentation of a closing fence is dimmed with it, and that of indented code is part of
// the code run.
INSTANTIATE_TEST_SUITE_P(
    Code, HighlightTable,
    testing::Values(HighlightCase{u"```\nlet a = **1**\n```",
                                  {"```" + kHighlightFence, "\n|base|text", "let a = **1**" + kHighlightCode,
                                   "\n|base|text", "```" + kHighlightFence}},
                    HighlightCase{u"```python\n*a*\n  ```",
                                  {"```python" + kHighlightFence, "\n|base|text", "*a*" + kHighlightCode,
                                   "\n|base|text", "  ```" + kHighlightFence}},
                    // Never closed: code to the end of the note.
                    HighlightCase{u"x\n```\n# not a heading\n*b*",
                                  {"x\n|base|text", "```" + kHighlightFence, "\n|base|text",
                                   "# not a heading" + kHighlightCode, "\n|base|text", "*b*" + kHighlightCode}},
                    HighlightCase{u"    let `x` = 1", {"    let `x` = 1" + kHighlightCode}},
                    // A longer fence holds a line of three backticks as code.
                    HighlightCase{u"````md\n```\n````",
                                  {"````md" + kHighlightFence, "\n|base|text", "```" + kHighlightCode, "\n|base|text",
                                   "````" + kHighlightFence}}));

// Header cells are bold together with the spaces around their text, while body cells stay in the
// base font. The delimiter row is a single dimmed run, because its pipes and dashes share one
// style and neighbours merge. Inline markup still applies inside a body cell, which splits " **2**
// " into five runs.
INSTANTIATE_TEST_SUITE_P(
    Tables, HighlightTable,
    testing::Values(HighlightCase{u"| a | b |\n|---|---|\n| 1 | **2** |",
                                  {"|" + kHighlightDim, " a |bold|text", "|" + kHighlightDim, " b |bold|text",
                                   "|" + kHighlightDim, "\n|base|text", "|---|---|" + kHighlightDim, "\n|base|text",
                                   "|" + kHighlightDim, " 1 |base|text", "|" + kHighlightDim, " |base|text",
                                   "**" + kHighlightDim, "2|bold|mdBold", "**" + kHighlightDim, " |base|text",
                                   "|" + kHighlightDim}},
                    // Only the pipes that part cells are dimmed.
                    HighlightCase{u"| h |\n|---|\n| `a|b` | c \\| d |",
                                  {"|" + kHighlightDim, " h |bold|text", "|" + kHighlightDim, "\n|base|text",
                                   "|---|" + kHighlightDim, "\n|base|text", "|" + kHighlightDim, " |base|text",
                                   "`" + kHighlightDim, "a|b" + kHighlightCode, "`" + kHighlightDim, " |base|text",
                                   "|" + kHighlightDim, " c \\| d |base|text", "|" + kHighlightDim}}));

// In the first case the target is a coloured run of its own between dimmed brackets. In the second
// the link's style also applies: the alt text gains an underline, and "](pic.png)" becomes one
// dimmed run because the target loses its colour.
INSTANTIATE_TEST_SUITE_P(Images, HighlightTable,
                         testing::Values(HighlightCase{u"![alt](pic)",
                                                       {"![" + kHighlightDim, "alt|base|mdLink", "](" + kHighlightDim,
                                                        "pic|base|mdLink", ")" + kHighlightDim}},
                                         // A target with a full stop also reads as a link inside the image.
                                         HighlightCase{u"![alt](pic.png)",
                                                       {"![" + kHighlightDim, "alt|base|mdLink|underline",
                                                        "](pic.png)" + kHighlightDim}}));

// Three asterisks give one run with a combined font but the colour of bold. An escaped asterisk
// opens nothing, so "\*x*" stays a single plain run with its backslash.
INSTANTIATE_TEST_SUITE_P(
    Inline, HighlightTable,
    testing::Values(
        HighlightCase{u"a ~~b~~ [c](d.md) `e`",
                      {"a |base|text", "~~" + kHighlightDim, "b|base|textSecondary|strike", "~~" + kHighlightDim,
                       " |base|text", "[" + kHighlightDim, "c|base|mdLink|underline", "](d.md)" + kHighlightDim,
                       " |base|text", "`" + kHighlightDim, "e" + kHighlightCode, "`" + kHighlightDim}},
        HighlightCase{u"***x***", {"***" + kHighlightDim, "x|bold_italic|mdBold", "***" + kHighlightDim}},
        HighlightCase{u"*x*", {"*" + kHighlightDim, "x|italic|mdItalic", "*" + kHighlightDim}},
        HighlightCase{u"\\*x*", {"\\*x*|base|text"}},
        // Offsets are code units: a surrogate pair before the span.
        HighlightCase{u"\U0001F600 **b**",
                      {"\U0001F600 |base|text", "**" + kHighlightDim, "b|bold|mdBold", "**" + kHighlightDim}}));

// Lines end at the line feed alone. The heading's run is therefore "T\r", and the plain run after
// it starts with the line feed and goes on through "x\r\n", since equal neighbours merge.
INSTANTIATE_TEST_SUITE_P(
    CarriageReturns, HighlightTable,
    testing::Values(
        // A CR belongs to its line and takes the line's styles.
        HighlightCase{u"# T\r\nx\r\n", {"# " + kHighlightDim, "T\r|bold|mdHeading", "\nx\r\n|base|text"}},
        HighlightCase{u"```\r\ncode\r\n```\r\n",
                      {"```\r" + kHighlightFence, "\n|base|text", "code\r" + kHighlightCode, "\n|base|text",
                       "```\r" + kHighlightFence, "\n|base|text"}},
        HighlightCase{u"---\r\n- a\r\n",
                      {"---\r|base|mdBlockquote", "\n|base|text", "- |base|mdListMarker", "a\r\n|base|text"}}));

// A table row and the offsets of its dividing pipes, in code units from the start of the line.
// Outer pipes are listed too but are not required: "a | b" has just the one at 2.
struct PipeCase {
  std::u16string line;
  std::vector<std::size_t> offsets;
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << utf16::to_utf8(c.line); }

class HighlightPipeTable : public testing::TestWithParam<PipeCase> {};

TEST_P(HighlightPipeTable, FindsThePipesThatPartCells) {
  EXPECT_EQ(table_pipe_offsets(GetParam().line), GetParam().offsets);
}

// In the first row the pipe at 4 lies in a code span and the one at 13 follows a backslash, which
// leaves 0, 8 and 17. In the row with the emoji, the surrogate pair fills units 2 and 3, so the
// next pipe is at 5 and not at 4.
INSTANTIATE_TEST_SUITE_P(Rows, HighlightPipeTable,
                         testing::Values(PipeCase{u"| `a|b` | c \\| d |", {0, 8, 17}}, PipeCase{u"a | b", {2}},
                                         PipeCase{u"", {}},
                                         // Indentation and a quote before the row are counted as written.
                                         PipeCase{u"  > | a |", {4, 8}},
                                         // A run of two backticks is closed only by another two.
                                         PipeCase{u"| ``a`|`` | b |", {0, 10, 14}},
                                         // A code span never closed keeps every later pipe.
                                         PipeCase{u"| `a | b |", {0}},
                                         // An escaped backslash escapes nothing more.
                                         PipeCase{u"| a \\\\| b |", {0, 6, 10}},
                                         // Offsets count code units.
                                         PipeCase{u"| \U0001F600 | b |", {0, 5, 9}},
                                         // A pipe carrying a combining mark is not a lone pipe.
                                         PipeCase{u"| a |\u0301 b |", {0, 9}}));

// The editor applies one block, one line, at a time.
TEST(Highlighter, LineRunsAreTheNoteRunsCutToEachLine) {
  // The note mixes block kinds and has an empty line and a carriage return, so the loop below also
  // meets a line without runs and one whose range ends in a CR.
  const std::u16string note =
      u"# Heading *x*\n\n- [ ] task\n| a | b |\n|---|---|\n| 1 | 2 |\n```\ncode\n```\n![i](p.png)\r\nend";
  const MarkdownHighlight highlight = highlight_markdown(note);
  const ParsedMarkdownDocument document = parse_document(note);
  // This must stop the test on failure, because the loop uses the document's line count to index
  // the highlight's lines.
  ASSERT_EQ(highlight.lines.size(), document.lines.size());
  for (std::size_t line = 0; line < document.lines.size(); ++line) {
    const TextRange range = line_range_utf16(line, document);
    EXPECT_EQ(highlight.lines[line], range);
    const std::vector<HighlightRun> runs = runs_in_line(highlight, line);
    // Runs of a line count from the line's own start, so this begins at 0 on every line. Each run
    // must start where the last one ended, which rules out gaps and overlaps. An empty line has no
    // runs and stays at 0, its length.
    std::size_t covered = 0;
    for (const HighlightRun& run : runs) {
      EXPECT_EQ(run.range.begin, covered) << "line " << line;
      EXPECT_LT(run.range.begin, run.range.end);
      for (std::size_t at = run.range.begin; at < run.range.end; ++at) {
        // highlight_style_at takes an offset in the whole note, so the line's start is added back
        // to the line-relative position.
        EXPECT_EQ(run.style, highlight_style_at(highlight, range.begin + at)) << "line " << line << " at " << at;
      }
      covered = run.range.end;
    }
    EXPECT_EQ(covered, range.length()) << "line " << line;
  }
  // The line count is itself one past the last index; asking for that line gives no runs.
  EXPECT_TRUE(runs_in_line(highlight, document.lines.size()).empty());

  // The fourth line's cells and pipes, from the line's own start.
  EXPECT_EQ(highlight_described(document.lines[3], runs_in_line(highlight, 3)),
            (std::vector<std::string>{"|" + kHighlightDim, " a |bold|text", "|" + kHighlightDim, " b |bold|text",
                                      "|" + kHighlightDim}));
}

TEST(Highlighter, RunsTouchAndCoverTheWholeNote) {
  const std::u16string note =
      u"# T\n> [!NOTE] Call\n> body **b**\n[^n]: foot\n1. one\n    code\n***\n| x |\n|:-:|\n```\n\nplain ~~s~~";
  const MarkdownHighlight highlight = highlight_markdown(note);
  std::size_t covered = 0;
  for (std::size_t index = 0; index < highlight.runs.size(); ++index) {
    const HighlightRun& run = highlight.runs[index];
    EXPECT_EQ(run.range.begin, covered);
    EXPECT_LT(run.range.begin, run.range.end);
    if (index > 0) {
      // Two touching runs of equal style would have to be one run, so every boundary between runs
      // marks a real change of style.
      EXPECT_NE(run.style, highlight.runs[index - 1].style) << "neighbours merge";
    }
    covered = run.range.end;
  }
  // Together with the checks in the loop, this shows that every code unit belongs to exactly one
  // run.
  EXPECT_EQ(covered, note.size());
  // A callout's tag is coloured as a quote.
  EXPECT_EQ(highlight_described(u"> [!NOTE] Call"),
            (std::vector<std::string>{"> [!NOTE] |base|mdBlockquote", "Call|base|text"}));
  // The note's size is one past its last unit, where no run applies, so the default style comes
  // back.
  EXPECT_EQ(highlight_style_at(highlight, note.size()), HighlightStyle{});
}

TEST(Highlighter, ATargetShorterThanTheNoteIsNeverStyledPastItsEnd) {
  const ParsedMarkdownDocument document = parse_document(u"# Title\n**bold**");
  // The document was parsed from a longer text than the 4 units allowed here. The heading's run
  // would reach to 7 but is cut at 4, leaving "Ti".
  EXPECT_EQ(highlight_described(u"# Ti", highlight_markdown(document, 4).runs),
            (std::vector<std::string>{"# " + kHighlightDim, "Ti|bold|mdHeading"}));
  // The second line starts past the end: nothing of it appears.
  EXPECT_EQ(
      highlight_described(u"# Title\n*", highlight_markdown(document, 9).runs),
      (std::vector<std::string>{"# " + kHighlightDim, "Title|bold|mdHeading", "\n|base|text", "*" + kHighlightDim}));
  // A length of zero leaves no room for a run, even though the document has blocks.
  EXPECT_TRUE(highlight_markdown(document, 0).runs.empty());
}

TEST(Highlighter, BlocksOutsideTheLinesAreSkippedAndLongOnesCut) {
  ParsedMarkdownDocument document;
  document.lines = {u"ab", u"cd"};
  document.line_starts_utf16 = {0, 3};
  document.blocks = {
      MarkdownHeadingBlock{5, 1, u"x", u"# "},
      MarkdownTableBlock{7, 9, {}, {}, {}, {}},
      // Runs past the last line: styled up to it.
      MarkdownCodeBlock{1, 40, u"", u""},
  };
  document.fenced_code_lines = {1};
  EXPECT_EQ(highlight_described(u"ab\ncd", highlight_markdown(document, 5).runs),
            (std::vector<std::string>{"ab\n|base|text", "cd" + kHighlightCode}));

  // A line with no start counts as starting at 0.
  document.line_starts_utf16 = {0};
  document.blocks = {MarkdownHorizontalRuleBlock{1, u'-'}};
  document.fenced_code_lines = {};
  EXPECT_EQ(highlight_described(u"ab\ncd", highlight_markdown(document, 5).runs),
            (std::vector<std::string>{"ab|base|mdBlockquote", "\ncd|base|text"}));
}

}  // namespace
}  // namespace mw::markdown
