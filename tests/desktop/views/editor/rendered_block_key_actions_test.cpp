/*
 * Checks the functions that turn a key press, formatting chord or typed text in one line of a
 * markdown note into new note text plus a focus and caret instruction. Table tests feed a whole
 * note, a line index and an action to apply_block_action, or typed text to apply_block_edit, and
 * compare the outcome with an expected BlockEditResult. Small builders at the top name the
 * recurring kinds of result, and two printers render results as strings so that a mismatch is
 * readable. The splitting, joining and marker-matching helpers are also tested directly. No state
 * is shared between tests beyond constants.
 */
#include "desktop/views/editor/rendered/block_key_actions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf16.hpp"
#include "desktop/views/editor/rendered/editable_text_action.hpp"

namespace mw::test::rendered_block_actions_tests {
namespace {

using views::editor::rendered::apply_block_action;
using views::editor::rendered::apply_block_edit;
using views::editor::rendered::BlockEditResult;
using views::editor::rendered::EditableTextAction;
using views::editor::rendered::is_wrapped_in_marker;
using views::editor::rendered::join_merging_markers;
using views::editor::rendered::split_block;
using views::editor::rendered::SplitResult;
using Kind = EditableTextAction::Kind;
using Focus = BlockEditResult::Focus;

// Quotes real text and leaves a missing value bare, so "text not changed" (none) can't be confused
// with "text is now empty" (""). Line endings are spelled out as \n and \r, because a lost or
// doubled CR would otherwise be invisible in a failure message.
std::string actions_shown(const std::optional<std::u16string>& text) {
  if (!text) return "none";
  std::string out = "\"";
  // Walking the UTF-8 bytes is enough here: CR and LF are single bytes that never occur inside a
  // multi-byte character, so other characters pass through intact.
  for (const char ch : utf16::to_utf8(*text)) {
    out += ch == '\n' ? std::string("\\n") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out + "\"";
}

// Folds the parts of a result other than its text into one string. A field added to
// BlockEditResult has to be added here too, or the table tests will not compare it.
std::string focus_shown(const BlockEditResult& r) {
  std::string out = r.focus == Focus::None ? "none" : "immediate";
  out += " line " + std::to_string(r.focus_line);
  out += " caret " + (r.caret ? std::to_string(*r.caret) : std::string("none"));
  if (r.sets_caret_only) out += " caret only";
  return out;
}

// The action carries a caret and a selection side by side. These three builders zero whatever the
// kind under test does not use. Positions count UTF-16 units of the text as shown, without markers
// or prefix: in "x **b**" the end is 3, not 7.
EditableTextAction caret_action(Kind kind, std::int64_t caret) { return {kind, caret, 0, 0}; }
EditableTextAction selection_action(Kind kind, std::int64_t start, std::int64_t length) {
  return {kind, 0, start, length};
}
EditableTextAction plain_action(Kind kind) { return {kind, 0, 0, 0}; }

// Expects the focus to go to the given line at once. An empty content means the note's text stays
// as it is while the focus still moves; an empty caret means no position is given, as when moving
// up or merging upwards from a missing line.
BlockEditResult moved_with(std::optional<std::u16string> content, std::int64_t line,
                           std::optional<std::int64_t> caret) {
  return {std::move(content), Focus::Immediate, line, caret, false};
}
BlockEditResult immediate(std::int64_t line, std::optional<std::int64_t> caret) {
  return {std::nullopt, Focus::Immediate, line, caret, false};
}
// Expects the focus to stay where it is and just the caret to be set. With an empty caret this
// stands for clearing it, which is what a formatting chord on a missing line gives.
BlockEditResult caret_only(std::optional<std::u16string> content, std::optional<std::int64_t> caret) {
  return {std::move(content), Focus::None, -1, caret, true};
}
// Expects new text with neither a focus move nor a caret, as for indenting, links and plain
// typing.
BlockEditResult text_only(std::optional<std::u16string> content) {
  return {std::move(content), Focus::None, -1, {}, false};
}
// Built from the type's own defaults, so the expectation follows them if they change.
const BlockEditResult kNothing{};

// One row of a table. The content is the whole note and the line is a zero-based index into it.
// For an ordinary line, the block prefix followed by the block content gives that line: "- " and
// "item" for "- item". Lines are cut at LF alone, so in a CR LF note the block content still ends
// in CR.
struct ActionCase {
  const char* what;
  std::u16string content;
  std::int64_t line;
  EditableTextAction action;
  std::u16string block_content;
  std::u16string block_prefix;
  BlockEditResult expected;
};

void expect_actions(const std::vector<ActionCase>& cases) {
  for (const ActionCase& c : cases) {
    // Adds the row's description to any failure inside the loop. Since the checks are EXPECT and
    // not ASSERT, one failing row does not hide the rows after it.
    SCOPED_TRACE(c.what);
    const BlockEditResult result = apply_block_action(c.content, c.line, c.action, c.block_content, c.block_prefix);
    EXPECT_EQ(actions_shown(result.content), actions_shown(c.expected.content));
    EXPECT_EQ(focus_shown(result), focus_shown(c.expected));
  }
}

// The shown caret is mapped into the source, and a span that is cut gets closed on the left and
// reopened on the right. For "**abcd**" with caret 2 the cut falls after "**ab", giving "**ab**"
// and "**cd**" with the caret at 0. At the end of a bold word the new line is just "****", and the
// caret is 2 so that typing lands between the markers. Carets outside the text are clamped to its
// ends.
TEST(RenderedBlockKeyActionsTest, ReturnSplitsTheBlockClosingAndReopeningItsSpan) {
  expect_actions({
      {"at the end of a bold word: the caret between two fresh markers", u"x **b**", 0,
       caret_action(Kind::EnterPressed, 3), u"x **b**", u"", moved_with(u"x **b**\n****", 1, 2)},
      {"in the middle of a bold word: the caret at the start of its second half", u"**abcd**", 0,
       caret_action(Kind::EnterPressed, 2), u"**abcd**", u"", moved_with(u"**ab**\n**cd**", 1, 0)},
      {"before a bold word: its dangling opening marker goes", u"**b**", 0, caret_action(Kind::EnterPressed, 0),
       u"**b**", u"", moved_with(u"\n**b**", 1, 0)},
      {"a span written with underscores closes with underscores", u"__ab__", 0, caret_action(Kind::EnterPressed, 1),
       u"__ab__", u"", moved_with(u"__a__\n__b__", 1, 0)},
      {"in an italic word after plain text", u"see *this*", 0, caret_action(Kind::EnterPressed, 6), u"see *this*", u"",
       moved_with(u"see *th*\n*is*", 1, 0)},
      {"a plain paragraph", u"hello world", 0, caret_action(Kind::EnterPressed, 5), u"hello world", u"",
       moved_with(u"hello\n world", 1, 0)},
      {"a soft line break splits the same way", u"hello world", 0, caret_action(Kind::SoftLineBreak, 5), u"hello world",
       u"", moved_with(u"hello\n world", 1, 0)},
      {"a caret past the end acts as the end", u"ab", 0, caret_action(Kind::EnterPressed, 99), u"ab", u"",
       moved_with(u"ab\n", 1, 0)},
      {"a negative caret acts as the start", u"ab", 0, caret_action(Kind::EnterPressed, -4), u"ab", u"",
       moved_with(u"\nab", 1, 0)},
      {"lines after the split move down", u"a\nbc\nd", 1, caret_action(Kind::EnterPressed, 1), u"bc", u"",
       moved_with(u"a\nb\nc\nd", 2, 0)},
      {"a CR LF line keeps its CR in both halves", u"ab\r\nc", 0, caret_action(Kind::EnterPressed, 1), u"ab\r", u"",
       moved_with(u"a\r\nb\r\nc", 1, 0)},
      {"a line that does not exist: the focus still moves on", u"a", 3, caret_action(Kind::EnterPressed, 0), u"a", u"",
       moved_with(std::nullopt, 4, 0)},
  });
}

// The new line's prefix is derived from the old one: a bullet or quote repeats, 3 becomes 4, a
// checked box comes back unchecked. Headings and indented bullets give no prefix. The returned
// caret does not count the prefix, so "- ****" reports 2 and not 4. Return on an empty item leaves
// that item's marker in place and adds a plain line below it.
TEST(RenderedBlockKeyActionsTest, ReturnContinuesListsAndQuotes) {
  expect_actions({
      {"a bullet", u"- item", 0, caret_action(Kind::EnterPressed, 4), u"item", u"- ", moved_with(u"- item\n- ", 1, 0)},
      {"a bullet written with a star", u"* item", 0, caret_action(Kind::EnterPressed, 4), u"item", u"* ",
       moved_with(u"* item\n* ", 1, 0)},
      {"a bullet split in the middle takes its rest along", u"- abc", 0, caret_action(Kind::EnterPressed, 1), u"abc",
       u"- ", moved_with(u"- a\n- bc", 1, 0)},
      {"a checked checkbox continues unchecked", u"- [x] done", 0, caret_action(Kind::EnterPressed, 4), u"done",
       u"- [x] ", moved_with(u"- [x] done\n- [ ] ", 1, 0)},
      {"number 3 continues with 4", u"3. three", 0, caret_action(Kind::EnterPressed, 5), u"three", u"3. ",
       moved_with(u"3. three\n4. ", 1, 0)},
      {"a quote", u"> quote", 0, caret_action(Kind::EnterPressed, 5), u"quote", u"> ",
       moved_with(u"> quote\n> ", 1, 0)},
      {"a heading goes on as a plain line", u"# Title", 0, caret_action(Kind::EnterPressed, 5), u"Title", u"# ",
       moved_with(u"# Title\n", 1, 0)},
      {"an indented bullet goes on without a prefix", u"  - nested", 0, caret_action(Kind::EnterPressed, 6), u"nested",
       u"  - ", moved_with(u"  - nested\n", 1, 0)},
      {"an empty item ends the list", u"- a\n- ", 1, caret_action(Kind::EnterPressed, 0), u"", u"- ",
       moved_with(u"- a\n- \n", 2, 0)},
      {"a bullet ending in a bold word", u"- **b**", 0, caret_action(Kind::EnterPressed, 1), u"**b**", u"- ",
       moved_with(u"- **b**\n- ****", 1, 2)},
  });
}

TEST(RenderedBlockKeyActionsTest, SplitReportsTheNewLinesCaret) {
  // The extra parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(split_block(u"**abcd**", 0, 2, u"**abcd**", u""), (SplitResult{u"**ab**\n**cd**", 0}));
  // A line past the end and a negative one both give no text and caret 0, which lets the caller
  // tell "nothing was split" from a split into empty halves.
  EXPECT_EQ(split_block(u"a", 1, 0, u"a", u""), (SplitResult{std::nullopt, 0}));
  EXPECT_EQ(split_block(u"a", -1, 0, u"a", u""), (SplitResult{std::nullopt, 0}));
}

// The current line loses its prefix and is appended to the line above, and the caret lands at that
// line's shown length: "# **T**itle" shows five characters, so the caret is 5. An emoji outside
// the basic plane counts as two units, hence 3 for an emoji followed by one letter. When the line
// above is blank it is removed instead, and the current line keeps its prefix with the caret at 0.
// With CR LF, the upper line's CR must go, or it would end up in the middle of the joined line.
TEST(RenderedBlockKeyActionsTest, BackspaceAtTheStartMergesWithTheLineAbove) {
  expect_actions({
      {"two bullets become one, the caret at the join", u"- a\n- b", 1, plain_action(Kind::BackspaceAtStart), u"b",
       u"- ", moved_with(u"- ab", 0, 1)},
      {"an empty line above goes and the item moves up", u"\n- b", 1, plain_action(Kind::BackspaceAtStart), u"b", u"- ",
       moved_with(u"- b", 0, 0)},
      {"a line of white space above counts as empty", u" \t\n- b", 1, plain_action(Kind::BackspaceAtStart), u"b", u"- ",
       moved_with(u"- b", 0, 0)},
      {"two bold spans meeting at the join become one", u"x **a**\n**b** y", 1, plain_action(Kind::BackspaceAtStart),
       u"**b** y", u"", moved_with(u"x **ab** y", 0, 3)},
      {"the caret counts the line above as shown", u"# **T**itle\nz", 1, plain_action(Kind::BackspaceAtStart), u"z",
       u"", moved_with(u"# **T**itlez", 0, 5)},
      {"the caret counts UTF-16 units", u"😀é\nz", 1, plain_action(Kind::BackspaceAtStart), u"z", u"",
       moved_with(u"😀éz", 0, 3)},
      {"CR LF lines keep one CR", u"a\r\nb\r\nc", 1, plain_action(Kind::BackspaceAtStart), u"b\r", u"",
       moved_with(u"ab\r\nc", 0, 1)},
      {"a blank CR LF line above goes", u"\r\n- b\r\nc", 1, plain_action(Kind::BackspaceAtStart), u"b\r", u"- ",
       moved_with(u"- b\r\nc", 0, 0)},
      {"the first line: nothing at all", u"a\nb", 0, plain_action(Kind::BackspaceAtStart), u"a", u"", kNothing},
      {"a line that does not exist: the focus still goes up, the caret to the end", u"a\nb", 5,
       plain_action(Kind::BackspaceAtStart), u"x", u"", moved_with(std::nullopt, 4, std::nullopt)},
  });
}

// The mirror of merging upwards: the current line keeps its prefix, the line below loses its
// prefix or indentation, and the focus stays on the current line with the caret at the join. On
// the last line the text is unchanged but the result still asks for focus, with the caret at the
// end (2 for "bc"), unlike Backspace on the first line, which yields nothing.
TEST(RenderedBlockKeyActionsTest, DeleteAtTheEndMergesWithTheLineBelow) {
  expect_actions({
      {"a bullet's text joins a one-character paragraph", u"a\n- b", 0, plain_action(Kind::DeleteAtEnd), u"a", u"",
       moved_with(u"ab", 0, 1)},
      {"the line keeps its own prefix", u"- a\n> b\nc", 0, plain_action(Kind::DeleteAtEnd), u"a", u"- ",
       moved_with(u"- ab\nc", 0, 1)},
      {"two bold spans become one", u"**a**\n- **b**", 0, plain_action(Kind::DeleteAtEnd), u"**a**", u"",
       moved_with(u"**ab**", 0, 1)},
      {"the next line's indentation goes", u"a\n    b", 0, plain_action(Kind::DeleteAtEnd), u"a", u"",
       moved_with(u"ab", 0, 1)},
      {"CR LF lines keep one CR", u"a\r\nb\r\nc", 0, plain_action(Kind::DeleteAtEnd), u"a\r", u"",
       moved_with(u"ab\r\nc", 0, 1)},
      {"the last line: nothing changes, the focus stays", u"a\nbc", 1, plain_action(Kind::DeleteAtEnd), u"bc", u"",
       moved_with(std::nullopt, 1, 2)},
  });
}

// Moving down starts at caret 0, while moving up leaves the caret unset. At either end of the note
// the result is the empty one, so the focus is not sent to a line that does not exist.
TEST(RenderedBlockKeyActionsTest, UpAndDownMoveBetweenBlocksButNotPastTheEnds) {
  expect_actions({
      {"up from the second line", u"a\nb", 1, plain_action(Kind::MoveToPreviousBlock), u"b", u"",
       immediate(0, std::nullopt)},
      {"up in the first line", u"a\nb", 0, plain_action(Kind::MoveToPreviousBlock), u"a", u"", kNothing},
      {"down from the first line", u"a\nb", 0, plain_action(Kind::MoveToNextBlock), u"a", u"", immediate(1, 0)},
      {"down in the last line", u"a\nb", 1, plain_action(Kind::MoveToNextBlock), u"b", u"", kNothing},
      {"down in a one-line note", u"a", 0, plain_action(Kind::MoveToNextBlock), u"a", u"", kNothing},
  });
}

// Outdenting tries two spaces, then a tab, then one space, and removes the first that matches, so
// four spaces become two. If there is nothing to remove, the content is absent and not an
// identical copy, so the caller can see that no change took place.
TEST(RenderedBlockKeyActionsTest, TabIndentsAndShiftTabOutdents) {
  expect_actions({
      {"tab: two spaces", u"a\n- b", 1, plain_action(Kind::Indent), u"b", u"- ", text_only(u"a\n  - b")},
      {"shift-tab: two spaces off", u"    - b", 0, plain_action(Kind::Outdent), u"b", u"    - ", text_only(u"  - b")},
      {"shift-tab: else a tab", u"\t- b", 0, plain_action(Kind::Outdent), u"b", u"\t- ", text_only(u"- b")},
      {"shift-tab: else one space", u" b", 0, plain_action(Kind::Outdent), u"b", u"", text_only(u"b")},
      {"shift-tab without indentation", u"b", 0, plain_action(Kind::Outdent), u"b", u"", text_only(std::nullopt)},
      {"tab on a line that does not exist", u"b", 1, plain_action(Kind::Indent), u"b", u"", text_only(std::nullopt)},
  });
}

// Selections are in shown positions: in "**a** b" the letter b is at 2, although it sits at 6 in
// the source. The returned caret is the selection's start, also as shown, so added or removed
// markers don't shift it. An empty selection applies to the whole block content but not its
// prefix. In "***x***" each chord takes off its own share of the three stars, leaving "**x**"
// after italic and "*x*" after bold. A selection of 50 from 1 in "ab" is cut to the one letter
// left.
TEST(RenderedBlockKeyActionsTest, FormattingChordsToggleMarkersAndSetTheCaretAtOnce) {
  expect_actions({
      {"bold without a selection wraps the whole item", u"- item", 0, selection_action(Kind::ToggleBold, 2, 0), u"item",
       u"- ", caret_only(u"- **item**", 2)},
      {"bold again unwraps it", u"- **item**", 0, selection_action(Kind::ToggleBold, 2, 0), u"**item**", u"- ",
       caret_only(u"- item", 2)},
      {"bold on an empty paragraph leaves two markers, the caret at 0", u"", 0,
       selection_action(Kind::ToggleBold, 0, 0), u"", u"", caret_only(u"****", 0)},
      {"bold with the selection inside a bold span removes that span", u"a **bc** d", 0,
       selection_action(Kind::ToggleBold, 2, 1), u"a **bc** d", u"", caret_only(u"a bc d", 2)},
      {"italic inside a span marked three times leaves it bold", u"***x***", 0,
       selection_action(Kind::ToggleItalic, 0, 1), u"***x***", u"", caret_only(u"**x**", 0)},
      {"bold inside a span marked three times leaves it italic", u"***x***", 0,
       selection_action(Kind::ToggleBold, 0, 1), u"***x***", u"", caret_only(u"*x*", 0)},
      {"italic on a selected word", u"a b c", 0, selection_action(Kind::ToggleItalic, 2, 1), u"a b c", u"",
       caret_only(u"a *b* c", 2)},
      {"italic on a word after a bold span", u"**a** b", 0, selection_action(Kind::ToggleItalic, 2, 1), u"**a** b", u"",
       caret_only(u"**a** *b*", 2)},
      {"strikethrough", u"a b", 0, selection_action(Kind::ToggleStrikethrough, 0, 1), u"a b", u"",
       caret_only(u"~~a~~ b", 0)},
      {"code", u"a b", 0, selection_action(Kind::ToggleCode, 2, 1), u"a b", u"", caret_only(u"a `b`", 2)},
      {"code inside a code span removes it", u"a `bc`", 0, selection_action(Kind::ToggleCode, 2, 2), u"a `bc`", u"",
       caret_only(u"a bc", 2)},
      {"a selection past the end is clamped", u"ab", 0, selection_action(Kind::ToggleBold, 1, 50), u"ab", u"",
       caret_only(u"a**b**", 1)},
      {"a heading keeps its prefix", u"# T", 0, selection_action(Kind::ToggleBold, 0, 0), u"T", u"# ",
       caret_only(u"# **T**", 0)},
      {"a line that does not exist: the caret is cleared", u"a", 2, selection_action(Kind::ToggleBold, 0, 0), u"a", u"",
       caret_only(std::nullopt, std::nullopt)},
  });
}

// The shown selection is mapped past the markers before the link is built, so 2 with length 1 in
// "**b** c" selects c. Selecting the text of an existing link removes the link and keeps that
// text. No caret is returned here, unlike for the formatting chords.
TEST(RenderedBlockKeyActionsTest, LinkChordWorksOnTheShownSelection) {
  expect_actions({
      {"no selection inserts a placeholder link at the caret", u"ab cd", 0, selection_action(Kind::InsertLink, 2, 0),
       u"ab cd", u"", text_only(u"ab[link text](url) cd")},
      {"a selected word becomes the link's text", u"- see it", 0, selection_action(Kind::InsertLink, 4, 2), u"see it",
       u"- ", text_only(u"- see [it](url)")},
      {"the selection is of the shown text, past a bold span's markers", u"**b** c", 0,
       selection_action(Kind::InsertLink, 2, 1), u"**b** c", u"", text_only(u"**b** [c](url)")},
      {"a selected link goes back to its text", u"see [t](https://u.io)", 0, selection_action(Kind::InsertLink, 4, 1),
       u"see [t](https://u.io)", u"", text_only(u"see t")},
      {"a line that does not exist", u"a", 1, selection_action(Kind::InsertLink, 0, 0), u"a", u"",
       text_only(std::nullopt)},
  });
}

TEST(RenderedBlockKeyActionsTest, ANegativeLineDoesNothing) {
  for (const Kind kind : {Kind::EnterPressed, Kind::BackspaceAtStart, Kind::DeleteAtEnd, Kind::MoveToPreviousBlock,
                          Kind::MoveToNextBlock, Kind::ToggleBold, Kind::Indent}) {
    // The enum has no printer here, so a failure names the kind by its number.
    SCOPED_TRACE(static_cast<int>(kind));
    // Compares whole results with the type's own equality, not through the two printers, so every
    // field that equality covers counts.
    EXPECT_EQ(apply_block_action(u"a\nb", -1, plain_action(kind), u"a", u""), kNothing);
  }
}

// The typed text replaces the line, and the focus is requested just when the line has become
// another kind of block. The caret then goes to the end of the text without its prefix: 5 for "###
// Intro". Code lines differ, since their indentation counts as text: four spaces and "code" give
// 8. Stars and pluses are rewritten as dashes. A trailing CR stays in the note but is not counted,
// so "# " with a CR gives caret 0. A missing line is not created.
TEST(RenderedBlockKeyActionsTest, TypedLinePrefixesTurnAParagraphIntoTheirBlock) {
  struct Case {
    const char* what;
    std::u16string content;
    std::int64_t line;
    std::u16string typed;
    BlockEditResult expected;
  };
  const std::vector<Case> cases = {
      {"\"# \" makes a heading, the caret at its start", u"x\n", 1, u"# ", moved_with(u"x\n# ", 1, 0)},
      {"\"### \" before text", u"", 0, u"### Intro", moved_with(u"### Intro", 0, 5)},
      {"\"* \" makes a bullet written with a dash", u"", 0, u"* ", moved_with(u"- ", 0, 0)},
      {"\"+ text\" makes a bullet written with a dash", u"", 0, u"+ text", moved_with(u"- text", 0, 4)},
      {"\"> \" makes a quote", u"a\n\nb", 1, u"> ", moved_with(u"a\n> \nb", 1, 0)},
      {"a number makes a numbered item", u"", 0, u"1. ", moved_with(u"1. ", 0, 0)},
      {"a checkbox", u"", 0, u"- [ ] ", moved_with(u"- [ ] ", 0, 0)},
      {"four spaces make a code line", u"", 0, u"    code", moved_with(u"    code", 0, 8)},
      {"a tab makes a code line", u"", 0, u"\tcode", moved_with(u"\tcode", 0, 5)},
      {"three backticks open a fence", u"", 0, u"```", moved_with(u"```", 0, 3)},
      {"plain typing only writes the line", u"a\nb", 1, u"bc", text_only(u"a\nbc")},
      {"a hash without a space is text", u"", 0, u"#tag", text_only(u"#tag")},
      {"markers typed inline stay as typed", u"", 0, u"a **b** c", text_only(u"a **b** c")},
      {"a CR LF line keeps its CR", u"\r\nb", 0, u"# \r", moved_with(u"# \r\nb", 0, 0)},
      {"a line that does not exist", u"a", 1, u"# ", kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlockEditResult result = apply_block_edit(c.content, c.line, c.typed);
    EXPECT_EQ(actions_shown(result.content), actions_shown(c.expected.content));
    EXPECT_EQ(focus_shown(result), focus_shown(c.expected));
  }
}

// When the left text closes with the marker that the right one opens with, both are dropped at the
// join: "**a**" and "**b**" would otherwise read "**a****b**". If one side has no marker there,
// the texts are simply put together.
TEST(RenderedBlockKeyActionsTest, JoinMergesMeetingMarkersOfOneKind) {
  struct Case {
    std::u16string a;
    std::u16string b;
    std::u16string joined;
  };
  const std::vector<Case> cases = {
      {u"**a**", u"**b**", u"**ab**"}, {u"*a*", u"*b*", u"*ab*"},   {u"***a***", u"***b***", u"***ab***"},
      {u"~~a~~", u"~~b~~", u"~~ab~~"}, {u"`a`", u"`b`", u"`ab`"},   {u"a", u"b", u"ab"},
      {u"**a**", u"b", u"**a**b"},     {u"a", u"**b**", u"a**b**"}, {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(actions_shown(c.a) + " + " + actions_shown(c.b));
    EXPECT_EQ(actions_shown(join_merging_markers(c.a, c.b)), actions_shown(c.joined));
  }
}

// The marker must stand at both ends as a run of exactly its own length, with text in between. So
// "***a***" is not wrapped in "**", and "**a**" is not wrapped in "*".
TEST(RenderedBlockKeyActionsTest, WrappedInAMarkerMeansNoLongerRunOfIt) {
  EXPECT_TRUE(is_wrapped_in_marker(u"**a**", u"**"));
  // Two markers with nothing between them do not count as wrapped.
  EXPECT_FALSE(is_wrapped_in_marker(u"****", u"**"));
  EXPECT_FALSE(is_wrapped_in_marker(u"***a***", u"**"));
  EXPECT_FALSE(is_wrapped_in_marker(u"**a", u"**"));
  EXPECT_TRUE(is_wrapped_in_marker(u"*a*", u"*"));
  EXPECT_FALSE(is_wrapped_in_marker(u"**a**", u"*"));
  // A lone marker character would have to serve as both the opening and the closing one, so it is
  // refused; the single backtick below is the same case.
  EXPECT_FALSE(is_wrapped_in_marker(u"*", u"*"));
  EXPECT_TRUE(is_wrapped_in_marker(u"~~a~~", u"~~"));
  EXPECT_TRUE(is_wrapped_in_marker(u"`a`", u"`"));
  EXPECT_FALSE(is_wrapped_in_marker(u"`", u"`"));
}

}  // namespace
}  // namespace mw::test::rendered_block_actions_tests
