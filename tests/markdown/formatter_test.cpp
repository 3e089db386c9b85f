/*
 * Runs the formatter's editing commands on short texts and compares the new content, cursor and
 * selection with expected values. Most tests are tables whose cases hold a call and its result,
 * run by check. Offsets count user-perceived characters, so an emoji of several code units is 1,
 * but the last two tests cover the UTF-16 side and the conversion between the two. Inline and
 * block commands take offsets into the whole note, while links and splits take them into one
 * line's content, without its prefix.
 */
#include "core/markdown/formatter.hpp"

#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mw::markdown::formatter {

// Readable failures: the text as UTF-8, then where the cursor and the
// selection are.
void PrintTo(const FormatResult& result, std::ostream* out) {
  *out << '"' << utf16::to_utf8(result.content) << "\" cursor " << result.cursor_offset;
  // The selection is optional, and having none differs from an empty range: a heading put on an
  // empty line returns the empty range 2..2.
  if (result.selection_range) {
    *out << " selecting " << result.selection_range->lower << ".." << result.selection_range->upper;
  } else {
    *out << " selecting nothing";
  }
}

void PrintTo(const Utf16FormatResult& result, std::ostream* out) {
  *out << '"' << utf16::to_utf8(result.content) << "\" cursor " << result.cursor_offset;
  if (result.selection_range) {
    *out << " selecting " << result.selection_range->begin << ".." << result.selection_range->end;
  } else {
    *out << " selecting nothing";
  }
}

