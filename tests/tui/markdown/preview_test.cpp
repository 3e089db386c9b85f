// The preview of a note: the lines each construct renders to, and the
// styles of the pieces that carry meaning.

#include "tui/markdown/preview.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_deadline.hpp"
#include "tui/context/editor_caches.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/wrap.hpp"

namespace mw::tui::markdown::preview {
namespace {

using theme::Slot;

// Keeps the text of each line and drops the styles, so the tables below can state plain strings;
// styles are checked apart, in PiecesCarryTheirStyles.
std::vector<std::string> rendered(const Text& text) {
  std::vector<std::string> lines;
  for (const Line& line : text.lines) {
    std::string row;
    for (const Span& piece : line.spans) row += piece.content;
    lines.push_back(row);
  }
  return lines;
}

// The line drawn for a thematic break and under a table's header: 40 columns, but 120 bytes, since
// the character takes three bytes in UTF-8.
std::string rule() {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "─";
  return line;
}

struct Case {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <std::size_t N>
void expect_rendered(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(rendered(render_preview(c.markdown)), c.lines) << c.name;
}

// The styles expected here come from the dark palette, and one test switches the theme, so the
// dark one is set anew before each test.
class Preview : public ::testing::Test {
 protected:
  void SetUp() override { theme::set_current_theme(theme::ThemeId::Dark); }

