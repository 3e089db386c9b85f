// The editor's normal-mode commands, on a note opened through the store and
// handed to the App as the store's answers, and once from the keys.

#include "tests/tui/transitions/transitions_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mw::tui::testing {
namespace {

using store::EditorCommand;
using store::NotebookTransition;
using C = EditorCommand;

// Runs the editor's normal-mode commands and checks the text, the cursor, the yank register and
// the flags they leave. The fixture opens a note through the app and swaps the clipboard for a
// recording one; a test then replaces the note's text area with its own lines. From there commands
// go in by two roads: as transitions handed straight to the app, with code and count, or as key
// presses that pass through the key map first. Two tables drive most of the checks, one for each
// road, and single tests cover the clipboard, the modified flag and saving.
struct Command {
  EditorCommand code;
  // Left out, the command runs once. The count has the full 64 bits: a row passes UINT64_MAX to
  // MoveUp and expects to stop on the first line, so a motion must limit the count before it does
  // arithmetic with it.
  std::uint64_t count = 1;
};

// One row of the command table. It is filled by position, so the order of the fields matters, and
// the trailing ones have defaults that a row may leave out. A row that sets yank_before has to
// spell out the flags ahead of it.
struct Case {
  const char* name;
  std::vector<std::string> lines;
  // Row and column start at 0, and the column counts characters, not bytes: toggling the first
  // letter of "Éx" moves the cursor to column 1, though that letter takes two bytes in UTF-8.
  TextPosition cursor;
  std::vector<Command> commands;
  std::vector<std::string> want_lines;
  TextPosition want_cursor;
  // The register afterwards. Lines taken whole are stored without a final line break, "c\nd" for
  // two of them, and want_linewise tells them apart from a piece of text that happens to read the
  // same.
  std::string want_yank;
  bool want_linewise = false;
  // True also for a row like x behind the last character, where the text stays as it was: such
  // commands mark the note even if they found nothing to delete. Motions and yanks expect false,
  // as do dj and dk that have no line to go to.
  bool want_dirty = true;
  // Put into the register before the commands run. With "kept" here and in want_yank a row shows
  // that the command left the register alone, which an empty register could not tell from one that
  // was overwritten with nothing.
  std::string yank_before;
  bool linewise_before = false;
};

// GoogleTest looks this function up to print a parameter. Without it a failure would show the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The row number is part of the text, so a deleted or misplaced line can be told from its
// neighbours: row 70,000 reads "alpha beta70000".
std::vector<std::string> numbered_lines(std::size_t n) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < n; ++i) lines.push_back("alpha beta" + std::to_string(i));
  return lines;
}

// `lines` without the line at `row`.
std::vector<std::string> without(std::vector<std::string> lines, std::size_t row) {
  // The row has to exist, as erasing at the end of a vector is undefined. The lines come in by
  // value, so the shared constants are not changed.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row));
  return lines;
}