namespace formatter_test {

using Kind = EditorToolbarAction::Kind;

// The empty braces leave the optional selection unset.
FormatResult cursor_only(std::u16string content, std::int64_t cursor) { return {std::move(content), cursor, {}}; }

// The cursor is given separately because it need not be the end of the selection: after wrapping
// "hello" in bold it is 9, past the closing marker, while the selection is 2..7.
FormatResult selecting(std::u16string content, std::int64_t cursor, std::int64_t lower, std::int64_t upper) {
  return {std::move(content), cursor, CharacterRange{lower, upper}};
}

// The call is stored and not its result, so the command runs inside check, under the trace with
// the case's name, and not while the table is being built.
struct Case {
  const char* name;
  std::function<FormatResult()> run;
  FormatResult expected;
};

// Runs each case and says which one failed.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

FormatResult bold(std::u16string content, std::int64_t start, std::int64_t end) {
  return toggle_inline_format(std::move(content), u"**", start, end);
}

FormatResult italic(std::u16string content, std::int64_t start, std::int64_t end) {
  return toggle_inline_format(std::move(content), u"*", start, end);
}

FormatResult bullet(std::u16string content, std::int64_t start, std::int64_t end) {
  return toggle_block_prefix(std::move(content), start, end, u"- ");
}

// Emoji and marks that are one character each but several UTF-16 units.
const std::u16string thumb = u"\U0001F44D\U0001F3FD";  // with a skin tone
// Two regional indicators of 2 units each. These constants are at namespace scope, so the lambdas
// in the tables can use them without a capture.
const std::u16string flag = u"\U0001F1EB\U0001F1F7";
// Four emoji of 2 units and three joiners of 1 make 11 units, yet one character.
const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::u16string e_acute = u"e\u0301";  // e and a combining accent

// Markers are removed whether the selection includes them or lies just between them; both ways
// leave the bare word selected. Otherwise a pair is added, and the cursor goes between the markers
// if nothing was selected and after the closing one if something was. In the last case spaces
// touch the selected letter, so the markers of its neighbours do not count as its own.
TEST(MarkdownFormatter, InlineMarkersWrapAndUnwrap) {
  check({
      {"an empty selection gets a pair with the cursor between", [] { return bold(u"abcdef", 3, 3); },
       cursor_only(u"abc****def", 5)},
      {"a selection is wrapped and stays selected", [] { return bold(u"hello", 0, 5); },
       selecting(u"**hello**", 9, 2, 7)},
      {"a selection with its markers is unwrapped", [] { return bold(u"**hello**", 0, 9); },
       selecting(u"hello", 5, 0, 5)},
      {"a selection between markers loses them", [] { return bold(u"**hello**", 2, 7); }, selecting(u"hello", 5, 0, 5)},
      {"strikethrough", [] { return toggle_inline_format(u"a b", u"~~", 2, 3); }, selecting(u"a ~~b~~", 7, 4, 5)},
      {"surrounding markers of another word are left alone", [] { return bold(u"**a** b **c**", 6, 7); },
       selecting(u"**a** **b** **c**", 11, 8, 9)},
  });
}

// A run of asterisks has to be read by its length, or the "**" of bold would pass for italic
// markers. With 2..8 of "***word***" selected, the selection is "*word*": italic strips the
// asterisks inside it and bold strips the pairs outside it. When the selection takes in all three
// asterisks a side, or none of them, another pair is added. Four asterisks have nothing between
// two pairs, so they are wrapped as text.
TEST(MarkdownFormatter, BoldItalicTogglesInEachDirection) {
  check({
      {"italic inside bold adds a pair", [] { return italic(u"**word**", 2, 6); }, selecting(u"***word***", 8, 3, 7)},
      {"bold inside italic adds a pair", [] { return bold(u"*word*", 1, 5); }, selecting(u"***word***", 9, 3, 7)},
      {"italic off bold italic leaves bold", [] { return italic(u"***word***", 2, 8); },
       selecting(u"**word**", 6, 2, 6)},
      {"bold off bold italic leaves italic", [] { return bold(u"***word***", 2, 8); }, selecting(u"*word*", 6, 0, 6)},
      {"bold on a whole bold italic word adds another pair", [] { return bold(u"***a***", 0, 7); },
       selecting(u"*****a*****", 11, 2, 9)},
      {"italic on the word of a bold italic one adds another pair", [] { return italic(u"***a***", 3, 4); },
       selecting(u"****a****", 6, 4, 5)},
      {"four asterisks are not an empty bold pair", [] { return bold(u"****", 0, 4); },
       selecting(u"********", 8, 2, 6)},
  });
}

// Each line decides for itself, so one call can wrap some lines and unwrap others. The new
// selection spans everything rewritten, markers included, with the cursor at its end. Only the
// selected part of the first line is wrapped: in the last case it starts at the b of "ab", which
// gives "a*b*". Blank lines get no markers, since there is nothing to enclose.
TEST(MarkdownFormatter, ASelectionOverSeveralLinesIsToggledLineByLine) {
  check({
      {"each line is wrapped", [] { return bold(u"a\nb", 0, 3); }, selecting(u"**a**\n**b**", 11, 0, 11)},
      {"an empty line stays empty", [] { return bold(u"a\n\nb", 0, 4); }, selecting(u"**a**\n\n**b**", 12, 0, 12)},
      {"a line of spaces stays as it is", [] { return bold(u"a\n  \nb", 0, 6); },
       selecting(u"**a**\n  \n**b**", 14, 0, 14)},
      {"a wrapped line is unwrapped while the others are wrapped", [] { return bold(u"a\n**x**\nb", 0, 9); },
       selecting(u"**a**\nx\n**b**", 13, 0, 13)},
      {"indentation stays in front, trailing spaces go inside", [] { return bold(u"  a  \nb", 0, 7); },
       selecting(u"  **a  **\n**b**", 15, 0, 15)},
      {"unwrapping drops the trailing spaces", [] { return bold(u" **x**  \nb", 0, 10); },
       selecting(u" x\n**b**", 8, 0, 8)},
      {"the text around the selection is kept", [] { return italic(u"keep\nab\ncd\nkeep", 6, 10); },
       selecting(u"keep\na*b*\n*cd*\nkeep", 14, 6, 14)},
  });
}

// The arguments after the text are the line index and the level. The line's old prefix goes first,
// indentation included, and then the new marker is put in front. The selection covers the text
// after the marker: in the quote case "intro" and its line feed are 6 characters and "### " is 4,
// so it starts at 10.
TEST(MarkdownFormatter, HeadingLevelsAreSetNotToggled) {
  check({
      {"a list item becomes a heading with its text selected", [] { return apply_heading(u"- item", 0, 2); },
       selecting(u"## item", 7, 3, 7)},
      {"level 0 removes the heading", [] { return apply_heading(u"### Title", 0, 0); }, selecting(u"Title", 5, 0, 5)},
      {"the same level gives the same line", [] { return apply_heading(u"## Title", 0, 2); },
       selecting(u"## Title", 8, 3, 8)},
      {"another level replaces the old one", [] { return apply_heading(u"## Title", 0, 4); },
       selecting(u"#### Title", 10, 5, 10)},
      {"an empty line gets the marker and the cursor after it", [] { return apply_heading(u"", 0, 1); },
       selecting(u"# ", 2, 2, 2)},
      {"an indented quote loses its indentation and marker",
       [] { return apply_heading(u"intro\n  > quote\nend", 1, 3); }, selecting(u"intro\n### quote\nend", 15, 10, 15)},
      {"a checkbox is replaced", [] { return apply_heading(u"- [x] done", 0, 1); }, selecting(u"# done", 6, 2, 6)},
  });
}

// The selected lines decide together, unlike with inline markers: the prefix is removed only if
// every line that is not blank has it, and otherwise the lines without it get it. A different
// marker is replaced, not stacked, and a checked box counts as different from an unchecked one. A
// selection that ends right after a line feed does not reach into the next line, but an empty
// selection at that place takes the line it stands on.
TEST(MarkdownFormatter, BlockPrefixesToggleOnTheSelectedLines) {
  check({
      {"both lines get the prefix", [] { return bullet(u"a\nb", 0, 3); }, selecting(u"- a\n- b", 7, 0, 7)},
      {"again removes both", [] { return bullet(u"- a\n- b", 0, 7); }, selecting(u"a\nb", 3, 0, 3)},
      {"a selection ending just after a line feed leaves the next line", [] { return bullet(u"a\nb", 0, 2); },
       selecting(u"- a\nb", 3, 0, 3)},
      {"an empty selection at a line's start takes that line", [] { return bullet(u"a\nb", 2, 2); },
       selecting(u"a\n- b", 5, 2, 5)},
      {"a selection to the end of a note ending in a line feed takes the empty last line",
       [] { return bullet(u"a\n", 0, 2); }, selecting(u"- a\n", 4, 0, 4)},
      {"a line with the prefix keeps it while the other gets it", [] { return bullet(u"- a\nb", 0, 5); },
       selecting(u"- a\n- b", 7, 0, 7)},
      {"an indented bullet loses marker and indentation", [] { return bullet(u"  - a", 0, 5); },
       selecting(u"a", 1, 0, 1)},
      {"every bullet character counts as the prefix", [] { return bullet(u"* a", 0, 3); }, selecting(u"a", 1, 0, 1)},
      {"a blank line between is kept as it is", [] { return bullet(u"a\n \nb", 0, 5); },
       selecting(u"- a\n \n- b", 9, 0, 9)},
      {"a heading's marker is replaced", [] { return bullet(u"top\n## h", 4, 8); }, selecting(u"top\n- h", 7, 4, 7)},
      {"numbered items are not renumbered",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::NumberedList}, u"a\nb", 0, 3, 0, u"", u""); },
       selecting(u"1. a\n1. b", 9, 0, 9)},
      {"a second item becomes a first",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::NumberedList}, u"2. x", 0, 4, 0, u"", u""); },
       selecting(u"1. x", 4, 0, 4)},
      {"a checked box becomes an unchecked one",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::Checkbox}, u"- [x] done", 0, 10, 0, u"", u""); },
       selecting(u"- [ ] done", 10, 0, 10)},
      {"unchecked boxes are removed",
       [] {
         // The lines come from the selection 0..15 and not from the line index 0, so both boxes
         // go.
         return apply_toolbar_action(EditorToolbarAction{Kind::Checkbox}, u"- [ ] a\n- [ ] b", 0, 15, 0, u"", u"");
       },
       selecting(u"a\nb", 3, 0, 3)},
      {"a quote", [] { return apply_toolbar_action(EditorToolbarAction{Kind::Blockquote}, u"q", 1, 1, 0, u"", u""); },
       selecting(u"> q", 3, 0, 3)},
  });
}