  static Style colour(Slot slot) { return fg(theme::dark_palette[slot]); }
  static Style code() { return colour(Slot::md_code).patch(bg(theme::dark_palette[Slot::md_code_background])); }
};

// Headings, lists, code blocks and thematic breaks are followed by an empty line, while paragraphs
// and tables are not; many of the expected endings follow from that. Inline code is padded with a
// space on both sides, so "A " and " b " make "A  b ". In a loose list the bullet stands on a line
// of its own, above the item's paragraph.
TEST_F(Preview, EdgeCases) {
  const Case cases[] = {
      {"a heading over a paragraph", "## Title\n\nText", {"Title", "", "Text"}},
      {"two paragraphs", "one\n\ntwo", {"one", "two"}},
      {"a tight list", "- a\n- b", {"• a", "• b", ""}},
      {"a nested list", "- a\n  - b\n- c", {"• a", "  • b", "• c", ""}},
      {"a loose list at the top", "- a\n\n- b", {"• a", "• ", "b", ""}},
      {"a loose list after a paragraph", "x\n\n- a\n\n- b", {"x", "• ", "a", "• ", "b", ""}},
      {"ordered items get bullets", "1. a\n2. b", {"• a", "• b", ""}},
      {"task boxes", "- [ ] a\n- [x] b", {"• ☐ a", "• ☑ b", ""}},
      {"a fenced code block", "```rust\nlet x;\n  y\n```", {"  let x;", "    y", ""}},
      {"inline code in a heading", "# A `b`", {"A  b ", ""}},
      {"a thematic break", "a\n\n---\n\nb", {"a", rule(), "", "b"}},
      {"a table", "| a | b |\n|---|---|\n| 1 | 2 |", {"a │ b", rule(), "1 │ 2"}},
      {"a link and an image", "[link](http://x) ![alt](i.png)", {"link alt"}},
      {"an HTML comment", "<!-- marblewick: {\"id\":\"x\"} -->", {}},
      {"an HTML comment before text", "<!-- c -->\n\ntext", {"text"}},
      {"soft and hard breaks", "a\nb  \nc", {"a b", "c"}},
      {"empty text", "", {}},
  };
  expect_rendered(cases);
}

// Every rendered line of a quote begins with its bar once, however the
// line was put together.
TEST_F(Preview, QuoteLinesBeginWithTheirPrefixOnce) {
  // The bar goes before lines with content, once per level of quoting. The empty line that closes
  // a list, code block or break inside the quote carries no bar.
  const Case cases[] = {
      {"lines of one paragraph", "> a\n> b", {"│ a", "│ b"}},
      {"inline formatting inside", "> c *d* e\n> **f**", {"│ c d e", "│ f"}},
      {"two paragraphs", "> a\n>\n> b", {"│ a", "│ b"}},
      {"a list", "> - x\n> - y", {"│ • x", "│ • y", ""}},
      {"a nested quote", "> a\n> > b", {"│ a", "│ │ b"}},
      {"code inside", "> ```\n> x\n> ```", {"│   x", ""}},
      {"a break inside", "> a\n>\n> ---", {"│ a", "│ " + rule(), ""}},
  };
  expect_rendered(cases);
}

TEST_F(Preview, PiecesCarryTheirStyles) {
  const Style heading = colour(Slot::md_heading).patch(add(Modifier::Bold));
  {
    const Text text = render_preview("# A `b`");
    // The size is asserted since both pieces are indexed below; the space before the code belongs
    // to the heading's piece.
    ASSERT_EQ(text.lines[0].spans.size(), 2u);
    EXPECT_EQ(text.lines[0].spans[0], Span("A ", heading));
    EXPECT_EQ(text.lines[0].spans[1], Span(" b ", code())) << "inline code is not bold";
  }
  {
    const Text text = render_preview("- [ ] a\n- [x] *b*");
    EXPECT_EQ(text.lines[0].spans[0], Span("• ", colour(Slot::md_list_marker)));
    // Bullet, box and text are separate pieces, in that order. The box has its own colour for open
    // and done, and the item's text starts at index 2.
    EXPECT_EQ(text.lines[0].spans[1], Span("☐ ", colour(Slot::md_checkbox_todo)));
    EXPECT_EQ(text.lines[1].spans[1], Span("☑ ", colour(Slot::md_checkbox_done)));
    EXPECT_EQ(text.lines[1].spans[2], Span("b", colour(Slot::md_italic).patch(add(Modifier::Italic))));
  }
  {
    const Text text = render_preview("```\nx\n```");
    EXPECT_EQ(text.lines[0].spans[0], Span("  x", code()));
  }
  {
    // The spaces between the constructs are pieces as well, which is why the link, the image's
    // text and the struck link are at 0, 2 and 4.
    const Text text = render_preview("[l](u) ![alt](i) ~~[s](u)~~");
    EXPECT_EQ(text.lines[0].spans[0], Span("l", colour(Slot::md_link).patch(add(Modifier::Underlined))));
    EXPECT_EQ(text.lines[0].spans[2], Span("alt"));
    // Nested inline styles add up their modifiers, while the colour is that of the innermost
    // construct, here the link.
    EXPECT_EQ(text.lines[0].spans[4],
              Span("s", colour(Slot::md_link).patch(add(Modifier::CrossedOut | Modifier::Underlined))));
  }
  {
    const Text text = render_preview("| a | b |\n|---|---|");
    EXPECT_EQ(text.lines[0].spans[1], Span(" │ ", colour(Slot::text_tertiary)));
    EXPECT_EQ(text.lines[1].spans[0], Span(rule(), colour(Slot::text_tertiary)));
  }
  {
    const Text text = render_preview("---\n\n> q");
    EXPECT_EQ(text.lines[0].spans[0], Span(rule(), colour(Slot::md_blockquote)));
    EXPECT_EQ(text.lines[2].spans[0], Span("│ ", colour(Slot::md_blockquote)));
    EXPECT_EQ(text.lines[2].spans[1], Span("q", colour(Slot::md_blockquote)));
  }
}

// Counts bytes and not columns, prefixes included, so the result can be set against the size of
// the note.
std::size_t drawn_bytes(const std::vector<Line>& lines) {
  std::size_t bytes = 0;
  for (const Line& line : lines) {
    for (const Span& piece : line.spans) bytes += piece.content.size();
  }
  return bytes;
}

// The columns before a line's own text: its quote bars and indentation.
std::size_t prefix_columns(const Line& line) {
  std::size_t columns = 0;
  for (const Span& piece : line.spans) {
    for (std::size_t i = 0; i < piece.content.size(); ++i) {
      const char c = piece.content[i];
      // The bar takes three bytes, so it is compared as a three-byte string. Any other character,
      // a bullet too, ends the prefix.
      if (c != ' ' && piece.content.compare(i, 3, "│") != 0) return columns;
      // Together with the loop's own step this passes the bar's three bytes and counts them as one
      // column: "│ │ q" gives 4.
      if (c != ' ') i += 2;
      ++columns;
    }
  }
  return columns;
}

// Nesting is cheap to write ("- " or "> " a level) and drawn on every line
// it holds: past what a pane shows it is drawn no deeper, so a note's
// preview stays within a few times its bytes.
TEST_F(Preview, DeepNestingIsDrawnWithinThePane) {
  // These notes are small, but nest thousands of levels deep. Drawn in full, each row would repeat
  // the whole prefix, and the output would grow with the square of the note.
  const struct {
    const char* what;
    std::string markdown;
  } cases[] = {
      {"list markers on one line", [] {
         std::string text;
         for (int i = 0; i < 32768; ++i) text += "- ";
         return text + "a";
       }()},
      {"quote markers, then lines that continue the quote", [] {
         std::string text;
         for (int i = 0; i < 16384; ++i) text += "> ";
         text += "a\n";
         // A plain line continues the quoted paragraph at its full depth. Without a bound, 16384
         // lines with 16384 bars each would come to some 268 million bars.
         for (int i = 0; i < 16384; ++i) text += "b\n";
         return text;
       }()},
      {"quotes and lists in turn", [] {
         std::string text;
         for (int i = 0; i < 8192; ++i) text += "> - ";
         return text + "a";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::failure_within(std::chrono::seconds(60),
                                   [&] {
                                     const HighlightCache::Preview preview = render_preview_rows(c.markdown, 80);
                                     const std::vector<Line> rows = preview.rows.lines(0, preview.rows.size());
                                     for (const Line& row : rows) {
                                       // 40 columns is half of the 80-column pane, the share that
                                       // quote bars and indentation may take.
                                       if (prefix_columns(row) > 40) return false;
                                     }
                                     // Rows must exist, or a preview that drew nothing would pass
                                     // the size limit.
                                     return !rows.empty() && drawn_bytes(rows) <= 64 * c.markdown.size();
                                   }),
              "");
  }
  // Within the bound every level is drawn.
  const Text nested = render_preview("- a\n  - b\n    - c", 6);
  EXPECT_EQ(rendered(nested), (std::vector<std::string>{"• a", "  • b", "    • c", ""}));
  // "d" would be indented by 6. With a bound of 4 it is drawn level with "c", keeping its bullet
  // and text; depth is lost, content is not.
  const Text capped = render_preview("- a\n  - b\n    - c\n      - d", 4);
  EXPECT_EQ(rendered(capped), (std::vector<std::string>{"• a", "  • b", "    • c", "    • d", ""}));
  // Three bars would take 6 columns, so two are drawn.
  EXPECT_EQ(rendered(render_preview("> > > q", 4)), (std::vector<std::string>{"│ │ q"}));
  // An item that opens with a list shows its bullet beside its own.
  EXPECT_EQ(rendered(render_preview("- - - a\n- b")), (std::vector<std::string>{"• • • a", "• b", ""}));
}

// A header far wider than its rows: the rows are not filled out to it.
TEST_F(Preview, AWideTableIsDrawnWithinAFewTimesItsBytes) {
  // The header and the delimiter row take 8001 bytes each and the 990 rows 1980, so the note has
  // 17,982 bytes. Filling the rows out to 4000 cells would draw nearly four million cells, far
  // above the limit of eight times the note.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "x|";
  text += "\n";
  for (int i = 0; i < 4000; ++i) text += "-|";
  text += "\n";
  for (int i = 0; i < 990; ++i) text += "x\n";
  EXPECT_EQ(test::failure_within(std::chrono::seconds(60),
                                 [&] {
                                   const HighlightCache::Preview preview = render_preview_rows(text, 80);
                                   return !preview.rows.empty() &&
                                          drawn_bytes(preview.rows.lines(0, preview.rows.size())) <= 8 * text.size();
                                 }),
            "");
}

// Each row's characters with the style each is drawn in.
std::vector<std::pair<char, Style>> drawn(const Line& row) {
  // The kept rows may divide a line into other pieces than the wrapped ones do. Pairing each byte
  // with its style makes the comparison blind to where the pieces are cut.
  std::vector<std::pair<char, Style>> out;
  for (const Span& piece : row.spans) {
    for (const char c : piece.content) out.emplace_back(c, piece.style);
  }
  return out;
}

// The kept preview, made a line at a time and packed, draws what wrapping
// the whole rendered preview draws, row by row and style by style.
TEST_F(Preview, TheKeptRowsDrawTheWrappedPreview) {
  // One paragraph of 42,000 bytes with a change of style every few characters, so that rows break
  // in and around styled pieces at all three widths.
  std::string long_paragraph;
  for (int i = 0; i < 3000; ++i) long_paragraph += "word *em* `c` ";
  const std::string notes[] = {
      "# Title\n\nSome words that wrap around the edge of a narrow pane, **bold** and *not*.\n",
      "- [ ] a task\n- [x] done *b*\n  - nested\n\n> quoted\n> lines\n\n```\ncode  kept\n```\n",
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n[l](u) ![alt](i) ~~[s](u)~~\n",
      long_paragraph,
      "a\nb\nc\n\n\n    indented code\n" + std::string(300, ' ') + "x\n",
  };
  for (const std::string& note : notes) {
    for (const std::uint16_t width : {7, 40, 80}) {
      SCOPED_TRACE(note.substr(0, 40) + " at " + std::to_string(width));
      std::vector<Line> expected;
      // The nesting bound must be the one render_preview_rows uses for the same pane, half its
      // width, or deep lines would differ before any wrapping.
      for (const Line& line : render_preview(note, width / 2).lines) {
        for (Line& row : wrap_line(line, width, false)) expected.push_back(std::move(row));
      }
      const HighlightCache::Preview kept = render_preview_rows(note, width);
      // Asserted before the loop, which reads both lists by the same index.
      ASSERT_EQ(kept.rows.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(drawn(kept.rows.line(i)), drawn(expected[i])) << i;
    }
  }
}

// The preview of a long note of short lines holds a few times its bytes:
// the rows' characters and a few numbers a row, not a string a character.
TEST_F(Preview, TheKeptRowsOfALongNoteHoldAFewTimesItsBytes) {
  for (const char* line : {"a\n", "- a\n", "# a\n", "> a\n"}) {
    SCOPED_TRACE(line);
    std::string note;
    while (note.size() < 1024 * 1024) note += line;
    const HighlightCache::Preview kept = render_preview_rows(note, 80);
    // An empty preview would hold next to nothing and pass the limit below, so rows are required
    // first.
    ASSERT_FALSE(kept.rows.empty());
    EXPECT_LE(kept.rows.held_bytes(), 8 * note.size());
  }
}

// A theme change shows on the next rendering.
TEST_F(Preview, ColoursComeFromTheCurrentTheme) {
  // If the two palettes shared this colour, the test would pass without the theme having any
  // effect.
  ASSERT_NE(theme::light_palette[Slot::md_heading], theme::dark_palette[Slot::md_heading]);
  theme::set_current_theme(theme::ThemeId::Light);
  const Text text = render_preview("# T");
  // The theme is shared by the whole program, so it is put back before the check. The rendered
  // text keeps the colours it was drawn with.
  theme::set_current_theme(theme::ThemeId::Dark);
  EXPECT_EQ(text.lines[0].spans[0].style.fg, theme::light_palette[Slot::md_heading]);
}

}  // namespace
}  // namespace mw::tui::markdown::preview
