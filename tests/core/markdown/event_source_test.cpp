// The event source against a table of snippets: every event with its byte
// range, and the ranges on character boundaries for any text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/markdown/events.hpp"
#include "core/text/utf8.hpp"
#include "tests/core/markdown/event_text.hpp"
#include "tests/core/markdown/mixed_syntax.hpp"
#include "tests/core/markdown/pathological_shapes.hpp"

namespace mw::markdown {
namespace {

// One snippet and the exact events it must give, written as test::event_text writes them. A range
// is a half-open pair of byte offsets, not of characters: in "é *ü* ñ" the é takes two bytes, so
// the emphasis opens at 3, its text is 4..6 and the emphasis ends at 7.
struct Case {
  const char* name;
  // A view of a string literal, whose bytes last as long as the program. Its length is found by
  // looking for the terminating NUL, so a snippet with a NUL inside would be cut short here; such
  // texts are built as std::string with a length in the tests below.
  std::string_view text;
  // In order, with a line feed inside a text spelled as a backslash and an n. The quoted text can
  // differ from the bytes its range covers: for "1 \| x" in a table cell the range 22..28 is six
  // bytes and the text "1 | x" is five.
  std::vector<std::string> events;
};

// The table serves two tests: one compares it with the events read, the other reads the same
// snippets in pieces. A snippet added here is therefore also checked for giving the same events
// however it is cut.
const std::vector<Case>& cases() {
  // Built on the first call and kept, so the reference returned stays valid. Three habits of the
  // ranges are fixed here. A paragraph leaves out its last line ending: "one\r\ntwo\r\n" is ten
  // bytes and ends at 8. The last line of a code block gets a line feed in its text even where the
  // source has none. An Html event can reach past its block, 0..32 inside 0..31, so a child's
  // range need not lie within its parent's.
  static const std::vector<Case> table{
      {"an ATX heading",
       "# Title",
       {
           R"(Start Heading 0..7)",
           R"(Text 2..7 "Title")",
           R"(End Heading 0..7)",
       }},
      {"a setext heading leaves its underline out of the text",
       "Word\n====",
       {
           R"(Start Heading 0..9)",
           R"(Text 0..4 "Word")",
           R"(End Heading 0..9)",
       }},
      {"a paragraph with multi-byte text",
       "é *ü* ñ",
       {
           R"(Start Paragraph 0..10)",
           R"(Text 0..3 "é ")",
           R"(Start Emphasis 3..7)",
           R"(Text 4..6 "ü")",
           R"(End Emphasis 3..7)",
           R"(Text 7..10 " ñ")",
           R"(End Paragraph 0..10)",
       }},
      {"CRLF line endings stay out of the text",
       "one\r\ntwo\r\n",
       {
           R"(Start Paragraph 0..8)",
           R"(Text 0..3 "one")",
           R"(SoftBreak 3..5)",
           R"(Text 5..8 "two")",
           R"(End Paragraph 0..8)",
       }},
      {"carriage returns alone end lines as line feeds do",
       "one\rtwo\r",
       {
           R"(Start Paragraph 0..7)",
           R"(Text 0..3 "one")",
           R"(SoftBreak 3..4)",
           R"(Text 4..7 "two")",
           R"(End Paragraph 0..7)",
       }},
      {"a quote whose lines end in carriage returns",
       "> a\r> *b\r> c*\r",
       {
           R"(Start BlockQuote 0..13)",
           R"(Start Paragraph 2..13)",
           R"(Text 2..3 "a")",
           R"(SoftBreak 3..4)",
           R"(Start Emphasis 6..13)",
           R"(Text 7..8 "b")",
           R"(SoftBreak 8..9)",
           R"(Text 11..12 "c")",
           R"(End Emphasis 6..13)",
           R"(End Paragraph 2..13)",
           R"(End BlockQuote 0..13)",
       }},
      {"a table whose lines end in carriage returns",
       "a|b\r-|-\rc|d\r",
       {
           R"(Start Table 0..11)",
           R"(Start TableHead 0..3)",
           R"(Start TableCell 0..1)",
           R"(Text 0..1 "a")",
           R"(End TableCell 0..1)",
           R"(Start TableCell 2..3)",
           R"(Text 2..3 "b")",
           R"(End TableCell 2..3)",
           R"(End TableHead 0..3)",
           R"(Start TableRow 8..11)",
           R"(Start TableCell 8..9)",
           R"(Text 8..9 "c")",
           R"(End TableCell 8..9)",
           R"(Start TableCell 10..11)",
           R"(Text 10..11 "d")",
           R"(End TableCell 10..11)",
           R"(End TableRow 8..11)",
           R"(End Table 0..11)",
       }},
      {"a fenced block whose lines end in carriage returns",
       "```\rx\r```\r",
       {
           R"(Start CodeBlock 0..9)",
           R"(Text 4..6 "x\n")",
           R"(End CodeBlock 0..9)",
       }},
      {"strong inside emphasis",
       "***s***",
       {
           R"(Start Paragraph 0..7)",
           R"(Start Emphasis 0..7)",
           R"(Start Strong 1..6)",
           R"(Text 3..4 "s")",
           R"(End Strong 1..6)",
           R"(End Emphasis 0..7)",
           R"(End Paragraph 0..7)",
       }},
      {"a link inside strikethrough",
       "~~a [l](u \"t\")~~",
       {
           R"(Start Paragraph 0..16)",
           R"(Start Strikethrough 0..16)",
           R"(Text 2..4 "a ")",
           R"(Start Link 4..14)",
           R"(Text 5..6 "l")",
           R"(End Link 4..14)",
           R"(End Strikethrough 0..16)",
           R"(End Paragraph 0..16)",
       }},
      {"inline code, plain and in a heading",
       "## A `b`\n\nc `d` e",
       {
           R"(Start Heading 0..8)",
           R"(Text 3..5 "A ")",
           R"(InlineCode 5..8 "b")",
           R"(End Heading 0..8)",
           R"(Start Paragraph 10..17)",
           R"(Text 10..12 "c ")",
           R"(InlineCode 12..15 "d")",
           R"(Text 15..17 " e")",
           R"(End Paragraph 10..17)",
       }},
      {"a fence with an info string",
       "```rust\nfn main() {}\n```",
       {
           R"(Start CodeBlock 0..24)",
           R"(Text 8..21 "fn main() {}\n")",
           R"(End CodeBlock 0..24)",
       }},
      {"a tilde fence",
       "~~~\ncode\n~~~",
       {
           R"(Start CodeBlock 0..12)",
           R"(Text 4..9 "code\n")",
           R"(End CodeBlock 0..12)",
       }},
      {"an indented block",
       "    one\n    two",
       {
           R"(Start CodeBlock 0..15)",
           R"(Text 4..8 "one\n")",
           R"(Text 12..15 "two\n")",
           R"(End CodeBlock 0..15)",
       }},
      {"a block quote of two lines",
       "> a\n> b",
       {
           R"(Start BlockQuote 0..7)",
           R"(Start Paragraph 2..7)",
           R"(Text 2..3 "a")",
           R"(SoftBreak 3..4)",
           R"(Text 6..7 "b")",
           R"(End Paragraph 2..7)",
           R"(End BlockQuote 0..7)",
       }},
      {"a lazy line and a nested quote",
       "> q\nlazy\n> > deep",
       {
           R"(Start BlockQuote 0..17)",
           R"(Start Paragraph 2..8)",
           R"(Text 2..3 "q")",
           R"(SoftBreak 3..4)",
           R"(Text 4..8 "lazy")",
           R"(End Paragraph 2..8)",
           R"(Start BlockQuote 11..17)",
           R"(Start Paragraph 13..17)",
           R"(Text 13..17 "deep")",
           R"(End Paragraph 13..17)",
           R"(End BlockQuote 11..17)",
           R"(End BlockQuote 0..17)",
       }},
      {"a code fence inside a quote",
       "> ```\n> q\n> ```",
       {
           R"(Start BlockQuote 0..15)",
           R"(Start CodeBlock 2..15)",
           R"(Text 8..10 "q\n")",
           R"(End CodeBlock 2..15)",
           R"(End BlockQuote 0..15)",
       }},
      {"tight and ordered lists",
       "- a\n- b\n\n1. one\n2. two",
       {
           R"(Start List 0..8)",
           R"(Start Item 0..3)",
           R"(Text 2..3 "a")",
           R"(End Item 0..3)",
           R"(Start Item 4..8)",
           R"(Text 6..7 "b")",
           R"(End Item 4..8)",
           R"(End List 0..8)",
           R"(Start List 9..22)",
           R"(Start Item 9..15)",
           R"(Text 12..15 "one")",
           R"(End Item 9..15)",
           R"(Start Item 16..22)",
           R"(Text 19..22 "two")",
           R"(End Item 16..22)",
           R"(End List 9..22)",
       }},
      {"a loose list keeps its paragraphs",
       "- a\n\n- b",
       {
           R"(Start List 0..8)",
           R"(Start Item 0..4)",
           R"(Start Paragraph 2..3)",
           R"(Text 2..3 "a")",
           R"(End Paragraph 2..3)",
           R"(End Item 0..4)",
           R"(Start Item 5..8)",
           R"(Start Paragraph 7..8)",
           R"(Text 7..8 "b")",
           R"(End Paragraph 7..8)",
           R"(End Item 5..8)",
           R"(End List 0..8)",
       }},
      {"task items checked and unchecked",
       "- [x] done\n- [ ] todo",
       {
           R"(Start List 0..21)",
           R"(Start Item 0..10)",
           R"(TaskMarker 2..5 [x])",
           R"(Text 6..10 "done")",
           R"(End Item 0..10)",
           R"(Start Item 11..21)",
           R"(TaskMarker 13..16 [ ])",
           R"(Text 17..21 "todo")",
           R"(End Item 11..21)",
           R"(End List 0..21)",
       }},
      {"a table with an escaped pipe",
       "| a | b |\n|---|---|\n| 1 \\| x | 2 |",
       {
           R"(Start Table 0..34)",
           R"(Start TableHead 0..9)",
           R"(Start TableCell 2..3)",
           R"(Text 2..3 "a")",
           R"(End TableCell 2..3)",
           R"(Start TableCell 6..7)",
           R"(Text 6..7 "b")",
           R"(End TableCell 6..7)",
           R"(End TableHead 0..9)",
           R"(Start TableRow 20..34)",
           R"(Start TableCell 22..28)",
           R"(Text 22..28 "1 | x")",
           R"(End TableCell 22..28)",
           R"(Start TableCell 31..32)",
           R"(Text 31..32 "2")",
           R"(End TableCell 31..32)",
           R"(End TableRow 20..34)",
           R"(End Table 0..34)",
       }},
      {"a table inside a quote",
       "> | a | b |\n> |---|---|\n> | `c` | d |",
       {
           R"(Start BlockQuote 0..37)",
           R"(Start Table 2..37)",
           R"(Start TableHead 2..11)",
           R"(Start TableCell 4..5)",
           R"(Text 4..5 "a")",
           R"(End TableCell 4..5)",
           R"(Start TableCell 8..9)",
           R"(Text 8..9 "b")",
           R"(End TableCell 8..9)",
           R"(End TableHead 2..11)",
           R"(Start TableRow 26..37)",
           R"(Start TableCell 28..31)",
           R"(InlineCode 28..31 "c")",
           R"(End TableCell 28..31)",
           R"(Start TableCell 34..35)",
           R"(Text 34..35 "d")",
           R"(End TableCell 34..35)",
           R"(End TableRow 26..37)",
           R"(End Table 2..37)",
           R"(End BlockQuote 0..37)",
       }},
      {"an HTML comment",
       "<!-- marblewick: {\"id\":\"x\"} -->\n\ntext",
       {
           R"(Start HtmlBlock 0..31)",
           R"(Html 0..32 "<!-- marblewick: {"id":"x"} -->\n")",
           R"(End HtmlBlock 0..31)",
           R"(Start Paragraph 33..37)",
           R"(Text 33..37 "text")",
           R"(End Paragraph 33..37)",
       }},
      {"inline HTML",
       "a <b>c</b>",
       {
           R"(Start Paragraph 0..10)",
           R"(Text 0..2 "a ")",
           R"(Html 2..5 "<b>")",
           R"(Text 5..6 "c")",
           R"(Html 6..10 "</b>")",
           R"(End Paragraph 0..10)",
       }},
      {"an HTML block",
       "<div>\na\n</div>",
       {
           R"(Start HtmlBlock 0..14)",
           R"(Html 0..6 "<div>\n")",
           R"(Html 6..8 "a\n")",
           R"(Html 8..14 "</div>\n")",
           R"(End HtmlBlock 0..14)",
       }},
      {"a thematic break",
       "a\n\n---\n\nb",
       {
           R"(Start Paragraph 0..1)",
           R"(Text 0..1 "a")",
           R"(End Paragraph 0..1)",
           R"(ThematicBreak 3..7)",
           R"(Start Paragraph 8..9)",
           R"(Text 8..9 "b")",
           R"(End Paragraph 8..9)",
       }},
      {"soft and hard breaks",
       "a\nb  \nc\\\nd",
       {
           R"(Start Paragraph 0..10)",
           R"(Text 0..1 "a")",
           R"(SoftBreak 1..2)",
           R"(Text 2..3 "b")",
           R"(HardBreak 3..6)",
           R"(Text 6..7 "c")",
           R"(HardBreak 7..9)",
           R"(Text 9..10 "d")",
           R"(End Paragraph 0..10)",
       }},
      {"entities and escapes",
       "&copy; \\* &#233; &amp;",
       {
           R"(Start Paragraph 0..22)",
           R"(Text 0..22 "© * é &")",
           R"(End Paragraph 0..22)",
       }},
      {"an image and links",
       "![alt](i.png) [r][ref] <http://a.b>\n\n[ref]: http://x",
       {
           R"(Start Paragraph 0..35)",
           R"(Start Image 0..13)",
           R"(Text 2..5 "alt")",
           R"(End Image 0..13)",
           R"(Text 13..14 " ")",
           R"(Start Link 14..22)",
           R"(Text 15..16 "r")",
           R"(End Link 14..22)",
           R"(Text 22..23 " ")",
           R"(Start Link 23..35)",
           R"(Text 24..34 "http://a.b")",
           R"(End Link 23..35)",
           R"(End Paragraph 0..35)",
       }},
      {"emphasis across lines in a quote",
       "> *a\n> b*",
       {
           R"(Start BlockQuote 0..9)",
           R"(Start Paragraph 2..9)",
           R"(Start Emphasis 2..9)",
           R"(Text 3..4 "a")",
           R"(SoftBreak 4..5)",
           R"(Text 7..8 "b")",
           R"(End Emphasis 2..9)",
           R"(End Paragraph 2..9)",
           R"(End BlockQuote 0..9)",
       }},
      {"a code span across lines",
       "`a\nb`",
       {
           R"(Start Paragraph 0..5)",
           R"(InlineCode 0..5 "a b")",
           R"(End Paragraph 0..5)",
       }},
  };
  return table;
}

// Ranges inside the text, on character boundaries, and every start matched
// by an end of the same element and range.
void expect_well_formed(std::string_view text, const std::string& name) {
  // The starts not yet ended, innermost last. Comparing each end with the last one proves that
  // elements nest and never cross.
  std::vector<Event> open;
  EventSource source(text);
  while (const auto e = source.next()) {
    // An empty range, start equal to end, is allowed here. The test over mixed syntax is stricter
    // and wants a non-empty range wherever an event has text.
    EXPECT_LE(e->range.start, e->range.end) << name << ": " << test::event_text(*e);
    EXPECT_LE(e->range.end, text.size()) << name << ": " << test::event_text(*e);
    // Start and end are checked apart, since a range may begin well and still stop inside a
    // multi-byte character. For "ü" at 4..6 an end of 5 would fail here.
    EXPECT_TRUE(utf8::is_boundary(text, e->range.start)) << name << ": " << test::event_text(*e);
    EXPECT_TRUE(utf8::is_boundary(text, e->range.end)) << name << ": " << test::event_text(*e);
    if (e->kind == EventKind::Start) open.push_back(*e);
    if (e->kind == EventKind::End) {
      // An ASSERT and not an EXPECT, because back() on an empty vector is undefined. It leaves
      // this function only, so the caller goes on with its next text, and it needs the function to
      // return void.
      ASSERT_FALSE(open.empty()) << name << ": " << test::event_text(*e);
      EXPECT_EQ(open.back().element, e->element) << name;
      // An end carries the range of the whole element and not the place of its closing marker: "#
      // Title" gives 0..7 at both its start and its end.
      EXPECT_EQ(open.back().range, e->range) << name;
      // Popped even when the two lines above failed, so that one wrong pair is reported once and
      // does not put every later end out of step.
      open.pop_back();
    }
  }
  // Whatever is left was started and never ended, which the checks inside the loop cannot notice.
  EXPECT_TRUE(open.empty()) << name;
}

// Two checks on each snippet. The first compares with the list written by hand; the second holds
// that list itself to the general rules, so an expectation with a range inside a character would
// not pass unnoticed.
TEST(MarkdownEvents, SnippetsGiveTheirEventsAndRanges) {
  for (const Case& c : cases()) {
    // The whole lists are compared, so a missing, extra or misplaced event fails as well as a
    // wrong range. A failed EXPECT does not stop the loop, and the remaining snippets are still
    // tried.
    EXPECT_EQ(test::event_texts(c.text), c.events) << c.name;
    expect_well_formed(c.text, c.name);
  }
}

// The event texts compared above show kinds, ranges and text but no heading level, list number,
// info string or link target. Those details are checked here, on the elements themselves.
TEST(MarkdownEvents, ElementDetailsTravelWithTheirEvents) {
  // One block of each kind that has details, set apart by blank lines so that none runs into the
  // next.
  const std::string text = "### Three\n\n3. x\n\n```js\ny\n```\n\n[t](http://u \"T\")";
  EventSource source(text);
  // Only starts are gathered, in document order, and the indexes below count on that order. They
  // are read while `source` is still alive, since the views of an event are valid no longer than
  // that.
  std::vector<Element> starts;
  while (const auto e = source.next()) {
    if (e->kind == EventKind::Start) starts.push_back(e->element);
  }
  // Heading, list, item (a tight one holds no paragraph), code, paragraph, link.
  ASSERT_EQ(starts.size(), 6u);
  // The size check above has to come first and has to be an ASSERT, as indexing past the end of
  // `starts` would be undefined. Indexes 2 and 4, the item and the paragraph around the link, have
  // no detail to look at.
  EXPECT_EQ(starts[0].heading_level, 3);
  EXPECT_TRUE(starts[1].ordered);
  // The number is the one written in the source, 3, and not a count from 1.
  EXPECT_EQ(starts[1].list_start, 3u);
  EXPECT_TRUE(starts[3].fenced);
  // The language word alone, without the backticks before it or the line ending after it.
  EXPECT_EQ(starts[3].info, "js");
  EXPECT_EQ(starts[5].kind, ElementKind::Link);
  EXPECT_EQ(starts[5].destination, "http://u");
  EXPECT_EQ(starts[5].title, "T");
}

// The second call matters as much as the first: a source that has run out must go on saying so,
// and not start again or fail.
TEST(MarkdownEvents, EmptyTextHasNoEvents) {
  EventSource source("");
  EXPECT_FALSE(source.next().has_value());
  EXPECT_FALSE(source.next().has_value());
}

// Texts the parser reads its own way (stray bytes, NUL, unmatched syntax,
// entities that are none) still give ranges that cut no character.
TEST(MarkdownEvents, AwkwardTextsKeepRangesOnCharacterBoundaries) {
  // The first text is given its length, 10, because a std::string made from the bare literal would
  // stop at the first NUL and hold only "a". The stray bytes include a lead byte without its
  // continuation, a continuation byte without its lead and a three-byte character cut after two
  // bytes. No event list is written for these texts; only the general rules are held.
  const std::vector<std::string> texts{
      std::string("a\0b *c\0* d", 10),
      "\xC3 *\xA9* \xE2\x82",
      "*a **b* c**",
      "**a*",
      "*a**",
      "&foo; &amp &#xZZ; &#0;",
      "[a]: http://x\n\n[a] [b][] [c](<d e> 'f')",
      "> - [x] task\n>   more\n> 1) one",
      "| a |\n|---|\n| b | c | d |\n|",
      "```\nunclosed",
      "\t\tcode\n\n-\ttab",
      "<div>\r\n\r\nx",
      "*é\r\nü*\r\n",
      "# \n#\n######## seven",
      "*a*\xA9 b",
      "> *a\n> b*\xA9 c",
      "```\nx\n\x80y\n```",
  };
  // The text serves as its own name, so a failure message shows which one it was.
  for (const std::string& text : texts) expect_well_formed(text, text);
}

// Notes as people write them, where the other tests use texts made for the purpose. A Markdown
// file added to the fixtures is picked up without a change here.
TEST(MarkdownEvents, RealNotesKeepRangesOnCharacterBoundaries) {
  std::vector<std::filesystem::path> files{std::filesystem::path(MW_SOURCE_DIR) / "README.md"};
  // The iterator walks the subdirectories too and throws if the fixtures directory does not exist,
  // which fails the test. It promises no order, so nothing here may depend on which file comes
  // first.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(MW_SOURCE_DIR) / "tests/fixtures")) {
    // The extension is compared exactly, so a name ending in ".MD" is passed over.
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // str() returns a temporary string that lives until the call is done, which is long enough for
    // the view the function takes and for the events it reads from it.
    expect_well_formed(text.str(), file.string());
  }
}

}  // namespace
}  // namespace mw::markdown