// The selection marks what is to be typed next: the link text if nothing was selected, otherwise
// the url. In the case with a prefix, 4 characters for "top" and its line feed, 2 for the prefix
// and 11 for "see [site](" put the url at 17. A link is recognised by "](" in the middle, so
// brackets and parentheses in another order are wrapped as ordinary text.
TEST(MarkdownFormatter, LinksSelectTheirPlaceholders) {
  check({
      {"nothing selected gives a placeholder with its text selected",
       [] { return insert_link(u"see ", 0, 4, 4, u"see ", u""); }, selecting(u"see [link text](url)", 14, 5, 14)},
      {"a selected word becomes the link's text with the url selected",
       [] { return insert_link(u"visit site", 0, 6, 10, u"visit site", u""); },
       selecting(u"visit [site](url)", 16, 13, 16)},
      {"a selected link becomes its text, selected",
       [] { return insert_link(u"[site](x)", 0, 0, 9, u"[site](x)", u""); }, selecting(u"site", 4, 0, 4)},
      {"offsets are of the line's content, after its prefix",
       [] { return insert_link(u"top\n- see site\nend", 1, 4, 8, u"see site", u"- "); },
       selecting(u"top\n- see [site](url)\nend", 20, 17, 20)},
      {"a bracket after the parenthesis is no link", [] { return insert_link(u"[a(b]c)", 0, 0, 7, u"[a(b]c)", u""); },
       selecting(u"[[a(b]c)](url)", 13, 10, 13)},
      {"the toolbar's link reads the line's parts",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::Link}, u"> go", 2, 2, 0, u"go", u"> "); },
       selecting(u"> go[link text](url)", 14, 5, 14)},
  });
}

