/*
 * Runs the raw editor's text commands on fixed strings and checks the note text, the selection and
 * the formatting state they give. Two kinds of offset meet here: the note counts its own UTF-16
 * units, CRs included, while the view holds one LF for each line break, so the two drift apart by
 * one for every CR LF passed. The tables feed parameterized tests; the write-back table runs
 * through two of them, once as whole texts and once as edits. A seeded random test then checks
 * that edits applied one after another agree with the whole-text write-back and with line ends
 * counted afresh.
 */
#include "desktop/views/editor/raw_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/text/utf16.hpp"

namespace mw::test {
namespace {

using markdown::EditorToolbarAction;
using views::editor::apply_raw_action;
using views::editor::current_line_index;
using views::editor::focus_last_line;
using views::editor::from_view_offset;
using views::editor::LineCaret;
using views::editor::RawEdit;
using views::editor::RawSelection;
using views::editor::selection_from_view;
using views::editor::to_view_selection;
using views::editor::view_text;
using views::editor::written_back;
using Kind = EditorToolbarAction::Kind;

// No caret at all, which is not the same as a caret at 0: bold then goes to the end of the text,
// and the numbered list appends its marker and gives no selection back.
constexpr std::optional<RawSelection> kNoSelection = std::nullopt;

constexpr RawSelection caret(std::size_t at) { return RawSelection{at, 0}; }
// The second number is a length, not an end: range(4, 5) covers units 4 to 8, "hello" in "say
// hello".
constexpr RawSelection range(std::size_t at, std::size_t length) { return RawSelection{at, length}; }

// For the kinds that need no level. Heading cases are built with EditorToolbarAction::heading,
// which takes one.
EditorToolbarAction act(Kind kind) { return EditorToolbarAction{kind, 0}; }

// Makes text printable for failure messages: CR and LF become visible escapes, so "a\r\nb" and
// "a\nb" can be told apart and stay on one line. The expectations compare these strings, not the
// UTF-16 originals.
std::string shown(const std::u16string& text) {
  std::string out;
  // Going byte by byte is enough: in UTF-8 the bytes of CR and LF never occur inside a longer
  // sequence, so an emoji's bytes pass through untouched.
  for (const char ch : utf16::to_utf8(text)) {
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\n') {
      out += "\\n";
    } else {
      out += ch;
    }
  }
  return out;
}

// Writes a missing selection as "none" and a caret at 0 as "{0,0}", so comparing the strings keeps
// the two apart.
std::string shown(const std::optional<RawSelection>& selection) {
  if (!selection) return "none";
  return "{" + std::to_string(selection->location) + "," + std::to_string(selection->length) + "}";
}

// One command on one note: the text and selection before it, and both after it. Offsets are the
// note's own UTF-16 units, so a CR counts as one and an emoji as two.
struct ActionCase {
  const char* what;
  EditorToolbarAction action;
  std::u16string text;
  // May lie outside the text on purpose: a caret at 3 in "ab" is past the length of 2 and must act
  // as if there were none, while a caret at 2 is a real one at the end.
  std::optional<RawSelection> selection;
  std::u16string expected_text;
  // Counted in expected_text, not in text. Bold on "say hello" moves {4,5} to {6,5}, past the two
  // opening asterisks. A numbered-list caret ends up at the end of its line: "- b" with the caret
  // at 0 becomes "1. b" with the caret at 4.
  std::optional<RawSelection> expected_selection;
};

// 😀 is two UTF-16 units: "a😀b" has the pair at 1 and 2.
const ActionCase kActionCases[] = {
    // Inline markers through the formatter, in the text view's units.
    {"bold wraps the selected word", act(Kind::Bold), u"say hello", range(4, 5), u"say **hello**", range(6, 5)},
    {"bold unwraps a wrapped word", act(Kind::Bold), u"**hi**", range(2, 2), u"hi", range(0, 2)},
    {"italic wraps the selection", act(Kind::Italic), u"a b", range(2, 1), u"a *b*", range(3, 1)},
    {"strikethrough wraps the selection", act(Kind::Strikethrough), u"x", range(0, 1), u"~~x~~", range(2, 1)},
    {"bold without a selection goes at the end", act(Kind::Bold), u"abc", kNoSelection, u"abc****", caret(5)},
    {"bold with the caret at the length", act(Kind::Bold), u"ab", caret(2), u"ab****", caret(4)},
    {"bold with the caret one past the length falls back to the end", act(Kind::Bold), u"ab", caret(3), u"ab****",
     caret(4)},
    {"bold after an emoji counts its two units", act(Kind::Bold), u"😀 go", range(3, 2), u"😀 **go**", range(5, 2)},
    {"bold with the caret inside a surrogate pair takes the whole emoji", act(Kind::Bold), u"a😀b", caret(2), u"a**😀**b",
     range(3, 2)},
    // Line prefixes.
    {"bullet on the caret's line", act(Kind::BulletList), u"a\nitem", caret(3), u"a\n- item", range(2, 6)},
    {"checkbox on the caret's line", act(Kind::Checkbox), u"task", caret(0), u"- [ ] task", range(0, 10)},
    {"blockquote on the caret's line", act(Kind::Blockquote), u"q", caret(1), u"> q", range(0, 3)},
    {"heading on the caret's second line", EditorToolbarAction::heading(2), u"a\nTitle", caret(4), u"a\n## Title",
     range(5, 5)},
    {"heading without a selection goes to the first line", EditorToolbarAction::heading(1), u"Title\nb", kNoSelection,
     u"# Title\nb", range(2, 5)},
    {"heading level 0 makes a paragraph again", EditorToolbarAction::heading(0), u"## T", caret(4), u"T", range(0, 1)},
    // The numbered list on the caret's line.
    {"numbered: indented number, period and space come off", act(Kind::NumberedList), u"  3. word", caret(5), u"word",
     caret(4)},
    {"numbered: a number glued to its text is not a list number", act(Kind::NumberedList), u"3.word", caret(0),
     u"1. 3.word", caret(9)},
    {"numbered replaces a checkbox", act(Kind::NumberedList), u"- [ ] task", caret(3), u"1. task", caret(7)},
    {"numbered replaces a bullet", act(Kind::NumberedList), u"- b", caret(0), u"1. b", caret(4)},
    {"numbered replaces a heading", act(Kind::NumberedList), u"x\n## Head", caret(9), u"x\n1. Head", caret(9)},
    {"numbered replaces a blockquote", act(Kind::NumberedList), u"> q", caret(3), u"1. q", caret(4)},
    {"numbered on an empty line", act(Kind::NumberedList), u"", caret(0), u"1. ", caret(3)},
    {"numbered twice on an empty line gives it back", act(Kind::NumberedList), u"1. ", caret(3), u"", caret(0)},
    {"numbered without a caret appends", act(Kind::NumberedList), u"a", kNoSelection, u"a1. ", kNoSelection},
    {"numbered with the caret one past the length appends", act(Kind::NumberedList), u"ab", caret(3), u"ab1. ",
     kNoSelection},
    {"numbered with the caret inside a surrogate pair", act(Kind::NumberedList), u"a😀b", caret(2), u"1. a😀b", caret(7)},
    // The numbered list over selected lines.
    {"numbered: blank lines keep no number and use none", act(Kind::NumberedList), u"one\n\ntwo", range(0, 8),
     u"1. one\n\n2. two", range(0, 14)},
    {"numbered: lines that all carry numbers lose them", act(Kind::NumberedList), u"1. a\n\n2. b", range(0, 10),
     u"a\n\nb", range(0, 4)},
    {"numbered: a mix is renumbered from 1", act(Kind::NumberedList), u"5. a\nb\n9. c", range(0, 11),
     u"1. a\n2. b\n3. c", range(0, 14)},
    {"numbered: the number goes where the selection starts", act(Kind::NumberedList), u"say hi\nthere", range(4, 8),
     u"say 1. hi\n2. there", range(4, 14)},
    // Links.
    {"link wraps the selection and selects url", act(Kind::Link), u"see docs", range(4, 4), u"see [docs](url)",
     range(11, 3)},
    {"link at the caret selects link text", act(Kind::Link), u"see ", caret(4), u"see [link text](url)", range(5, 9)},
    {"link without a caret appends and selects nothing", act(Kind::Link), u"a", kNoSelection, u"a[link text](url)",
     kNoSelection},
    {"link with the caret one past the length appends", act(Kind::Link), u"a", caret(2), u"a[link text](url)",
     kNoSelection},
    {"link wraps an emoji whole", act(Kind::Link), u"a😀", range(1, 2), u"a[😀](url)", range(6, 3)},
    {"link with the caret inside a surrogate pair goes before it", act(Kind::Link), u"a😀b", caret(2),
     u"a[link text](url)😀b", range(2, 9)},
    // Notes with CR LF line ends: the CR stays at the end of its line.
    {"CRLF: numbered keeps the CR and puts the caret before it", act(Kind::NumberedList), u"a\r\nb", caret(0),
     u"1. a\r\nb", caret(4)},
    {"CRLF: numbered comes off with the CR kept", act(Kind::NumberedList), u"1. a\r\nb", caret(1), u"a\r\nb", caret(1)},
    {"CRLF: selected lines keep their CRs", act(Kind::NumberedList), u"a\r\nb\r\nc", range(0, 7),
     u"1. a\r\n2. b\r\n3. c", range(0, 16)},
    {"CRLF: a selection ending before a CR keeps it", act(Kind::NumberedList), u"a\r\nb\r\n", range(0, 4),
     u"1. a\r\n2. b\r\n", range(0, 10)},
    {"CRLF: heading keeps the CR out of its selection", EditorToolbarAction::heading(1), u"Title\r\nx", caret(0),
     u"# Title\r\nx", range(2, 5)},
    {"CRLF: bullet on the second line", act(Kind::BulletList), u"a\r\nb", caret(3), u"a\r\n- b", range(3, 3)},
    {"CRLF: bold over two lines closes each line before its CR", act(Kind::Bold), u"a\r\nb", range(0, 4),
     u"**a**\r\n**b**", range(0, 12)},
    {"CRLF: bullet over two lines", act(Kind::BulletList), u"a\r\nb", range(0, 4), u"- a\r\n- b", range(0, 8)},
    {"CRLF: italic at the caret before a CR", act(Kind::Italic), u"a\r\nb", caret(1), u"a**\r\nb", caret(2)},
    {"CRLF: link at the end of a line goes before the CR", act(Kind::Link), u"a\r\nb", caret(1),
     u"a[link text](url)\r\nb", range(2, 9)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ActionCase. Without it a failing parameter is printed as raw bytes instead of its description.
void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.what; }

class RawActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(RawActionTable, GivesTheTextAndSelection) {
  const ActionCase& c = GetParam();
  const std::optional<RawEdit> edit = apply_raw_action(c.action, c.text, c.selection);
  // Must stop the row here: the next two checks read through the optional, which is undefined when
  // it is empty.
  ASSERT_TRUE(edit.has_value()) << c.what;
  EXPECT_EQ(shown(edit->content), shown(c.expected_text)) << c.what;
  EXPECT_EQ(shown(edit->selection), shown(c.expected_selection)) << c.what;
}

// Makes each row a test of its own, so a row that stops at an ASSERT does not hide the rows after
// it.
INSTANTIATE_TEST_SUITE_P(RawCommands, RawActionTable, ::testing::ValuesIn(kActionCases));

// The text and the caret are valid, so an empty result can only come from the kind of action, not
// from a selection that was turned down.
TEST(RawCommands, ActionsThatEditNoTextGiveNone) {
  for (const Kind kind : {Kind::Undo, Kind::Redo, Kind::TogglePreview, Kind::VersionHistory}) {
    EXPECT_FALSE(apply_raw_action(act(kind), u"text", caret(2)).has_value()) << static_cast<int>(kind);
  }
}

// Numbers come off only when every non-blank line in the selection carries one. The second call
// therefore uses the selection the first one returned: the 16 units of the note have grown by
// three for each of three lines, to 25, and the old range would stop short of the last line's end.
TEST(RawCommands, NumberedListTogglesBackAndForthOverSelectedLines) {
  const std::u16string note = u"milk\n\neggs\nbread";
  const RawEdit numbered = apply_raw_action(act(Kind::NumberedList), note, range(0, note.size())).value();
  EXPECT_EQ(shown(numbered.content), shown(u"1. milk\n\n2. eggs\n3. bread"));
  const RawEdit back = apply_raw_action(act(Kind::NumberedList), numbered.content, numbered.selection).value();
  EXPECT_EQ(shown(back.content), shown(note));
  EXPECT_EQ(back.selection, range(0, note.size()));
}

// The text is the note's, but location and length are what the view reports, in the view's units.
// They are signed because the view says -1 when it has no selection. The expected selection is in
// the note's units.
struct ViewSelectionCase {
  const char* what;
  std::u16string text;
  std::int64_t location;
  std::int64_t length;
  std::optional<RawSelection> expected;
};

// In "a😀b" the pair takes units 1 and 2, so the length is 4. A start past the end gives none, but
// an end past it is cut: {0,99} becomes {0,4}. A start or end at 2 would split the pair and gives
// none, as with {1,1}, whose end is 2.
const ViewSelectionCase kViewSelectionCases[] = {
    {"a caret at the length is the end", u"a😀b", 4, 0, caret(4)},
    {"a caret one past the length is ignored", u"a😀b", 5, 0, kNoSelection},
    {"the view's none is ignored", u"a😀b", -1, 0, kNoSelection},
    {"a caret inside a surrogate pair is ignored", u"a😀b", 2, 0, kNoSelection},
    {"an end inside a surrogate pair is ignored", u"a😀b", 1, 1, kNoSelection},
    {"the whole emoji is kept", u"a😀b", 1, 2, range(1, 2)},
    {"a selection past the end is cut to it", u"a😀b", 0, 99, range(0, 4)},
    // The view holds "a\nb" for "a\r\nb": its offsets past a line break are one less.
    {"CRLF: the end of a line is before its CR", u"a\r\nb", 1, 0, caret(1)},
    {"CRLF: the start of the next line is after the LF", u"a\r\nb", 2, 0, caret(3)},
    {"CRLF: a selection over the break takes the CR and LF", u"a\r\nb", 0, 3, range(0, 4)},
    {"CRLF: a caret at the view's length is the note's end", u"a\r\nb", 3, 0, caret(4)},
    {"CRLF: one past the view's length is ignored", u"a\r\nb", 4, 0, kNoSelection},
};

class ViewSelectionTable : public ::testing::TestWithParam<ViewSelectionCase> {};

TEST_P(ViewSelectionTable, KeepsOnlyWholeCharactersInTheText) {
  const ViewSelectionCase& c = GetParam();
  EXPECT_EQ(shown(selection_from_view(c.text, c.location, c.length)), shown(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(RawCommands, ViewSelectionTable, ::testing::ValuesIn(kViewSelectionCases));

// The CR LF, the lone CR and the LF each become one LF, so eight units of the note make seven in
// the view. In the selection check the note's {3,4} holds "b", CR, LF and "c", which the view sees
// as three units starting at 2.
TEST(RawCommands, TheViewHoldsEveryLineBreakAsOneLf) {
  EXPECT_EQ(shown(view_text(u"a\r\nb\rc\nd")), shown(u"a\nb\nc\nd"));
  // A command's selection reaches the view in the view's units.
  EXPECT_EQ(to_view_selection(u"a\r\nb\r\nc", range(3, 4)), range(2, 3));
  // An offset past the view's end is held to the note's end: the view has 3 units here, the note
  // 4, and 99 gives 4.
  EXPECT_EQ(from_view_offset(u"a\r\nb", 99), 4U);
}

// The note before the edit, the view's whole text after it, and the note that must result. The
// view's text has only LFs, so which breaks had a CR can be learned only from the old note.
struct WriteBackCase {
  const char* what;
  std::u16string note;
  std::u16string edited_view_text;
  std::u16string expected;
};

// A break the edit did not touch keeps its own line end, even a lone CR. A new break becomes CR LF
// in a note whose breaks are all CR LF, and a plain LF in a note of mixed ends. Deleting the
// view's single LF takes both the CR and the LF.
const WriteBackCase kWriteBackCases[] = {
    {"typing in a CRLF note keeps every CR", u"a\r\nb\r\nc", u"ax\nb\nc", u"ax\r\nb\r\nc"},
    {"typing at the end of a line goes before its CR", u"a\r\nb", u"ab\nb", u"ab\r\nb"},
    {"Enter in a CRLF note makes a CR LF", u"a\r\nb", u"a\n\nb", u"a\r\n\r\nb"},
    {"joining two lines drops their CR with the LF", u"a\r\nb\r\nc", u"ab\nc", u"ab\r\nc"},
    {"Enter in a note of mixed line ends makes an LF", u"a\r\nb\nc", u"a\nb\n\nc", u"a\r\nb\n\nc"},
    {"an LF note stays LF", u"a\nb", u"a\nxb", u"a\nxb"},
    {"a lone CR the edit left alone stays", u"a\rb\r\nc", u"a\nb\ncd", u"a\rb\r\ncd"},
    {"clearing the view clears the note", u"a\r\nb", u"", u""},
    {"an unchanged view gives the note unchanged", u"x\r\n\r\ny\r\n", u"x\n\ny\n", u"x\r\n\r\ny\r\n"},
};

class WriteBackTable : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBackTable, KeepsTheNotesLineEnds) {
  const WriteBackCase& c = GetParam();
  EXPECT_EQ(shown(written_back(c.note, c.edited_view_text)), shown(c.expected)) << c.what;
  // The written-back note must read as exactly what the view already shows. If it did not, every
  // later offset from the view would point at the wrong place in the note.
  EXPECT_EQ(shown(view_text(written_back(c.note, c.edited_view_text))), shown(c.edited_view_text)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(RawCommands, WriteBackTable, ::testing::ValuesIn(kWriteBackCases));

// The note after the view's edit, taken as the edit alone.
std::u16string edited_note(const std::u16string& note, std::size_t position, std::size_t removed,
                           std::u16string_view inserted) {
  // Position and removed go in as view units and come out as note units. Joining the first two
  // lines of "a\r\nb\r\nc" is one unit removed at 1 in the view, but must take two from the note.
  // The line ends are counted from the note before the edit.
  const views::editor::NoteEdit edit =
      views::editor::note_edit_from_view(note, views::editor::LineEnds::of(note), position, removed, inserted);
  std::u16string out = note;
  out.replace(edit.position, edit.removed, edit.inserted);
  return out;
}

// The same edits as the whole-text write-back, reported as the view
// reports them: exactly, and over more of the text than changed.
TEST_P(WriteBackTable, TheViewsEditGivesWhatTheWholeTextGives) {
  // Works out the smallest single edit between the old view text and the new one: what both share
  // at the front, what they share at the back, and the middle that was replaced.
  const WriteBackCase& c = GetParam();
  const std::u16string before = view_text(c.note);
  const std::u16string& after = c.edited_view_text;
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The suffix may not run into the prefix. From "a\nb" to "a\n\nb" the prefix is 2, which leaves
  // one unit for the suffix, the "b". Without the bound the LF would match a second time, and the
  // removed length, 3 - 2 - 2, would wrap round to a huge number.
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  // In the same example this is 4 - 2 - 1, one unit: the new LF, inserted at 2 with nothing
  // removed.
  const std::u16string inserted = after.substr(prefix, after.size() - prefix - suffix);
  EXPECT_EQ(shown(edited_note(c.note, prefix, before.size() - prefix - suffix, inserted)), shown(c.expected))
      << c.what;
  // The report now says the whole text was replaced. The CRs of unchanged lines must survive all
  // the same, so the report has to be compared with the note and not pasted over it.
  EXPECT_EQ(shown(edited_note(c.note, 0, before.size(), after)), shown(c.expected)) << c.what << ", reported whole";
}

// Both notes show the same view text, so view range 2 to 8 is "b **c**" in each, whichever line
// ends the note has. Putting the same seven characters back must remove and insert nothing.
TEST(RawCommands, AReportOfTheSameCharactersIsNoEdit) {
  for (const std::u16string& note : {std::u16string(u"a\r\nb **c**\r\n"), std::u16string(u"a\nb **c**\n")}) {
    const views::editor::NoteEdit edit =
        views::editor::note_edit_from_view(note, views::editor::LineEnds::of(note), 2, 7, u"b **c**");
    EXPECT_EQ(edit.removed, 0U) << shown(note);
    EXPECT_TRUE(edit.inserted.empty()) << shown(note);
  }
}

// Random edits of notes with every kind of line end, as the view reports
// them. Reported as the whole texts' difference, each gives the whole-text
// write-back's note; reported where it was made, the view's text is right
// and what lies outside the reported range keeps its CRs. The line ends
// kept over the edits are those counted anew.
TEST(RawCommands, EditsFromTheViewMatchTheWholeTextWriteBack) {
  // A fixed seed gives the same edits on every run, so a failure comes back with the same round
  // and step.
  std::uint32_t seed = 184;
  // Gives a number from 0 to below - 1. The unsigned arithmetic wraps by definition, and the shift
  // drops the low bits, which repeat soonest in this kind of generator. `below` must not be 0; the
  // calls pass an array's size, a constant, or a length plus one.
  const auto next = [&seed](std::size_t below) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<std::size_t>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  // A CR piece followed by an LF piece joins into a CR LF, so pairs also arise across pieces.
  const std::u16string pieces[] = {u"a", u"b", u"\n", u"\r\n", u"\r", u"\u00a0", u"x\r\ny"};
  // Holds LF breaks only, as the view's text does. The empty string makes the step a pure
  // deletion, or no edit at all when nothing is removed.
  const std::u16string typed[] = {u"", u"q", u"\n", u"z\nw", u"\n\n", u"\u00e9", u"a"};
  for (int round = 0; round < 300; ++round) {
    std::u16string note;
    // From 0 to 11 pieces, so an empty note can come up too.
    const std::size_t pieces_count = next(12);
    for (std::size_t i = 0; i < pieces_count; ++i) note += pieces[next(std::size(pieces))];
    // Counted once for the note and then carried through its six steps by remove and add, which is
    // what the last check of each step puts to the test.
    views::editor::LineEnds ends = views::editor::LineEnds::of(note);
    for (int step = 0; step < 6; ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", step " << step << ": " << shown(note));
      const std::u16string view = view_text(note);
      // The added one lets the edit sit at the very end of the view, and on the next line lets it
      // remove everything up to the end.
      const std::size_t position = next(view.size() + 1);
      const std::size_t removed = next(view.size() - position + 1);
      const std::u16string& inserted = typed[next(std::size(typed))];
      std::u16string edited_view = view;
      edited_view.replace(position, removed, inserted);

      std::size_t prefix = 0;
      while (prefix < view.size() && prefix < edited_view.size() && view[prefix] == edited_view[prefix]) ++prefix;
      std::size_t suffix = 0;
      while (suffix < view.size() - prefix && suffix < edited_view.size() - prefix &&
             view[view.size() - 1 - suffix] == edited_view[edited_view.size() - 1 - suffix]) {
        ++suffix;
      }
      // edited_note works on its own copy, so the note is still unedited for the second half of
      // the step.
      ASSERT_EQ(shown(edited_note(note, prefix, view.size() - prefix - suffix,
                                  std::u16string_view(edited_view).substr(prefix, edited_view.size() - prefix - suffix))),
                shown(written_back(note, edited_view)));

      // The view's own report may name another break than the difference does. Deleting the first
      // LF of "a\n\nb" is reported at 1, but the shared prefix puts the difference at 2. With
      // mixed line ends the two notes may then differ, so this half checks the view text and the
      // untouched ends, not equality with written_back.
      const views::editor::NoteEdit edit = views::editor::note_edit_from_view(note, ends, position, removed, inserted);
      // Both kept parts are copied before the replace, while the view's offsets still map onto
      // this note.
      const std::u16string kept_before = note.substr(0, from_view_offset(note, position));
      const std::u16string kept_after = note.substr(from_view_offset(note, position + removed));
      // The order matters: remove is given the note while it still holds the characters going out,
      // and add is given it once the new ones are in. Moved to the other side of the replace,
      // either would read the wrong text.
      ends.remove(note, edit.position, edit.removed);
      note.replace(edit.position, edit.removed, edit.inserted);
      ends.add(note, edit.position, edit.inserted.size());
      ASSERT_EQ(shown(view_text(note)), shown(edited_view));
      ASSERT_EQ(shown(note.substr(0, kept_before.size())), shown(kept_before));
      // Guards the subtraction below: with a note shorter than the kept part it would wrap, and
      // substr would throw.
      ASSERT_GE(note.size(), kept_after.size());
      ASSERT_EQ(shown(note.substr(note.size() - kept_after.size())), shown(kept_after));
      // An ASSERT, since the next step builds on this note and these counts and would only repeat
      // the failure.
      ASSERT_TRUE(ends == views::editor::LineEnds::of(note));
    }
  }
}

// The lines around a selection decide its state: markers on the lines
// above and below, right at their LFs, count for nothing, whatever the
// note holds elsewhere.
TEST(RawCommands, ASelectionsFormattingStateReadsOnlyItsOwnLines) {
  // Ends with an LF, and the text after begins with one, so the case's lines stay whole. The
  // asterisks here are unpaired and would pair up with those in the case if the reading went one
  // line too far.
  const std::u16string around_before = u"x **\r\n~~y **\n";
  const std::u16string around_after = u"\n** z ~~\r\n**";
  struct Case {
    std::u16string lines;
    RawSelection selection;
  };
  const Case cases[] = {
      {u"**bold** word", range(2, 4)},      {u"**bold**", range(0, 8)},
      {u"*it* and ~~gone~~", range(11, 4)}, {u"a **b\r\nc** d", range(4, 4)},
      {u"\U0001F600 ***x***", range(5, 1)}, {u"plain", range(0, 5)},
      {u"__u__\nnext", range(2, 1)},        {u"~~s~~", range(0, 5)},
  };
  for (const Case& c : cases) {
    const std::u16string note = around_before + c.lines + around_after;
    // Moves the selection by the 13 units put in front: {2,4} becomes {15,4}, still the word
    // "bold".
    const RawSelection shifted{c.selection.location + around_before.size(), c.selection.length};
    EXPECT_EQ(views::editor::raw_formatting_state(note, shifted), views::editor::raw_formatting_state(c.lines, c.selection))
        << shown(c.lines);
  }
}

TEST(RawCommands, FormattingStateFollowsTheCaretsLineAndSelection) {
  using markdown::FormattingState;
  // Without a caret the state is empty even though the first line is a heading; the heading
  // command, by contrast, falls back to that line.
  EXPECT_EQ(views::editor::raw_formatting_state(u"## T", kNoSelection), FormattingState::none);
  EXPECT_EQ(views::editor::raw_formatting_state(u"x\r\n## Title", caret(6)).heading_level, 2);
  // The indentation before a marker is skipped.
  EXPECT_TRUE(views::editor::raw_formatting_state(u"  - item", caret(8)).is_bullet_list);
  EXPECT_TRUE(views::editor::raw_formatting_state(u"1. a\r\nb", caret(4)).is_numbered_list);
  // After an emoji's two units, inside the bold pair.
  EXPECT_TRUE(views::editor::raw_formatting_state(u"😀 **bold**", caret(7)).is_bold);
  // The emoji takes units 0 and 1, the space 2 and the asterisks 3 and 4, so {5,4} is exactly
  // "bold".
  EXPECT_TRUE(views::editor::raw_formatting_state(u"😀 **bold**", range(5, 4)).is_bold);
  EXPECT_FALSE(views::editor::raw_formatting_state(u"😀 **bold**", caret(1)).is_bold);
  // A selection running past the end adds no inline facts.
  EXPECT_FALSE(views::editor::raw_formatting_state(u"**b**", range(2, 9)).is_bold);
}

// On a line of hundreds of thousands of characters the state is read near
// the caret, and says what the same surroundings say on a short line: the
// line's own formatting from its start, the markers around the caret, a
// selection's ends inside or outside a character.
TEST(RawCommands, ALongLinesFormattingStateIsWhatTheCaretsSurroundingsSay) {
  // The filler holds no markers and no line breaks, so the heading mark and the bold pair are the
  // only formatting on the line, with over 200000 units between them.
  std::u16string filler;
  while (filler.size() < 200000) filler += u"plain w\u00f6rds \U0001F600 ";
  const std::u16string bold = u" **bold \U0001F600 words** ";
  const std::u16string line = u"## " + filler + bold + filler;
  const std::u16string note = u"above\n" + line + u"\nbelow";
  // Where `bold` starts in the note: 6 units for "above" and its LF, 3 for the heading mark, then
  // the filler. In the short text the same place is 9, the length of "## plain ".
  const std::size_t at = 6 + 3 + filler.size();
  const std::u16string near = u"## plain " + bold + u" plain";
  const std::size_t near_at = 9;
  // Offsets into `bold`, which is 19 units long: 0 is the space before the opening marker, 4 is
  // inside the word, 9 falls between the emoji's two units, and 20 is past the closing marker.
  for (const std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{9}, std::size_t{20}}) {
    EXPECT_EQ(views::editor::raw_formatting_state(note, caret(at + offset)),
              views::editor::raw_formatting_state(near, caret(near_at + offset)))
        << offset;
    EXPECT_EQ(views::editor::raw_formatting_state(note, range(at + offset, 3)),
              views::editor::raw_formatting_state(near, range(near_at + offset, 3)))
        << offset;
  }
  // The comparisons above would also hold if both texts were read wrongly in the same way, so
  // these two state the answer outright.
  EXPECT_TRUE(views::editor::raw_formatting_state(note, caret(at + 5)).is_bold);
  EXPECT_EQ(views::editor::raw_formatting_state(note, caret(at + 5)).heading_level, 2);
  // Inside the emoji's two units the selection is none of the note's.
  const std::size_t emoji = at + bold.find(u"\U0001F600");
  // The note has only LF breaks, so the view's offsets are the note's own and need no mapping.
  EXPECT_FALSE(views::editor::selection_from_lf_view(note, static_cast<std::int64_t>(emoji + 1), 0));
  EXPECT_TRUE(views::editor::selection_from_lf_view(note, static_cast<std::int64_t>(emoji), 2));
}

TEST(RawCommands, FocusLastLineCountsUtf16UnitsOfTheLastLine) {
  EXPECT_EQ(focus_last_line(u""), (LineCaret{0, 0}));
  EXPECT_EQ(focus_last_line(u"a\nbc"), (LineCaret{1, 2}));
  // The emoji is one character but two units, as the text view counts.
  EXPECT_EQ(focus_last_line(u"a\r\nb😀"), (LineCaret{1, 3}));
  // A final LF opens an empty last line, so the caret goes to its start and not to the end of "a".
  EXPECT_EQ(focus_last_line(u"a\n"), (LineCaret{1, 0}));
}

// Line numbers start at 0: the caret at 5 has two LFs before it, and the CR adds nothing. A caret
// past the length, 4 in a text of 3, gives no line, just as no selection does.
TEST(RawCommands, CurrentLineCountsLineFeedsBeforeTheCaret) {
  EXPECT_EQ(current_line_index(u"a\nb\r\nc", caret(5)), std::optional<std::size_t>(2));
  EXPECT_EQ(current_line_index(u"a\nb", caret(4)), std::nullopt);
  EXPECT_EQ(current_line_index(u"a\nb", kNoSelection), std::nullopt);
}

}  // namespace
}  // namespace mw::test