namespace mw::markdown {
namespace {

// Texts strung together from pieces of markdown syntax, the same ones on
// every run: the parser and the scanner see every mix of delimiters, line
// prefixes, entities, NUL bytes (which the parser reads as U+FFFD) and
// multi-byte characters, and every piece of text is still found.
TEST(MarkdownEvents, MixedSyntaxIsFoundOnCharacterBoundaries) {
  // The round number is the whole seed, so a failure named "round 17" can be repeated alone by
  // calling mixed_syntax(17).
  for (int round = 0; round < 3000; ++round) {
    const std::string text = test::mixed_syntax(static_cast<std::uint32_t>(round));
    expect_well_formed(text, "round " + std::to_string(round));
    // Every piece of text was found in the source.
    EventSource source(text);
    // A second source, because the one inside expect_well_formed has been read to its end and is
    // gone. This pass asks more: text that is not empty must come from at least one byte of the
    // source.
    while (const auto e = source.next()) {
      // Only the kinds Text and InlineCode are held to this, and an event with empty text is let
      // through, since it has no bytes to point at.
      if ((e->kind == EventKind::Text || e->kind == EventKind::InlineCode) && !e->text.empty()) {
        EXPECT_LT(e->range.start, e->range.end) << "round " << round << ": " << test::event_text(*e);
      }
    }
    // HasFailure covers the whole test so far, including the checks made inside
    // expect_well_formed. Stopping at the first bad round keeps one cause from filling the output
    // up to 3000 times; PrintToString escapes NUL bytes and line endings, so the text can be
    // copied back.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "text: " << ::testing::PrintToString(text);
      break;
    }
  }
}

}  // namespace
}  // namespace mw::markdown