// The brackets stand at columns 0, 3, 5 and 8. From column 4 the inner pair is found. From column
// 7, behind the inner pair but still inside the outer one, the search is expected to find none and
// to leave the text as it is.
const std::string kNestedParens = "(a (b) c)";
// Rows and columns past 16 bits.
const std::vector<std::string> kLongNote = numbered_lines(70'002);
// 80,000 characters, with the last one different, so that deleting it is told apart from deleting
// any other. A column cut to 16 bits would land far from the end of the line.
const std::string kLongLine = std::string(79'999, 'a') + "z";
// Lines of one word, of two, an empty one and an indented one.
const std::vector<std::string> kGoToLineNote = {"one", "two words", "three", "", "  indented line", "last"};

// The counts of DeleteLinesUp and DeleteLinesDown include the cursor's own line: dj passes 2 and
// 5dj passes 6. Near the end 6 lines from row 2 of four delete the two that are there, while on
// the last line dj deletes nothing at all. GoToLine counts from 1, so 12 ends on row 11. The
// constants used here must stay above the table, because globals of one source file are set up in
// the order they are written.
const std::vector<Case> kCases = {
    {"DdOnTheOnlyLineLeavesOneEmptyLine", {"only"}, {0, 2}, {{C::DeleteLines}}, {""}, {0, 0}, "only", true},
    {"DdOnTheLastLineEndsOnTheNewLastLine", {"a", "b", "c"}, {2, 0}, {{C::DeleteLines}}, {"a", "b"}, {1, 0}, "c", true},
    {"ThreeDdNearTheEndDeletesToTheEnd", {"a", "b", "c", "d"}, {2, 0}, {{C::DeleteLines, 3}}, {"a", "b"}, {1, 0},
     "c\nd", true},
    {"DjLeavesNoEmptyLine", {"a", "b", "c"}, {0, 0}, {{C::DeleteLines, 2}}, {"c"}, {0, 0}, "a\nb", true},
    {"DkDeletesTheLineAndTheOneAbove", {"a", "b", "c"}, {1, 0}, {{C::DeleteLinesUp, 2}}, {"c"}, {0, 0}, "a\nb", true},
    {"DkOnTheFirstLineDeletesNothing", {"a", "b"}, {0, 1}, {{C::DeleteLinesUp, 2}}, {"a", "b"}, {0, 1}, "kept", false,
     false, "kept"},
    {"DjOnTheLastLineDeletesNothing", {"a", "b"}, {1, 0}, {{C::DeleteLinesDown, 2}}, {"a", "b"}, {1, 0}, "kept", false,
     false, "kept"},
    {"FiveDjNearTheEndDeletesToTheEnd", {"a", "b", "c", "d"}, {2, 0}, {{C::DeleteLinesDown, 6}}, {"a", "b"}, {1, 0},
     "c\nd", true},
    {"XAfterTheLastCharacterDeletesNothing", {"abc"}, {0, 3}, {{C::DeleteChar}}, {"abc"}, {0, 3}, ""},
    {"FiveXNearTheEndStopsAtTheLineEnd", {"abcdef"}, {0, 3}, {{C::DeleteChar, 5}}, {"abc"}, {0, 3}, "def"},
    {"XBackwardStopsAtTheLineStart", {"abcdef"}, {0, 2}, {{C::DeleteCharBefore, 5}}, {"cdef"}, {0, 0}, "ab"},
    {"YyThenPPutsTheLineBelow", {"one", "two"}, {0, 1}, {{C::YankLines}, {C::Paste}}, {"one", "one", "two"}, {1, 0},
     "one", true},
    {"YyXThenPPastesTheCharacterAtTheCursor", {"one", "two"}, {0, 1},
     {{C::YankLines}, {C::DeleteChar}, {C::Paste}}, {"one", "two"}, {0, 2}, "n", false},
    {"YyKeepsTheTextAndTheCursor", {"one", "two"}, {1, 2}, {{C::YankLines, 5}}, {"one", "two"}, {1, 2}, "two", true,
     false},
    {"YankToTheLineStart", {"hello"}, {0, 3}, {{C::YankToLineStart}}, {"hello"}, {0, 3}, "hel", false, false, "", true},
    {"TildeOnSharpSInsertsTwoCapitals", {"aßb"}, {0, 1}, {{C::ToggleCase}}, {"aSSb"}, {0, 3}, "kept", false, true,
     "kept"},
    {"TildeLowersACapital", {"Éx"}, {0, 0}, {{C::ToggleCase}}, {"éx"}, {0, 1}, ""},
    {"TildeAtALineEndKeepsTheLineBreak", {"ab", "cd"}, {0, 2}, {{C::ToggleCase}}, {"ab", "cd"}, {1, 0}, ""},
    {"DiParenOnTheInnerWord", {kNestedParens}, {0, 4}, {{C::DeleteInsideParentheses}}, {"(a () c)"}, {0, 4}, "b"},
    {"DiParenAfterTheInnerPairFindsNone", {kNestedParens}, {0, 7}, {{C::DeleteInsideParentheses}}, {kNestedParens},
     {0, 7}, ""},
    {"DiParenOutsideAnyPair", {"x (a) y"}, {0, 0}, {{C::DeleteInsideParentheses}}, {"x (a) y"}, {0, 0}, ""},
    {"DiParenAcrossLines", {"f(a,", "  b)"}, {1, 2}, {{C::DeleteInsideParentheses}}, {"f()"}, {0, 2}, "a,\n  b"},
    {"DiQuoteBetweenTwoQuotedWords", {R"("ab" cd "ef")"}, {0, 5}, {{C::DeleteInsideDoubleQuotes}},
     {R"("ab" cd "ef")"}, {0, 5}, ""},
    {"DiQuoteSkipsAQuoteBehindOneBackslash", {R"("a\"b")"}, {0, 1}, {{C::DeleteInsideDoubleQuotes}}, {R"("")"},
     {0, 1}, R"(a\"b)"},
    {"DiQuoteTakesAQuoteBehindTwoBackslashes", {R"("a\\"b")"}, {0, 1}, {{C::ChangeInsideDoubleQuotes}},
     {R"(""b")"}, {0, 1}, R"(a\\)"},
    {"DiwInsideAWord", {"foo bar baz"}, {0, 5}, {{C::DeleteInsideWord}}, {"foo  baz"}, {0, 4}, "bar"},
    {"CiwAtAWordStart", {"foo bar baz"}, {0, 4}, {{C::ChangeInsideWord}}, {"foo  baz"}, {0, 4}, "bar"},
    {"TwelveGGoesToTheFirstNonBlankOfLineTwelve", numbered_lines(15), {3, 3}, {{C::GoToLine, 12}},
     numbered_lines(15), {11, 0}, "", false, false},
    {"FiveGOnAnIndentedLineStopsAtItsFirstNonBlank", kGoToLineNote, {0, 0}, {{C::GoToLine, 5}}, kGoToLineNote,
     {4, 2}, "", false, false},
    {"ThreeGDdOnAOneWordLineDeletesThatLine", kGoToLineNote, {0, 2}, {{C::GoToTop}, {C::GoToLine, 3}, {C::DeleteLines}},
     without(kGoToLineNote, 2), {2, 0}, "three", true},
    {"FourGDdOnAnEmptyLineDeletesThatLine", kGoToLineNote, {0, 2}, {{C::GoToLine, 4}, {C::DeleteLines}},
     without(kGoToLineNote, 3), {3, 2}, "", true},
    {"TwoGDdOnATwoWordLineDeletesThatLine", kGoToLineNote, {5, 1}, {{C::GoToLine, 2}, {C::DeleteLines}},
     without(kGoToLineNote, 1), {1, 0}, "two words", true},
    {"DdPThenUndoRestoresTheLineCount", {"a", "b", "c"}, {0, 0}, {{C::DeleteLines}, {C::Paste}, {C::Undo}},
     {"b", "c"}, {0, 1}, "a", true},
    {"DdPUndoRedoPutsTheLineBackBelow", {"a", "b", "c"}, {0, 0},
     {{C::DeleteLines}, {C::Paste}, {C::Undo}, {C::Redo}}, {"b", "a", "c"}, {1, 1}, "a", true},
    {"GGoesToTheLastLine", numbered_lines(15), {0, 3}, {{C::GoToBottom}}, numbered_lines(15), {14, 3}, "", false,
     false},
    {"ZeroGoesToColumnZero", numbered_lines(3), {2, 5}, {{C::LineStart}}, numbered_lines(3), {2, 0}, "", false,
     false},
    {"TenJMovesTenLines", numbered_lines(15), {1, 2}, {{C::MoveDown, 10}}, numbered_lines(15), {11, 2}, "", false,
     false},
    {"TenJPastTheEndStopsOnTheLastLine", numbered_lines(15), {10, 2}, {{C::MoveDown, 10}}, numbered_lines(15),
     {14, 2}, "", false, false},
    {"AHugeCountUpStopsOnTheFirstLine", numbered_lines(3), {2, 2}, {{C::MoveUp, UINT64_MAX}}, numbered_lines(3),
     {0, 2}, "", false, false},
    {"UndoRestoresTheDeletedCharacter", {"abc"}, {0, 0}, {{C::DeleteChar}, {C::Undo}}, {"abc"}, {0, 1}, "a"},
    {"RedoDeletesItAgain", {"abc"}, {0, 0}, {{C::DeleteChar}, {C::Undo}, {C::Redo}}, {"bc"}, {0, 0}, "a"},
    {"OpenLineAbove", {"a", "b"}, {1, 1}, {{C::OpenLineAbove}}, {"a", "", "b"}, {1, 0}, "", false, false},
    {"GkDdOnALongNoteDeletesTheLineAboveTheLast", kLongNote, {0, 0},
     {{C::GoToBottom}, {C::MoveUp}, {C::DeleteLines}}, without(kLongNote, 70'000), {70'000, 0},
     "alpha beta70000", true},
    {"DollarDhOnALongLineDeletesItsLastCharacter", {kLongLine}, {0, 0}, {{C::LineEnd}, {C::DeleteCharBefore}},
     {kLongLine.substr(0, 79'999)}, {0, 79'999}, "z"},
    {"DeleteToTheLineEndOverTwoLines", {"abc", "def", "g"}, {0, 1}, {{C::DeleteToLineEnd, 2}}, {"a", "g"}, {0, 1},
     "bc\ndef"},
};

// Brings a test to the point where a note is open in normal mode. It is shared by both tables,
// which add their own parameter type to it.
class NoteInNormalMode : public TransitionsFixture {
 protected:
  // A note opened from the tree into the editor's normal mode.
  EditorItem& open_note() {
    // Set before open(), so that the note is already there when the tree is built. The ASSERT
    // macro returns from the function it stands in, which works here because the lambda returns
    // nothing.
    seed = [](SeededBackend& b) { ASSERT_TRUE(b.add_note({.directory_id = b.root_id(), .name = "a.md"})); };
    open();
    // Steps from the root directory down to its one note, and Enter then opens it.
    press("j");
    press(enter());
    EXPECT_EQ(notebook().mode, NotebookMode::editor_normal(true));
    auto* editor = notebook().try_get_editor_mut();
    EXPECT_NE(editor, nullptr);
    // Replaces the callback that copies text out, so the tests do not touch the system's
    // clipboard. The view is stored as a string of its own, since it need not outlive the call,
    // and success is reported back.
    notebook().copy_to_clipboard = [this](std::string_view text) -> Result<void> {
      clipboard.emplace_back(text);
      return {};
    };
    // This is the item the notebook itself holds, not a copy, so what a test changes here is what
    // the next command works on.
    return *editor;
  }

  // Goes past the key map and the pending keys, so a count arrives as given and no prefix is left
  // over from an earlier command.
  void run(EditorCommand code, std::uint64_t count = 1) {
    app->handle_transition(NotebookTransition(NotebookTransition::Editor{code, count}));
  }

  // What the commands copied out, oldest first. Empty means that nothing was copied, which is
  // different from an entry with empty text.
  std::vector<std::string> clipboard;
};

class NormalMode : public NoteInNormalMode, public ::testing::WithParamInterface<Case> {};

// Runs one row. The commands of a row share one text area, so later ones see the cursor, register
// and undo history of those before, and the checks look at the final state alone.
TEST_P(NormalMode, Command) {
  const Case& c = GetParam();
  EditorItem& editor = open_note();
  // A new text area drops what opening the note left behind, cursor and undo history included. It
  // has to come before the cursor and the register are set, or it would wipe them.
  editor.textarea = TextArea(c.lines);
  editor.textarea.jump_to(c.cursor.row, c.cursor.column);
  editor.textarea.set_yank_text(c.yank_before);
  // Cleared after the preparation, so a true flag at the end can come from the commands alone.
  editor.dirty = false;
  // Whether the register holds whole lines is kept on the notebook, not in the text area, so it
  // has to be set on its own to match the register's text.
  notebook().yank_linewise = c.linewise_before;
  for (const auto& command : c.commands) run(command.code, command.count);
  EXPECT_EQ(editor.textarea.lines(), c.want_lines);
  EXPECT_EQ(editor.textarea.cursor(), c.want_cursor)
      << editor.textarea.cursor().row << "," << editor.textarea.cursor().column;
  EXPECT_EQ(editor.textarea.yank_text(), c.want_yank);
  EXPECT_EQ(notebook().yank_linewise, c.want_linewise);
  EXPECT_EQ(editor.dirty, c.want_dirty);
  // A command may select text on its way to deleting it, but must not leave the selection open for
  // the next motion to extend.
  EXPECT_FALSE(editor.textarea.is_selecting());
}

// The case names become parts of the test names. GoogleTest accepts letters and digits there but
// no blanks or hyphens, and refuses a name used twice.
INSTANTIATE_TEST_SUITE_P(Table, NormalMode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using NormalModeEffects = NormalMode;

// A failed search still counts as an edit: the flag goes up, the register stops being linewise,
// and its unchanged text is copied out once more. The tests of this group use TEST_F on a class
// with a parameter, so they must not call GetParam().
TEST_F(NormalModeEffects, ADelimiterSearchThatFindsNoPairStillMarksTheNoteAndRefreshesTheClipboard) {
  EditorItem& editor = open_note();
  editor.textarea = TextArea({"no pair here"});
  editor.textarea.set_yank_text("earlier");
  notebook().yank_linewise = true;
  run(C::DeleteInsideParentheses);
  EXPECT_EQ(editor.textarea.text(), "no pair here");
  EXPECT_TRUE(editor.dirty);
  EXPECT_FALSE(notebook().yank_linewise);
  EXPECT_EQ(clipboard, std::vector<std::string>{"earlier"});
  EXPECT_EQ(notebook().yank_register, "earlier");
}

// The counterpart to a delete: changing a letter's case edits the text but takes nothing out of
// it, so the notebook's register stays unset rather than becoming an empty string.
TEST_F(NormalModeEffects, AToggleLeavesTheRegisterAndTheClipboardAlone) {
  EditorItem& editor = open_note();
  editor.textarea = TextArea({"abc"});
  run(C::ToggleCase);
  EXPECT_EQ(editor.textarea.text(), "Abc");
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(notebook().yank_register, std::nullopt);
}

TEST_F(NormalModeEffects, InsertAndTheMotionsLeaveTheNoteUnmodified) {
  EditorItem& editor = open_note();
  editor.textarea = TextArea({"abc def"});
  // The flag is not cleared beforehand, so this also relies on a freshly opened note being
  // unmodified. Insert comes first, yet the motions still arrive as motions, because run() does
  // not go through the keys of the current mode.
  for (const auto code : {C::Insert, C::WordForward, C::WordEnd, C::WordBack, C::LineEnd, C::FirstNonBlank}) run(code);
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.textarea.text(), "abc def");
}

TEST_F(NormalModeEffects, KeysReachTheCommandsThroughTheStore) {
  EditorItem& editor = open_note();
  editor.textarea = TextArea({"alpha beta", "gamma"});
  // Two presses make one command. The line is taken whole, which is why p below puts it on a row
  // of its own under "gamma" and not into that line.
  press("dd");
  EXPECT_EQ(editor.textarea.lines(), (std::vector<std::string>{"gamma"}));
  press("p");
  EXPECT_EQ(editor.textarea.lines(), (std::vector<std::string>{"gamma", "alpha beta"}));
  press("u");
  // The put's line went with it.
  EXPECT_EQ(editor.textarea.lines(), (std::vector<std::string>{"gamma"}));
  press("0");
  press("ciw");
  // Checked before typing: in normal mode the letters of "delta" would be read as commands, and
  // the later failures would say little about the cause.
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::EditorInsert));
  press("delta");
  press(esc());
  EXPECT_EQ(editor.textarea.lines(), (std::vector<std::string>{"delta"}));
  // Leaving insert mode saves.
  EXPECT_FALSE(editor.dirty);
  // A cleared flag alone would not show what was stored, so the saved text is compared as well.
  EXPECT_EQ(editor.saved_text, "delta");
}

// ---- keys, through the store, to text and cursor -----------------------------

struct KeyCase {
  // One row of the key table. It has no fields for the register or the modified flag, as the rows
  // are about text, cursor and how much one undo takes back.
  const char* name;
  std::vector<std::string> lines;
  TextPosition cursor;
  // Counts are typed as digits here, unlike in the command table. A row that enters insert mode
  // needs an Esc before its next command, or u would be typed into the note.
  std::vector<KeyInput> keys;
  std::vector<std::string> want_lines;
  // An undone change puts the cursor where the change began, not always where the keys started:
  // ciw from column 7 of "alpha beta" comes back to column 6, the start of the word. After redo it
  // stands at 11, behind "alpha gamma".
  TextPosition want_cursor;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// The characters of `text` as keys, then `more`.
std::vector<KeyInput> keys(std::string_view text, std::vector<KeyInput> more = {}) {
  std::vector<KeyInput> out;
  // One key for each byte, which is right for ASCII. A letter of several bytes would be split into
  // several wrong keys and has to be passed through `more`.
  for (const char c : text) out.push_back(KeyInput::ch(static_cast<char32_t>(c)));
  out.insert(out.end(), more.begin(), more.end());
  return out;
}
// Joins runs of keys, so that a special key can stand between typed texts: "oa", Enter, "b", Esc,
// "u" is written as three runs in the order they are pressed.
std::vector<KeyInput> operator+(std::vector<KeyInput> a, const std::vector<KeyInput>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
KeyInput ctrl(char32_t c) { return KeyInput::ctrl(c); }

// Line numbers typed before G start at 1, rows at 0. So 3G goes to "three" on row 2, and dk from
// there removes rows 1 and 2, which leaves "one", "four", "five" with the cursor on row 1.
const std::vector<std::string> kFive = {"one", "two", "three", "four", "five"};

// One undo takes back a whole change, typed text included; a Ctrl key the
// key map does not bind edits nothing. The texts are vim's; so are the
// cursors, but that Esc leaves the cursor where the typing ended and an
// undone o puts it where the line was opened.
const std::vector<KeyCase> kKeyCases = {
    {"CwTypedThenUndo", {"alpha beta"}, {0, 0}, keys("cwZ", {esc()}) + keys("u"), {"alpha beta"}, {0, 0}},
    {"CeTypedThenUndo", {"alpha beta"}, {0, 0}, keys("ceZ", {esc()}) + keys("u"), {"alpha beta"}, {0, 0}},
    {"CDollarTypedThenUndo", {"alpha beta"}, {0, 2}, keys("c$Z", {esc()}) + keys("u"), {"alpha beta"}, {0, 2}},
    {"STypedThenUndo", {"alpha beta"}, {0, 0}, keys("sZ", {esc()}) + keys("u"), {"alpha beta"}, {0, 0}},
    {"CapitalSReplacesTheLinesText", {"alpha beta", "two"}, {0, 3}, keys("SNEW", {esc()}), {"NEW", "two"}, {0, 3}},
    {"CapitalSTypedThenUndo", {"alpha beta", "two"}, {0, 3}, keys("SNEW", {esc()}) + keys("u"), {"alpha beta", "two"},
     {0, 0}},
    {"CapitalOTypedThenUndo", {"alpha beta", "two"}, {1, 0}, keys("ONEW", {esc()}) + keys("u"), {"alpha beta", "two"},
     {1, 0}},
    {"OTypedOnTwoLinesThenUndo", {"one"}, {0, 0}, keys("oa", {enter()}) + keys("b", {esc()}) + keys("u"), {"one"},
     {0, 3}},
    {"GgDkDeletesNothing", kFive, {2, 0}, keys("ggdk"), kFive, {0, 0}},
    {"ThreeGDkDeletesLinesTwoAndThree", kFive, {0, 0}, keys("3Gdk"), {"one", "four", "five"}, {1, 0}},
    {"CapitalGDjDeletesNothing", kFive, {0, 0}, keys("Gdj"), kFive, {4, 0}},
    {"TwoGDjDeletesLinesTwoAndThree", kFive, {0, 0}, keys("2Gdj"), {"one", "four", "five"}, {1, 0}},
    {"TwoGDCapitalGDeletesToTheEnd", kFive, {0, 0}, keys("2GdG"), {"one"}, {0, 0}},
    {"TwoGDggDeletesToTheTop", kFive, {0, 0}, keys("2Gdgg"), {"three", "four", "five"}, {0, 0}},
    {"DggOnTheFirstLineDeletesIt", kFive, {0, 0}, keys("dgg"), {"two", "three", "four", "five"}, {0, 0}},
    {"DCapitalGOnTheFirstLineLeavesOneEmptyLine", kFive, {0, 0}, keys("dG"), {""}, {0, 0}},
    {"TwoGDCapitalGThenUndo", kFive, {0, 0}, keys("2GdGu"), kFive, {1, 0}},
    {"DdThenUndo", {"one", "two", "three"}, {1, 1}, keys("ddu"), {"one", "two", "three"}, {1, 0}},
    {"DdOnTheFirstLineThenUndo", {"one", "two"}, {0, 2}, keys("ddu"), {"one", "two"}, {0, 0}},
    {"GoToLineThreeDdThenUndo", kFive, {0, 0}, keys("3Gddu"), kFive, {2, 0}},
    {"DdTwiceThenUndoOnce", kFive, {1, 0}, keys("ddddu"), {"one", "three", "four", "five"}, {1, 0}},
    {"CcTypedThenUndo", {"one", "two"}, {0, 1}, keys("ccnew", {esc()}) + keys("u"), {"one", "two"}, {0, 0}},
    {"CiwTypedThenUndo", {"alpha beta"}, {0, 7}, keys("ciwgamma", {esc()}) + keys("u"), {"alpha beta"}, {0, 6}},
    {"CiwTypedThenUndoAndRedo", {"alpha beta"}, {0, 7}, keys("ciwgamma", {esc()}) + keys("u", {ctrl(U'r')}),
     {"alpha gamma"}, {0, 11}},
    {"CtrlDTwiceDeletesNothing", {"one", "two"}, {0, 1}, {ctrl(U'd'), ctrl(U'd')}, {"one", "two"}, {0, 1}},
    {"CtrlXDeletesNothing", {"one"}, {0, 1}, {ctrl(U'x')}, {"one"}, {0, 1}},
    {"CtrlUUndoesNothing", {"one"}, {0, 0}, keys("x", {ctrl(U'u')}), {"ne"}, {0, 0}},
    {"CtrlOOpensNoLine", {"one"}, {0, 0}, {ctrl(U'o')}, {"one"}, {0, 0}},
};

class NormalModeKeys : public NoteInNormalMode, public ::testing::WithParamInterface<KeyCase> {};

// Like the command table's test, but through the key map, so counts, two-key commands and unbound
// Ctrl keys are covered too. The register is not prepared, since no row pastes.
TEST_P(NormalModeKeys, TextAndCursor) {
  const KeyCase& c = GetParam();
  EditorItem& editor = open_note();
  editor.textarea = TextArea(c.lines);
  editor.textarea.jump_to(c.cursor.row, c.cursor.column);
  // Pressed one at a time, as from a keyboard: in "3Gdk" the digit and the d each have to be
  // remembered until the key that completes them arrives.
  for (const KeyInput& key : c.keys) press(key);
  EXPECT_EQ(editor.textarea.lines(), c.want_lines);
  EXPECT_EQ(editor.textarea.cursor(), c.want_cursor)
      << editor.textarea.cursor().row << "," << editor.textarea.cursor().column;
  // Every row must end in normal mode, also those that typed text on the way. It catches an
  // unbound Ctrl key that switched the mode without changing the text.
  EXPECT_EQ(notebook().mode.kind, NotebookModeKind::EditorNormal);
}

INSTANTIATE_TEST_SUITE_P(Table, NormalModeKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::tui::testing
