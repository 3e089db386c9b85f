// Markdown highlighting: the spans each construct gets, the window of the
// incremental form, and lines drawn back without a character lost or
// repeated.

#include "tui/markdown/highlighter.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/markdown/mixed_syntax.hpp"
#include "tui/markdown/preview.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::markdown::highlighter {
namespace {

using theme::Slot;

// Expected styles in these tests are read straight from dark_palette, so SetUp makes the dark
// theme current before each test body runs. A test left under another theme would compare against
// the wrong colours.
class Highlighter : public ::testing::Test {
 protected:
  void SetUp() override { theme::set_current_theme(theme::ThemeId::Dark); }

  static Style colour(Slot slot) { return fg(theme::dark_palette[slot]); }
  // The heading colour with Bold laid over it. The "#" marker is expected in the bare colour, so a
  // marker that turned bold would fail the comparison.
  static Style heading() { return colour(Slot::md_heading).patch(add(Modifier::Bold)); }
  // Code content carries a foreground and a background. The fence marker is expected with the
  // foreground alone, so the two styles are not interchangeable in the tables below.
  static Style code() { return colour(Slot::md_code).patch(bg(theme::dark_palette[Slot::md_code_background])); }
};

// Drops the styles and glues the pieces back together, so comparing the result with the source
// line shows any byte lost, repeated or moved.
std::string joined(const std::vector<Span>& pieces) {
  std::string text;
  for (const Span& s : pieces) text += s.content;
  return text;
}

// A span is start column, end column (exclusive) and style. For "# Hello" the marker is 0 to 1,
// the space at column 1 gets no span, and the word is 2 to 7. Columns count characters: in "é *a*"
// the "a" is at column 3, though it is at byte 4.
TEST_F(Highlighter, EdgeCases) {
  const Style italic = colour(Slot::md_italic).patch(add(Modifier::Italic));
  const struct {
    const char* name;
    std::string text;
    // One inner list per source line, in line order. A line with nothing to style still has its
    // empty list, so an index into lines is always the line's number in the text; the empty text
    // yields a single empty list.
    std::vector<std::vector<HighlightSpan>> lines;
  } cases[] = {
      {"a heading's marker plain, its word bold", "# Hello", {{{0, 1, colour(Slot::md_heading)}, {2, 7, heading()}}}},
      {"a setext heading leaves its underline plain", "Title\n=====", {{{0, 5, heading()}}, {}}},
      {"inline code in a paragraph stays plain", "a `b` c", {{}}},
      {"inline code in a heading takes the heading style",
       "# A `b`",
       {{{0, 1, colour(Slot::md_heading)}, {2, 4, heading()}, {4, 7, heading()}}}},
      {"a checked task item",
       "- [x] word",
       {{{0, 1, colour(Slot::md_list_marker)}, {2, 5, colour(Slot::md_checkbox_done)}}}},
      {"an unchecked task item",
       "- [ ] word",
       {{{0, 1, colour(Slot::md_list_marker)}, {2, 5, colour(Slot::md_checkbox_todo)}}}},
      {"an ordered item with a dot styles digits and dot", "12. one", {{{0, 3, colour(Slot::md_list_marker)}}}},
      {"an ordered item with a parenthesis styles its digits", "12) one", {{{0, 2, colour(Slot::md_list_marker)}}}},
      {"a two-line quote styles only its first marker",
       "> a\n> b",
       {{{0, 1, colour(Slot::md_blockquote)}, {2, 3, colour(Slot::md_blockquote)}},
        {{2, 3, colour(Slot::md_blockquote)}}}},
      {"a backtick fence: its marker, the content, a plain closing fence",
       "```rust\nfn x\n```",
       {{{0, 3, colour(Slot::md_code)}}, {{0, 4, code()}}, {}}},
      {"a tilde fence has no marker", "~~~\nx\n~~~", {{}, {{0, 1, code()}}, {}}},
      {"an indented block has no marker", "    x", {{{4, 5, code()}}}},
      {"strong in emphasis is bold and italic in the inner colour",
       "***s***",
       {{{3, 4, colour(Slot::md_bold).patch(add(Modifier::Bold | Modifier::Italic))}}}},
      {"a link in strikethrough is crossed out and underlined",
       "~~a [l](u)~~",
       {{{2, 4, colour(Slot::text_tertiary).patch(add(Modifier::CrossedOut))},
         {5, 6, colour(Slot::md_link).patch(add(Modifier::CrossedOut | Modifier::Underlined))}}}},
      {"columns count characters, not bytes", "é *a*", {{{3, 4, italic}}}},
      {"emphasis over two lines gives a span on each", "*a\nb*", {{{1, 2, italic}}, {{0, 1, italic}}}},
      {"a thematic break", "a\n\n---", {{}, {}, {{0, 3, colour(Slot::md_blockquote)}}}},
      {"a final line feed adds no line", "# a\n", {{{0, 1, colour(Slot::md_heading)}, {2, 3, heading()}}}},
      {"an empty text has one empty line", "", {{}}},
  };
  // The nested vectors are compared whole, so an extra span, a missing line or spans in another
  // order fail as surely as a wrong style does.
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentHighlights::parse(c.text).lines, c.lines) << c.name;
  }
}