// A split leaves the text before the offset untouched, even its trailing space, and puts the
// cursor after the new line's marker: "- one " with its line feed is 7 characters and "- " makes
// 9. An empty item keeps its marker, but the new line gets none. After a merge of two lines with
// text, the cursor is where they meet. If the line above is blank, its spaces go and the lower
// line stays whole.
TEST(MarkdownFormatter, SplitReopensAListAndMergeDropsTheNextMarker) {
  check({
      {"a bullet goes on", [] { return split_line(u"- one two", 0, 4, u"one two", u"- "); },
       cursor_only(u"- one \n- two", 9)},
      {"a number goes on with the next one",
       [] { return split_line(u"a\n1. first second", 1, 6, u"first second", u"1. "); },
       cursor_only(u"a\n1. first \n2. second", 15)},
      {"a checked box goes on unchecked", [] { return split_line(u"- [x] ab", 0, 1, u"ab", u"- [x] "); },
       cursor_only(u"- [x] a\n- [ ] b", 14)},
      {"a quote goes on", [] { return split_line(u"> ab", 0, 2, u"ab", u"> "); }, cursor_only(u"> ab\n> ", 7)},
      {"an empty item ends the list", [] { return split_line(u"x\n- ", 1, 0, u"", u"- "); },
       cursor_only(u"x\n- \n", 5)},
      {"a heading does not go on", [] { return split_line(u"# Title", 0, 5, u"Title", u"# "); },
       cursor_only(u"# Title\n", 8)},
      {"merging up drops the line's prefix", [] { return merge_with_previous_line(u"a\n- b", 1, u"b", u"- "); },
       cursor_only(u"ab", 1)},
      {"merging onto a blank line keeps the prefix",
       [] { return merge_with_previous_line(u"   \n- b\nc", 1, u"b", u"- "); }, cursor_only(u"- b\nc", 3)},
      {"merging down drops the next line's marker and indentation",
       [] { return merge_with_next_line(u"- a\n  - [x] b\nc", 0, u"a", u"- "); }, cursor_only(u"- ab\nc", 3)},
  });
}

// One call takes off a tab or up to two spaces, and the cursor goes to the end of the line, even
// when nothing changes. A space with a combining mark is a single character; removing the space
// alone would leave the accent without its base.
TEST(MarkdownFormatter, IndentAndOutdent) {
  check({
      {"indent puts two spaces in front", [] { return indent_line(u"a\nb", 1); }, cursor_only(u"a\n  b", 5)},
      {"outdent removes a tab", [] { return outdent_line(u"x\n\tb", 1); }, cursor_only(u"x\nb", 3)},
      {"outdent removes one space", [] { return outdent_line(u" b", 0); }, cursor_only(u"b", 1)},
      {"outdent removes two of three spaces", [] { return outdent_line(u"   b\nc", 0); }, cursor_only(u" b\nc", 2)},
      {"outdent leaves an unindented line", [] { return outdent_line(u"b", 0); }, cursor_only(u"b", 1)},
      {"a space under a combining mark is no indentation", [] { return outdent_line(u" \u0301b", 0); },
       cursor_only(u" \u0301b", 2)},
  });
}