namespace mw::markdown {
namespace {

// Every event of a source, kept while the source lives: their views are
// valid that long.
std::vector<Event> events_of(EventSource& source) {
  // The source is taken by reference and not made here, because the events returned would
  // otherwise point into a source already destroyed. Reading uses the source up: a second call on
  // it would give an empty list.
  std::vector<Event> events;
  while (const auto e = source.next()) events.push_back(*e);
  return events;
}

// A text read in pieces gives the events of the text read at once.
void expect_same_in_pieces(std::string_view text, const std::string& name) {
  // A size of 0 means no cutting, and this reading is what the others are compared with. No
  // expected events are written down, so any text will do, but an error made the same way in both
  // readings would not show.
  EventSource at_once(text, 0);
  const std::vector<Event> whole = events_of(at_once);
  // Three sizes, so that cuts are asked for at different places in the same text: the smallest
  // wish possible, one that is no power of two, and one that spans several short lines.
  for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    // Made anew for each size and kept beside `pieces`, whose views depend on it. `at_once`
    // likewise has to outlive the loop.
    EventSource in_pieces(text, piece_bytes);
    const std::vector<Event> pieces = events_of(in_pieces);
    // Becomes the index of the first event that differs, or the length of the shorter list when
    // one is the beginning of the other.
    std::size_t i = 0;
    while (i < whole.size() && i < pieces.size() && whole[i] == pieces[i]) ++i;
    // Equal as far as they go is not enough; both lists must also end here. With five events read
    // at once and the first four of them read in pieces, i stops at 4 and the report below says
    // "missing" for the pieces.
    if (i == whole.size() && i == pieces.size()) continue;
    ADD_FAILURE() << name << ", pieces of " << piece_bytes << ": event " << i << " is "
                  << (i < pieces.size() ? test::event_text(pieces[i]) : "missing") << ", read at once "
                  << (i < whole.size() ? test::event_text(whole[i]) : "missing") << "\ntext: " << ::testing::PrintToString(std::string(text));
    // One report a text: the other sizes would mostly repeat the same difference.
    return;
  }
}

// Whole lines of every kind of block and of inline constructs that cross
// lines, strung together the same way on every run.
std::string mixed_lines(std::uint32_t number) {
  // Many of these lines open something that only another line closes, such as "*em" and "em*" or
  // "<!--" and "-->", so that constructs cross the places where a text may be cut. The NUL is kept
  // by giving the view its length, 4. The literal before the "a" is split because "a" is a hex
  // digit and would be read as part of the escape.
  static constexpr std::string_view lines[] = {
      "a",        "word word.", "Plain text", "",          "  ",          "# h",      "## h #",    "#no",
      "===",      "---",        "- - -",      "| a | b |", "|---|---|",   "a | b",    ":-:",       "```",
      "~~~",      "<pre>",      "</pre>",     "<!--",      "-->",         "<div>",    "- item",    "* item",
      "1. one",   "2) two",     "  more",     "    code",  "> quote",     ">",        "*em",       "em*",
      "_em",      "**strong",   "~~gone",     "[link",     "text](u)",    "`code",    "code`",     "<span",
      "title=x>", "trail  ",    "back\\",     "a <?",      "?>",          "[x]: /u",  "[x]",       "\tx",
      "b\r",      "\xEF\xBB\xBF" "a", "é", "caf\xE9", "&#0;", "\\*", std::string_view("nul\0", 4),          "- [ ] task", "Setext",      "ends."};
  // Unsigned arithmetic wraps by definition, so the same number gives the same text on every
  // machine. The multiplier spreads neighbouring rounds far apart, and adding 7 keeps round 0 from
  // starting at zero.
  std::uint32_t seed = number * 2246822519u + 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low eight bits are dropped because they repeat quickly in a generator of this kind:
    // multiplier and increment are both odd, so the lowest bit merely alternates, and `next() % 4`
    // would follow a short, fixed pattern.
    return seed >> 8;
  };
  // Chosen once for the whole text, one time in four CR LF. The line "b\r" still mixes endings:
  // before a line feed it makes a single CR LF line in a text of line feeds.
  const std::string_view ending = next() % 4 == 0 ? "\r\n" : "\n";
  std::string text;
  const std::size_t count = 1 + next() % 30;
  for (std::size_t i = 0; i < count; ++i) {
    // Mostly plain lines, so that the text has places to be cut.
    const std::size_t pick = next() % (std::size(lines) * 2);
    // The pick runs over twice the table's size. The lower half takes a line from the table; the
    // upper half falls back on the first three, so "a", "word word." and "Plain text" have to stay
    // in front. With 58 lines, a pick of 60 is past the table and 60 % 3 gives "a".
    text += pick < std::size(lines) ? lines[pick] : lines[pick % 3];
    text += ending;
  }
  // Takes one byte, so a text of line feeds loses its last line ending while one of CR LF ends in
  // a lone carriage return. There is always a byte to take, as at least one line and its ending
  // were added.
  if (next() % 3 == 0) text.pop_back();
  return text;
}