// The highlights of the opening line hold just the span 0 to 3 for the backticks. The drawing step
// has to supply the unstyled rest, columns 3 to 7, as a piece of its own.
TEST_F(Highlighter, TheFenceLineIsDrawnUnchanged) {
  const std::string text = "```rust\nfn x\n```";
  const auto highlights = DocumentHighlights::parse(text);
  const auto pieces = build_styled_spans("```rust", highlights.lines[0]);
  // An assertion and not an expectation, because the next lines index both pieces.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], Span("```", colour(Slot::md_code)));
  EXPECT_EQ(pieces[1], Span("rust"));
}

// Offsets into the whole text are bytes, while the spans they turn into use character columns
// within a line. The text is laid out as a at 0, b at 1, a feed at 2, c at 3, é at 4 and 5, a feed
// at 6 and d at 7.
TEST_F(Highlighter, SpansSplitOverLinesAndSnapToCharacters) {
  const std::string text = "ab\ncé\nd";
  const auto starts = line_starts_of(text);
  // The caller sizes this to the number of lines; add_span_to_lines fills the lists it finds
  // there.
  LineSpans lines(3);
  // From inside "é" on line 1 back to line 0's second character.
  add_span_to_lines(1, 6, text, starts, colour(Slot::md_link), lines);
  EXPECT_EQ(lines[0], (std::vector<HighlightSpan>{{1, 2, colour(Slot::md_link)}}));
  EXPECT_EQ(lines[1], (std::vector<HighlightSpan>{{0, 2, colour(Slot::md_link)}}));
  EXPECT_TRUE(lines[2].empty());

  // Ranges that select no text must leave the lists as they were, with no zero-width span added.
  // One set of lists takes the three calls, so a span from any of them shows up in the single
  // comparison below.
  LineSpans untouched(3);
  add_span_to_lines(4, 4, text, starts, colour(Slot::md_link), untouched);    // empty
  add_span_to_lines(5, 2, text, starts, colour(Slot::md_link), untouched);    // reversed
  add_span_to_lines(40, 50, text, starts, colour(Slot::md_link), untouched);  // past the end
  LineSpans one(1);
  add_span_to_lines(3, 8, text, starts, colour(Slot::md_link), one);  // lines without a list
  EXPECT_EQ(untouched, LineSpans(3));
  EXPECT_EQ(one, LineSpans(1));
}

