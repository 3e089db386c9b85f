/*
 * Checks `written_back`, which takes a line's markdown, the text shown for it and the edited text,
 * and returns the markdown to store. A table pins down where typed, deleted and pasted text lands
 * relative to the markers, and a sweep then types and deletes at each cluster of a line with mixed
 * spans. Both also run the result through `displayed_text`, which must give back what the user
 * sees. The last tests cover a row that did not change and a shown text that no longer matches the
 * markdown.
 */
#include "desktop/views/editor/rendered/edit_mapper.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "core/text/graphemes.hpp"
#include "core/text/utf16.hpp"

namespace mw::test::rendered_edit_mapper_tests {
namespace {

using views::editor::rendered::written_back;

// Spells a CR as a visible `\r` so that a failure message can be read. Going byte by byte is fine
// because UTF-8 uses no byte below 0x80 inside a multi-byte character.
std::string mapper_shown(const std::u16string& text) {
  std::string out;
  for (const char ch : utf16::to_utf8(text)) {
    out += ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out;
}

// The text shown before the edit is not stored, since the test derives it from `raw`.
struct WriteBackCase {
  const char* what;
  std::u16string raw;
  // What the row shows after the edit; before it, it showed the displayed
  // text of `raw`.
  std::u16string edited;
  std::u16string expected;
};

TEST(RenderedEditMapperTest, WritesARowEditBackKeepingEveryOtherMarker) {
  // Only the texts before and after are known, not the keystroke, so some edits are ambiguous.
  // From `a b c` to `a b  c` either space may be the new one, and both readings must leave it
  // outside the bold markers. A letter at the end of a bold word goes inside instead: `a bx c`
  // gives `a **bx** c`.
  const std::vector<WriteBackCase> cases = {
      // Typing.
      {"typing after a word before a bold span", u"a **b** c", u"ax b c", u"ax **b** c"},
      {"typing at the end of a bold word continues it", u"a **b** c", u"a bx c", u"a **bx** c"},
      {"typing at the start of a bold word goes into it", u"a **b** c", u"a xb c", u"a **xb** c"},
      {"typing after a bold span", u"a **b** c", u"a b xc", u"a **b** xc"},
      {"a space typed before a bold word stays outside it", u"a **b** c", u"a  b c", u"a  **b** c"},
      {"a space typed after a bold word stays outside it", u"a **b** c", u"a b  c", u"a **b**  c"},
      {"typing inside a bold word", u"**abc**", u"abXc", u"**abXc**"},
      {"typing at the end of an italic word", u"a *i* c", u"a ix c", u"a *ix* c"},
      {"typing in a bold-italic span", u"***bi*** z", u"bix z", u"***bix*** z"},
      {"typing after a strikethrough span", u"~~s~~ t", u"s xt", u"~~s~~ xt"},
      {"typing at the end of a strikethrough span", u"x ~~s~~", u"x sy", u"x ~~sy~~"},
      {"typing inside code", u"`code` x", u"coZde x", u"`coZde` x"},
      {"typing inside a link's text keeps its address", u"[link](https://x.io) y", u"liXnk y",
       u"[liXnk](https://x.io) y"},
      {"typing at the end of a link's text goes into it", u"[link](https://x.io) y", u"links y",
       u"[links](https://x.io) y"},
      {"typing in a bold span written with underscores", u"__ab__ c", u"abx c", u"__abx__ c"},
      {"typing after a link", u"[link](https://x.io) y", u"link yz", u"[link](https://x.io) yz"},
      {"typing between escaped markers", u"\\*not\\* b", u"\\*notx\\* b", u"\\*notx\\* b"},
      {"typing into an empty text", u"", u"x", u"x"},
      {"typing in text with no markup", u"plain", u"pla-in", u"pla-in"},
      // Deleting.
      {"deleting inside a bold span", u"a **bc** d", u"a b d", u"a **b** d"},
      {"deleting a whole bold word takes its markers", u"a **b** c", u"a  c", u"a  c"},
      {"deleting across the start of a bold word", u"a **b** c", u"a c", u"a c"},
      {"deleting from inside a bold word past its end", u"a **bc** d", u"a b", u"a **b**"},
      {"deleting a whole code span", u"`x` y", u" y", u" y"},
      {"deleting a whole link takes its address", u"[t](https://u.io) z", u" z", u" z"},
      {"deleting part of a link's text", u"[text](https://u.io)", u"tet", u"[tet](https://u.io)"},
      {"deleting a whole bold-italic word", u"x ***y*** z", u"x  z", u"x  z"},
      {"deleting an escape's backslash", u"a \\*b", u"a *b", u"a *b"},
      {"deleting the text between two bold spans keeps both", u"**a** x **b**", u"ab", u"**a****b**"},
      {"deleting everything", u"**a** *b* `c`", u"", u""},
      // Pasting and replacing a selection.
      {"pasting after a word", u"a **b** c", u"aXY b c", u"aXY **b** c"},
      {"pasting inside a bold word", u"**ab**", u"aXYb", u"**aXYb**"},
      {"replacing a bold word keeps it bold", u"a **b** c", u"a x c", u"a **x** c"},
      {"replacing from a bold word on takes the bold word's style", u"a **b** c", u"a z", u"a **z**"},
      {"replacing from plain text over a bold word", u"a **b** c", u"q c", u"q c"},
      {"replacing a link's text keeps its address", u"see [old](https://u.io)", u"see new", u"see [new](https://u.io)"},
      // Surrogate pairs and combining marks.
      {"typing after an emoji in a bold span", u"**😀** x", u"😀y x", u"**😀y** x"},
      {"an emoji changed for another sharing its high surrogate", u"😀 **b**", u"😃 b", u"😃 **b**"},
      {"deleting an emoji in a bold span", u"**a😀b**", u"ab", u"**ab**"},
      {"a combining mark stays with the letter before a bold span", u"e**b**", u"e\u0301b", u"e\u0301**b**"},
      {"a combining mark at the end of a bold word", u"**e** x", u"e\u0301 x", u"**e\u0301** x"},
      {"a skin tone stays with the emoji before a bold span", u"👍**b**", u"👍🏽b", u"👍🏽**b**"},
      {"deleting a combining mark", u"**e\u0301**", u"e", u"**e**"},
      // Line endings.
      {"a CR ending the line stays at its end", u"a **b** c\r", u"ax b c\r", u"ax **b** c\r"},
      {"also when the view does not show it", u"a **b** c\r", u"ax b c", u"ax **b** c\r"},
      {"typing at the end of a line ending in CR", u"a\r", u"ab", u"ab\r"},
  };
  // Comparing by code unit is not enough for these cases. U+1F600 and U+1F603 share the high
  // surrogate D83D, so only the low half differs, yet the whole emoji has to be replaced. A
  // combining mark or skin tone typed before a bold span likewise belongs to the character on its
  // left, outside the markers.
  for (const WriteBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // One final CR is cut before rendering, so `shown` never ends in the line's CR. The edited
    // text may or may not carry it, and the result must end in it either way: `a **b** c\r`
    // becomes `ax **b** c\r` in both cases.
    const std::u16string shown =
        markdown::displayed_text(c.raw.ends_with(u'\r') ? c.raw.substr(0, c.raw.size() - 1) : c.raw);
    EXPECT_EQ(mapper_shown(written_back(c.raw, shown, c.edited)), mapper_shown(c.expected));
    // What was written shows what the user sees in the row.
    const std::u16string written = written_back(c.raw, shown, c.edited);
    // The view is made before `substr` is called, so it refers to `written` itself. Calling
    // `substr` on the string would return a temporary that is gone by the next statement.
    const std::u16string_view written_body =
        written.ends_with(u'\r') ? std::u16string_view(written).substr(0, written.size() - 1) : written;
    const std::u16string_view edited_body =
        c.edited.ends_with(u'\r') ? std::u16string_view(c.edited).substr(0, c.edited.size() - 1) : c.edited;
    // The CR is left out on both sides, as it was when `shown` was derived.
    EXPECT_EQ(mapper_shown(markdown::displayed_text(written_body)), mapper_shown(std::u16string(edited_body)));
  }
}

// Every single keystroke anywhere in a line with every kind of span: the
// row then shows what the user typed, and no span is lost or gained.
TEST(RenderedEditMapperTest, EveryKeystrokeShowsAsTypedAndKeepsTheSpans) {
  // The shortest spans here, `it` and `bi`, show two characters each. Keep it so: deleting the
  // only character of a span takes its markers too, and the span count checked below would then
  // drop.
  const std::u16string raw = u"a **bold** and *it* with `co de`, ~~gone~~ [link](https://x.io) 😀 e\u0301 ***bi***";
  const std::u16string shown = markdown::displayed_text(raw);
  // Only the number of spans is compared later, not their kinds or ranges.
  const std::size_t span_count = markdown::parse_inline(raw).size();
  const graphemes::Clusters clusters(shown);
  // Positions come from grapheme clusters, so `x` is never put between the two halves of the emoji
  // or between `e` and its combining accent.
  for (const std::size_t at : clusters.boundaries()) {
    std::u16string typed = shown;
    typed.insert(at, u"x");
    SCOPED_TRACE("typing at " + std::to_string(at));
    const std::u16string written = written_back(raw, shown, typed);
    EXPECT_EQ(mapper_shown(markdown::displayed_text(written)), mapper_shown(typed));
    EXPECT_EQ(markdown::parse_inline(written).size(), span_count) << mapper_shown(written);
  }
  for (std::size_t i = 0; i < clusters.count(); ++i) {
    // Cluster offsets are UTF-16 positions in `shown`, so they can be used directly as string
    // indexes.
    const std::size_t begin = clusters.offset_of(i);
    std::u16string erased = shown;
    // One deletion removes a whole cluster, which is two units for the emoji and for `e` with its
    // accent. For the last cluster this asks for `offset_of(count())`, which has to be the end of
    // the text.
    erased.erase(begin, clusters.offset_of(i + 1) - begin);
    SCOPED_TRACE("deleting at " + std::to_string(begin));
    const std::u16string written = written_back(raw, shown, erased);
    EXPECT_EQ(mapper_shown(markdown::displayed_text(written)), mapper_shown(erased));
    // Each span still has at least one character left after a single deletion, so its markers must
    // survive.
    EXPECT_EQ(markdown::parse_inline(written).size(), span_count) << mapper_shown(written);
  }
}

TEST(RenderedEditMapperTest, AnUnchangedRowWritesTheSameMarkdown) {
  EXPECT_EQ(written_back(u"a **b** c", u"a b c", u"a b c"), u"a **b** c");
  // The shown text has the CR and the edited text does not. That difference alone is not an edit,
  // and the CR stays in the markdown.
  EXPECT_EQ(written_back(u"a **b** c\r", u"a b c\r", u"a b c"), u"a **b** c\r");
}

TEST(RenderedEditMapperTest, AStaleRowIsComparedWithWhatTheMarkdownShows) {
  // The shown text passed in does not belong to this markdown, so the edit is measured from `a b
  // c`, which the markdown really displays. The result is a single `x` after `a`, with the bold
  // markers kept.
  EXPECT_EQ(written_back(u"a **b** c", u"something else", u"ax b c"), u"ax **b** c");
}

}  // namespace
}  // namespace mw::test::rendered_edit_mapper_tests