// Goes from small to large: the snippets, whose events are known, then generated texts, then the
// shapes, then long texts whose meaning is settled late.
TEST(MarkdownEvents, ALongTextReadInPiecesGivesTheSameEvents) {
  for (const Case& c : cases()) expect_same_in_pieces(c.text, c.name);
  // The condition looks at the whole test, so a failure among the snippets skips these rounds, and
  // the first bad round is the last one run.
  for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
    expect_same_in_pieces(mixed_lines(static_cast<std::uint32_t>(round)), "lines " + std::to_string(round));
    expect_same_in_pieces(test::mixed_syntax(static_cast<std::uint32_t>(round)), "syntax " + std::to_string(round));
  }
  for (const pathological::Shape& shape : pathological::shapes()) {
    // Four kilobytes suffice, for cost is not measured here: each shape is read four times, and
    // 4096 bytes are 64 times the largest piece.
    expect_same_in_pieces(shape.make(4096), std::string(shape.name));
  }
  // In several of these the end decides how the beginning is read. An underline of "===" turns all
  // the "a" lines before it into one heading, and "[x]: /u" at the end makes a link of the "[x]"
  // at the top. Events given out for an early piece without regard to what follows would differ
  // from the whole reading.
  const std::vector<std::pair<std::string, std::string>> texts{
      {"a paragraph of short lines", pathological::repeated_to(4096, "a\n")},
      {"a paragraph turned heading at its end", pathological::repeated_to(4096, "a\n", "", "===\n")},
      {"a table's header at a paragraph's end", pathological::repeated_to(4096, "a\n", "", "|-|\n|b|\n")},
      {"emphasis over many lines", pathological::repeated_to(4096, "a\n", "*", "b*\n")},
      {"a fence over blank lines", pathological::repeated_to(4096, "a\n\n", "```\n", "```\nafter\n")},
      {"an HTML block over blank lines", pathological::repeated_to(4096, "a\n\n", "<pre>\n", "</pre>\nafter\n")},
      {"a link defined at the end", pathological::repeated_to(4096, "a\n\n", "[x]\n\n", "[x]: /u\n")},
      {"headings", pathological::repeated_to(4096, "# a\n")},
      {"a loose list", pathological::repeated_to(4096, "- a\n\n")},
      {"lazy lines of a quote", pathological::repeated_to(4096, "a\n", "> q\n")},
      {"lines of a list item", pathological::repeated_to(4096, "a\n", "- i\n")},
      // What the parser reads otherwise than the source has it, halfway.
      {"bytes not UTF-8 in a paragraph", pathological::repeated_to(2048, "x\n") + "\x88\xF5\x87\xFA" "x\n" +
                                             pathological::repeated_to(2048, "x\n")},
      {"a NUL in a paragraph", pathological::repeated_to(2048, "x\n") + std::string("a\0b\n", 4) +
                                   pathological::repeated_to(2048, "x\n")},
      {"an entity in a paragraph", pathological::repeated_to(2048, "x\n") + "&#0; &amp;\n" +
                                       pathological::repeated_to(2048, "x\n")},
  };
  for (const auto& [name, text] : texts) {
    expect_same_in_pieces(text, name);
    // Each line ending is now two bytes, so ranges and possible cuts move. The text is read at
    // once again as well, and the two readings still have the same bytes before them.
    expect_same_in_pieces(pathological::with_line_endings(text, "\r\n"), name + " (CR LF)");
  }
}