// The pieces, read in order, must spell the line exactly, whatever spans come in. Gaps between
// spans become unstyled pieces, as "b" and "d" do in the case with spans 2 to 3 and 0 to 1, which
// also shows that the input need not be sorted.
TEST_F(Highlighter, StyledSpansKeepEveryCharacterOnce) {
  const Style s = colour(Slot::md_link);
  const struct {
    const char* name;
    std::string line;
    // A span that ends beyond the line or runs backward is ignored whole, not clipped: 1 to 9 on
    // "abc" styles nothing. Where two overlap, the earlier keeps the shared characters: with 0 to
    // 3 and 1 to 4 on "abcd" the second is left with "d".
    std::vector<HighlightSpan> spans;
    // Even an empty line gives one empty piece. Continuation bytes at the start of a line take no
    // column of their own: after two of them "a" is still column 0, so the span 1 to 2 styles "b".
    std::vector<Span> pieces;
  } cases[] = {
      {"an empty line", "", {}, {Span("")}},
      {"no spans", "abc", {}, {Span("abc")}},
      {"spans out of order", "abcd", {{2, 3, s}, {0, 1, s}}, {Span("a", s), Span("b"), Span("c", s), Span("d")}},
      {"a span past the line is passed over", "abc", {{1, 9, s}}, {Span("abc")}},
      {"a backward span is passed over", "abc", {{2, 1, s}}, {Span("abc")}},
      {"overlapping spans give a character once", "abcd", {{0, 3, s}, {1, 4, s}}, {Span("abc", s), Span("d", s)}},
      {"columns are characters", "éxü", {{1, 2, s}}, {Span("é"), Span("x", s), Span("ü")}},
      // A line cut inside a character keeps the broken bytes.
      {"stray continuation bytes open the line", "\x80\xBF" "ab", {{1, 2, s}}, {Span("\x80\xBF" "a"), Span("b", s)}},
      {"nothing but continuation bytes", "\x80\x80", {}, {Span("\x80\x80")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_styled_spans(c.line, c.spans), c.pieces) << c.name;
  }
}

std::string numbered_document(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += (i % 3 == 0 ? "# heading " : "*text* ") + std::to_string(i) + "\n";
  return text;
}

// parse_region takes a half-open range of lines, and a range that is empty, reversed or past the
// end gives no highlights at all. The constructor takes the first line in view and the height of
// the view, and widens that by 50 lines on both sides.
TEST_F(Highlighter, RegionsOfTheIncrementalForm) {
  const std::string text = numbered_document(200);
  EXPECT_TRUE(IncrementalHighlights::parse_region(text, 20, 20).empty());
  // The final feed adds no line, so 200 is the largest end allowed. An end of 201 is turned down
  // and not cut back to 200.
  EXPECT_TRUE(IncrementalHighlights::parse_region(text, 150, 201).empty());
  EXPECT_TRUE(IncrementalHighlights::parse_region(text, 30, 20).empty());
  EXPECT_TRUE(IncrementalHighlights::parse_region("", 0, 1).empty());

  // The start, 10 - 50, stops at 0, and the end is 10 + 30 + 50 = 90.
  const IncrementalHighlights top(text, 10, 30);
  EXPECT_EQ(top.line_count, 200u);
  EXPECT_EQ(top.region_start, 0u);
  EXPECT_EQ(top.region_end, 90u);
  EXPECT_EQ(top.highlights.size(), 90u);
  EXPECT_EQ(top.text, text);

  // Here the other side is bounded: 150 - 50 = 100, and 150 + 30 + 50 = 230 is cut to the 200
  // lines there are.
  const IncrementalHighlights bottom(text, 150, 30);
  EXPECT_EQ(bottom.region_start, 100u);
  EXPECT_EQ(bottom.region_end, 200u);

  // Lines that open nothing across lines come out as in the whole document.
  const auto whole = DocumentHighlights::parse(text);
  // The region's lists are numbered from its own start, so entry k belongs to line region_start +
  // k of the note.
  for (std::size_t k = 0; k < bottom.highlights.size(); ++k) {
    EXPECT_EQ(bottom.highlights[k], whole.lines[bottom.region_start + k]) << "line " << bottom.region_start + k;
  }

  // The empty text counts as one line, yet its region holds no list, so code that reads highlights
  // can't rely on line_count for its bound.
  const IncrementalHighlights empty("", 0, 30);
  EXPECT_EQ(empty.line_count, 1u);
  EXPECT_TRUE(empty.highlights.empty());
}

TEST_F(Highlighter, RegionsDropCarriageReturns) {
  const auto region = IncrementalHighlights::parse_region("a\r\n# b\r\nc\r\n", 1, 2);
  ASSERT_EQ(region.size(), 1u);
  EXPECT_EQ(region[0], (std::vector<HighlightSpan>{{0, 1, colour(Slot::md_heading)}, {2, 3, heading()}}));
}

// Lines of any mix of syntax are drawn back as written, and the preview
// renders them without fault.
TEST_F(Highlighter, MixedSyntaxIsDrawnBackAsWritten) {
  for (std::uint32_t round = 0; round < 2000; ++round) {
    const std::string text = mw::markdown::test::mixed_syntax(round);
    const auto highlights = DocumentHighlights::parse(text);
    std::size_t line = 0;
    // Walks the lines by byte offset. A final feed leaves at equal to the size and ends the loop,
    // so it adds no line here, in keeping with the parser.
    for (std::size_t at = 0; at < text.size(); ++line) {
      // The last line may have no feed. find then returns npos, the clamp takes the end of the
      // text, and feed + 1 goes past the size, which ends the loop.
      const std::size_t feed = std::min(text.find('\n', at), text.size());
      const std::string_view source = std::string_view(text).substr(at, feed - at);
      // Checked first because the next line indexes the list; the text is printed in escaped form
      // so that a failing mix can be read.
      ASSERT_LT(line, highlights.lines.size()) << ::testing::PrintToString(text);
      ASSERT_EQ(joined(build_styled_spans(source, highlights.lines[line])), source) << ::testing::PrintToString(text);
      at = feed + 1;
    }
    (void)preview::render_preview(text);
  }
}

// The README and every note fixture, line by line, drawn back as written.
TEST_F(Highlighter, RealNotesAreDrawnBackAsWritten) {
  // The README must stay first: the check on styled pieces below finds it by files.front().
  std::vector<std::filesystem::path> files{std::filesystem::path(MW_SOURCE_DIR) / "README.md"};
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(MW_SOURCE_DIR) / "tests/fixtures")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const auto highlights = DocumentHighlights::parse(text);
    std::size_t line = 0;
    // Drawing a line back as written would also succeed with no highlights at all, so the pieces
    // that carry a style are counted too.
    std::size_t styled = 0;
    for (std::size_t at = 0; at < text.size(); ++line) {
      const std::size_t feed = std::min(text.find('\n', at), text.size());
      const std::string_view source = std::string_view(text).substr(at, feed - at);
      ASSERT_LT(line, highlights.lines.size()) << file;
      const auto pieces = build_styled_spans(source, highlights.lines[line]);
      EXPECT_EQ(joined(pieces), source) << file << ":" << line + 1;
      for (const Span& piece : pieces) styled += piece.style == Style{} ? 0 : 1;
      at = feed + 1;
    }
    // The other half of the bound inside the loop: the parser may not give more lines than the
    // text has. An empty file would count 0 lines here against the parser's 1, so the notes read
    // must have some content.
    EXPECT_EQ(line, highlights.lines.size()) << file;
    if (file == files.front()) {
      EXPECT_GT(styled, 10u) << "the README has headings and code";
    }
  }
}

}  // namespace
}  // namespace mw::tui::markdown::highlighter