// Counting code units would give other numbers. In the first case the thumb is character 3 of the
// result, so the selection is 3..4 and the cursor, after two more asterisks, is 6.
TEST(MarkdownFormatter, ClustersCountAsOneCharacterInsideTheSelection) {
  check({
      {"an emoji with a skin tone", [] { return bold(u"a" + thumb + u"b", 1, 2); },
       selecting(u"a**" + thumb + u"**b", 6, 3, 4)},
      {"a flag", [] { return italic(flag + u" Paris", 0, 1); }, selecting(u"*" + flag + u"* Paris", 3, 1, 2)},
      {"a combining accent", [] { return bold(u"caf" + e_acute + u" noir", 0, 4); },
       selecting(u"**caf" + e_acute + u"** noir", 8, 2, 6)},
      {"a family emoji before the cursor", [] { return bold(family + u"x", 1, 1); }, cursor_only(family + u"****x", 3)},
      {"unwrapping around an emoji", [] { return bold(u"**" + thumb + u"**", 2, 3); }, selecting(thumb, 1, 0, 1)},
      {"lines after an emoji line", [] { return bullet(thumb + flag + u"\nb", 3, 3); },
       selecting(thumb + flag + u"\n- b", 6, 3, 6)},
      {"every line of a selection", [] { return bold(flag + u"\n" + e_acute, 0, 3); },
       selecting(u"**" + flag + u"**\n**" + e_acute + u"**", 11, 0, 11)},
      {"a link around a flag", [] { return insert_link(u"go " + flag, 0, 3, 4, u"go " + flag, u""); },
       selecting(u"go [" + flag + u"](url)", 10, 7, 10)},
      {"a heading after an accented line", [] { return apply_heading(e_acute + u"\nt", 1, 1); },
       selecting(e_acute + u"\n# t", 5, 4, 5)},
      {"a CR is a character of its line", [] { return apply_heading(u"a\r\nb", 1, 1); },
       selecting(u"a\r\n# b", 6, 5, 6)},
  });
}

// The text comes back unchanged and with no selection, except where offsets past the end are
// clamped: 99 becomes 2 in "ab", and the bold pair is then added there. Inline and toolbar calls
// put the cursor at the selection's end. A line index past the last line puts it at the end of the
// text, counted in characters, so "a" and the thumb give 2.
TEST(MarkdownFormatter, UnusableInputGivesTheTextBack) {
  check({
      {"an empty marker", [] { return toggle_inline_format(u"abc", u"", 1, 2); }, cursor_only(u"abc", 2)},
      {"a heading past the last line", [] { return apply_heading(u"a\nb", 5, 2); }, cursor_only(u"a\nb", 3)},
      {"a link past the last line", [] { return insert_link(u"a" + thumb, 1, 0, 0, u"", u""); },
       cursor_only(u"a" + thumb, 2)},
      {"a split past the last line", [] { return split_line(u"a", 1, 0, u"", u""); }, cursor_only(u"a", 1)},
      {"a merge up of the first line", [] { return merge_with_previous_line(u"a\nb", 0, u"a", u""); },
       cursor_only(u"a\nb", 0)},
      {"a merge down of the last line", [] { return merge_with_next_line(u"a\nb", 1, u"b", u""); },
       cursor_only(u"a\nb", 3)},
      {"a merge down past the last line", [] { return merge_with_next_line(u"a", 4, u"", u""); }, cursor_only(u"a", 1)},
      {"an indent past the last line", [] { return indent_line(u"ab", 1); }, cursor_only(u"ab", 2)},
      {"an outdent past the last line", [] { return outdent_line(u" a", 3); }, cursor_only(u" a", 2)},
      {"a list over blank lines", [] { return bullet(u"\n  \n", 0, 4); }, cursor_only(u"\n  \n", 4)},
      {"a list on an empty note", [] { return bullet(u"", 0, 0); }, cursor_only(u"", 0)},
      {"a selection past the end is clamped to it", [] { return bold(u"ab", 99, 99); }, cursor_only(u"ab****", 4)},
      {"undo edits nothing",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::Undo}, u"abc", 1, 2, 0, u"abc", u""); },
       cursor_only(u"abc", 2)},
      {"the preview toggle edits nothing",
       [] { return apply_toolbar_action(EditorToolbarAction{Kind::TogglePreview}, u"abc", 0, 0, 0, u"abc", u""); },
       cursor_only(u"abc", 0)},
  });
}