// Long blocks of each kind, the lines inside them chosen to end them, to
// turn them into something else or to be read otherwise after a cut: a
// fence's content, a table's rows, a list's items, a quote's lines.
std::string long_block(std::uint32_t number) {
  // A block is its head, written once, followed by lines drawn from the list. The head has to end
  // in a line feed, since the first drawn line is added straight after it.
  struct Kind {
    std::string_view head;
    std::vector<std::string_view> lines;
  };
  // The first line of each list is the filler used most, so it should simply continue the block;
  // new lines belong after it. The others sit close to a limit: inside a fence of three backticks
  // "````" closes it, while "```x" and one indented by four spaces do not. Nine digits still make
  // a list marker in "123456789. h", and ten in the line after it do not.
  static const std::vector<Kind> kinds{
      {"```\n", {"a", "", "  b", "``", "```", "````", " ```", "    ```", "~~~", "\t```", "- x", "| a |", "*em", "```x"}},
      {"~~~~ info\n", {"a", "~~~", "~~~~~", "```", "", "  ~~~~", "b\\", "<div>"}},
      {"  ```\n", {"a", "  b", "   c", "\td", "  ```", ""}},
      {"| a | b |\n|---|:-:|\n",
       {"| c | d |", "| e |", "| f | g | h |", "|x\\|y| z |", "| *em* | `c|d` |", "|", "| [l](u) | ![i](s) |",
        "no pipe", "> quote", "", "| - |", "  | i |", "    | code |", "|---|---|", "| a |  "}},
      {"a\nb | c\n-|-\n", {"| d | e |", "f | g", "| h", ""}},
      {"- a\n",
       {"- b", "- c", "  more", "lazy", "  - nested", "    - deeper", "- [ ] task", "- [x] done", "+ other", "* star",
        "- - -", "-", "", "- ```", "  code", "- > q", "1. one", "  ```", "- <div>", "---", "- b  "}},
      {"1. a\n", {"2. b", "3) c", "10. d", "  e", "1. f", "", "- g", "123456789. h", "1234567890. i"}},
      {"* a\n", {"* b", "- c", "* d", "  * e", "***", "* f"}},
      {"> a\n", {"> b", "c", ">", "> - i", "> ```", "> | t |", "d"}},
  };
  // The same generator as in mixed_lines with another starting value, so that a round here does
  // not draw the same numbers as the round of that number there.
  std::uint32_t seed = number * 2654435761u + 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string text;
  // Drawn before the blocks but applied only at the return, because heads and lines are put
  // together with line feeds.
  const std::string_view ending = next() % 4 == 0 ? "\r\n" : "\n";
  // One to three blocks; the draw in the initializer is made once and the loop counts it down.
  for (std::size_t block = 1 + next() % 3; block > 0; --block) {
    const Kind& kind = kinds[next() % kinds.size()];
    text += kind.head;
    // Between 20 and 219 lines, so a block of even the shortest lines is mostly cut several times
    // by pieces of 1 and 7 bytes.
    const std::size_t lines = 20 + next() % 200;
    for (std::size_t i = 0; i < lines; ++i) {
      // Mostly the block's plainest line, so that its stretches are long.
      const std::size_t pick = next() % (kind.lines.size() * 4);
      // Three picks in four lie past the list and give the filler, and pick 0 gives it too. With a
      // list of four lines the picks are 0 to 15, and 13 of those 16 are the filler.
      text += pick < kind.lines.size() ? kind.lines[pick] : kind.lines[0];
      text += '\n';
    }
    // Half of the time a paragraph between blank lines stands after the block. Otherwise the next
    // head follows directly and is read as the open block sees it: "- a" after a fence still open
    // is code and not a list.
    if (next() % 2 == 0) text += "\nafter\n\n";
  }
  // Converted as one text at the end, so that the line feeds inside the heads change along with
  // those of the lines.
  return pathological::with_line_endings(text, ending);
}