namespace mw::tui {
namespace {

using markdown::highlighter::DocumentHighlights;
using markdown::highlighter::IncrementalHighlights;
using markdown::highlighter::NoteHighlights;

// Every line is a heading such as "# h0", so it has two spans, marker and word. That makes a line
// inside the window easy to tell from one outside, which answers with none.
std::string headings(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "# h" + std::to_string(i) + "\n";
  return text;
}

// Up to 1000 lines the whole note is parsed; from 1001 on a window around the view is. The tests
// sit on both sides of that limit, with and without a final feed.
TEST(NoteHighlights, TheNoteLengthChoosesTheForm) {
  EXPECT_TRUE(std::holds_alternative<DocumentHighlights>(NoteHighlights::build(headings(1000), 0, 30).form));
  // Without the final line feed the same feeds end one more line.
  std::string longer = headings(1001);
  // This leaves 1000 feeds but 1001 lines, as the last line now ends with the text. A count of
  // feeds alone would take it for a note of 1000 lines.
  longer.pop_back();
  EXPECT_TRUE(std::holds_alternative<IncrementalHighlights>(NoteHighlights::build(longer, 0, 30).form));
  std::string as_long = headings(1000);
  as_long.pop_back();
  EXPECT_TRUE(std::holds_alternative<DocumentHighlights>(NoteHighlights::build(as_long, 0, 30).form));
  const auto window = NoteHighlights::build(headings(1001), 500, 30);
  ASSERT_TRUE(std::holds_alternative<IncrementalHighlights>(window.form));
  EXPECT_EQ(std::get<IncrementalHighlights>(window.form).region_start, 450u);
  EXPECT_EQ(std::get<IncrementalHighlights>(window.form).region_end, 580u);
}

// The window is parsed again only when the view comes within 25 lines of an edge, and is then
// centred on the view with 50 lines on both sides. Scrolling by a line or two therefore mostly
// reuses what is there.
TEST(NoteHighlights, TheWindowFollowsTheViewNearItsEdges) {
  auto cache = NoteHighlights::build(headings(2000), 500, 30);  // lines 450 to 580
  // The reference is taken once and read after each move, so the test relies on follow_view
  // updating the same object inside the variant.
  const auto& window = std::get<IncrementalHighlights>(cache.form);
  cache.follow_view(520, 30);  // 25 lines clear of both edges: kept
  EXPECT_EQ(window.region_start, 450u);
  // The view now ends at 556, and 556 + 25 = 581 is past the end at 580. The new window is 526 -
  // 50 = 476 to 556 + 50 = 606.
  cache.follow_view(526, 30);  // its last line within 25 of the end
  EXPECT_EQ(window.region_start, 476u);
  EXPECT_EQ(window.region_end, 606u);
  // 490 is just 14 lines after the start at 476, so the window moves back to 490 - 50 = 440.
  cache.follow_view(490, 30);  // within 25 of the start
  EXPECT_EQ(window.region_start, 440u);
  cache.follow_view(1990, 30);  // the end of the note bounds the window
  EXPECT_EQ(window.region_end, 2000u);

  EXPECT_EQ(cache.spans_of(1995).size(), 2u);
  EXPECT_TRUE(cache.spans_of(100).empty()) << "outside the window";
  EXPECT_TRUE(cache.spans_of(5000).empty()) << "past the note";
}

TEST(NoteHighlights, TheWholeNoteFormAnswersEveryLine) {
  auto cache = NoteHighlights::build("# a\nb", 0, 30);
  cache.follow_view(1, 30);
  EXPECT_EQ(cache.spans_of(0).size(), 2u);
  EXPECT_TRUE(cache.spans_of(1).empty());
  EXPECT_TRUE(cache.spans_of(2).empty());
}

}  // namespace
}  // namespace mw::tui