TEST(MarkdownFormatter, TheToolbarReachesEachCommand) {
  const std::u16string note = u"one\ntwo";
  // "two" selected, on line 1.
  const auto toolbar = [&note](EditorToolbarAction action) {
    // Passes both the selection in the note and the line's index and content, because commands
    // differ in which they use: headings go by the line, bold by the selection. Each call starts
    // from the same unedited note.
    return apply_toolbar_action(action, note, 4, 7, 1, u"two", u"");
  };
  EXPECT_EQ(toolbar(EditorToolbarAction::heading(2)), selecting(u"one\n## two", 10, 7, 10));
  EXPECT_EQ(toolbar({Kind::Bold}), selecting(u"one\n**two**", 11, 6, 9));
  EXPECT_EQ(toolbar({Kind::Italic}), selecting(u"one\n*two*", 9, 5, 8));
  EXPECT_EQ(toolbar({Kind::Strikethrough}), selecting(u"one\n~~two~~", 11, 6, 9));
  // Block prefixes select the whole line from 4, marker included, whereas the heading above
  // selects only the text behind its marker, from 7.
  EXPECT_EQ(toolbar({Kind::BulletList}), selecting(u"one\n- two", 9, 4, 9));
  EXPECT_EQ(toolbar({Kind::Checkbox}), selecting(u"one\n- [ ] two", 13, 4, 13));
  EXPECT_EQ(toolbar({Kind::Blockquote}), selecting(u"one\n> two", 9, 4, 9));
  // The link's selection is of the line's content: "wo".
  EXPECT_EQ(apply_toolbar_action({Kind::Link}, note, 1, 3, 1, u"two", u""), selecting(u"one\nt[wo](url)", 13, 10, 13));
  // Actions that change no text still drop the selection and leave the cursor at its end.
  EXPECT_EQ(toolbar({Kind::Redo}), cursor_only(note, 7));
  EXPECT_EQ(toolbar({Kind::VersionHistory}), cursor_only(note, 7));
}

TEST(MarkdownFormatter, TheEditorsUtf16OffsetsConvertBothWays) {
  // "a", the thumb (4 units), "b": the editor selects the thumb as 1..5.
  const std::u16string note = u"a" + thumb + u"b";
  // Units 1..5 are characters 1..2. The result is converted back: one letter and two asterisks put
  // the thumb at 3, its 4 units end at 7, and the closing marker ends at 9.
  EXPECT_EQ(apply_toolbar_action_utf16({Kind::Bold}, note, 1, 5, 0, note, u""),
            (Utf16FormatResult{u"a**" + thumb + u"**b", 9, TextRange{3, 7}}));

  // A link's selection is of the line's content.
  const std::u16string line = u"go " + flag;
  // Here 3..7 must be converted against the line's content, where it is the flag; in the note
  // those units would start inside the prefix. The result is in units of the note again, with the
  // url at 14..17.
  EXPECT_EQ(apply_toolbar_action_utf16({Kind::Link}, u"x\n- " + line, 3, 7, 1, line, u"- "),
            (Utf16FormatResult{u"x\n- go [" + flag + u"](url)", 17, TextRange{14, 17}}));

  // A selection that ends inside a character takes all of it.
  EXPECT_EQ(apply_toolbar_action_utf16({Kind::Italic}, note, 1, 3, 0, note, u""),
            (Utf16FormatResult{u"a*" + thumb + u"*b", 7, TextRange{2, 6}}));

  // Character 2 lies after the letter and the thumb's 4 units, so it becomes 5; a missing
  // selection stays missing.
  EXPECT_EQ(to_utf16(cursor_only(note, 2)), (Utf16FormatResult{note, 5, std::nullopt}));
}

TEST(MarkdownFormatter, CharacterOffsetsKeepACrApartFromItsLineFeed) {
  const CharacterOffsets offsets(u"a\r\n" + flag);
  // Unicode's own clusters join CR and LF into one, which would give 3. Counting them apart lets a
  // line end between the two, with the CR as its last character.
  EXPECT_EQ(offsets.count(), 4U);
  EXPECT_EQ(offsets.utf16_offset(2), 2U) << "the LF";
  EXPECT_EQ(offsets.utf16_offset(3), 3U) << "the flag";
  // The offset one past the last character is valid and gives the length in units.
  EXPECT_EQ(offsets.utf16_offset(4), 7U);
  // A unit inside a character gives that character's index, rounding down, while the end of a
  // selection is rounded up to take the whole character.
  EXPECT_EQ(offsets.character_at(5), 3U) << "inside the flag";
  EXPECT_EQ(offsets.character_at(7), 4U);
  EXPECT_EQ(character_count(u"x" + e_acute + family), 3U);
}

}  // namespace formatter_test
}  // namespace mw::markdown::formatter