TEST(MarkdownEvents, ALongBlockReadInPiecesGivesTheSameEvents) {
  // Each kind of block appears long and plain and, for many, with a last line that closes it or
  // changes what came before. A blank line before the last item makes a whole list loose, so items
  // far above it gain paragraphs; "> ===" does the like to a quote's paragraph, which becomes a
  // heading.
  const std::vector<std::pair<std::string, std::string>> texts{
      {"a fenced code block", pathological::repeated_to(4096, "a\n", "```\n")},
      {"a fenced code block closed", pathological::repeated_to(4096, "a\n", "```c\n", "```\nafter\n")},
      {"a fence closed by a longer one", pathological::repeated_to(4096, "a\n```\n", "````\n", "`````\nb\n")},
      {"a fence of tildes with blank lines", pathological::repeated_to(4096, "a\n\n", "~~~\n", "~~~\n# h\n")},
      {"an indented fence", pathological::repeated_to(4096, "  a\n b\n", "   ```\n")},
      {"a fence after a paragraph", pathological::repeated_to(4096, "a\n", "p\n```\n")},
      {"fences one after another", pathological::repeated_to(4096, "```\na\nb\nc\n```\n")},
      {"a table", pathological::repeated_to(4096, "| a |\n", "| h |\n|---|\n")},
      {"a table of two columns", pathological::repeated_to(4096, "| a | *b* |\n", "| h | i |\n|:--|--:|\n")},
      {"a table ended by a paragraph", pathological::repeated_to(4096, "| a |\n", "| h |\n|---|\n", "b\n")},
      {"a table under a paragraph", pathological::repeated_to(4096, "| a | b |\n", "p\nq | r\n-|-\n")},
      {"a table of rows without pipes", pathological::repeated_to(4096, "a\n| b |\n", "h\n-\n")},
      {"tables one after another", pathological::repeated_to(4096, "| h |\n|---|\n| a |\n\n")},
      {"a tight list", pathological::repeated_to(4096, "- a\n")},
      {"a list loose at its end", pathological::repeated_to(4096, "- a\n", "", "\n- b\n")},
      {"a list loose inside its last item", pathological::repeated_to(4096, "- a\n", "", "- b\n\n  c\n")},
      {"an ordered list", pathological::repeated_to(4096, "1. a\n", "3. s\n")},
      {"an ordered list by parentheses", pathological::repeated_to(4096, "2) a\n", "", "3. b\n")},
      {"a list whose bullet changes", pathological::repeated_to(4096, "- a\n", "", "+ b\n- c\n")},
      {"a list of items of two lines", pathological::repeated_to(4096, "- a\n  b\n")},
      {"a list of lazy lines", pathological::repeated_to(4096, "- a\nb\n")},
      {"a nested list", pathological::repeated_to(4096, "- a\n  - b\n    - c\n")},
      {"a task list", pathological::repeated_to(4096, "- [ ] a\n- [x] b\n")},
      {"a list of fences", pathological::repeated_to(4096, "- ```\n  a\n")},
      {"a list ended by a rule", pathological::repeated_to(4096, "- a\n", "", "- - -\n- b\n")},
      {"a quote", pathological::repeated_to(4096, "> a\n")},
      {"a quote of lazy lines", pathological::repeated_to(4096, "> a\nb\n")},
      {"a quote turned heading at its end", pathological::repeated_to(4096, "> a\n", "", "> ===\n")},
      {"a quote turned table at its end", pathological::repeated_to(4096, "> a\n", "", "> b | c\n> -|-\n")},
      {"a quote with a nested one at its end", pathological::repeated_to(4096, "> a\n", "", "> > b\nc\n")},
      {"emphasis over a quote's lines", pathological::repeated_to(4096, "> a\n", "> *", "> b*\n")},
      {"a quote of hard breaks", pathological::repeated_to(4096, "> a  \n> b\\\n")},
      {"a quote of paragraphs", pathological::repeated_to(4096, "> a\n> b\n>\n")},
      {"a quote indented", pathological::repeated_to(4096, "   >  a\n >b\n")},
      {"a quote of entities", pathological::repeated_to(4096, "> a\n", "", "> &amp; x\n> y\n")},
  };
  for (const auto& [name, text] : texts) {
    expect_same_in_pieces(text, name);
    expect_same_in_pieces(pathological::with_line_endings(text, "\r\n"), name + " (CR LF)");
    // Lone carriage returns are tried here as well, which the test above leaves out. They keep the
    // ranges of the line feed text but leave no line feed to look for when a place to cut is
    // sought.
    expect_same_in_pieces(pathological::with_line_endings(text, "\r"), name + " (CR)");
  }
  // Runs only if the named texts above all agreed, since those are easier to read in a failure.
  // The number in the name is the argument of long_block that makes the text again.
  for (int round = 0; round < 1500 && !::testing::Test::HasFailure(); ++round) {
    expect_same_in_pieces(long_block(static_cast<std::uint32_t>(round)), "block " + std::to_string(round));
  }
}

}  // namespace
}  // namespace mw::markdown
