// The editor's modes through dispatch on a memory notebook: each row is a
// key sequence, the answer to its last key and the mode it leaves.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using test::error_of;
using test::notebook_answer;
using NormalMode = NormalModeState::Mode;
using C = EditorCommand;

// Twenty 9s make 99999999999999999999, which is more than the 18446744073709551615 that fits in 64
// bits. The count must stop at this maximum and not wrap round.
constexpr std::uint64_t saturated_count = std::numeric_limits<std::uint64_t>::max();

// Key::num takes a position that starts at the key 1, so digit 3 becomes 2 and digit 0 becomes 9.
// The value must be from 0 to 9.
Event digit_key(int value) { return Key::num(static_cast<std::uint8_t>(value == 0 ? 9 : value - 1)); }

// A command without a count is a different answer from one with a count of 1, so the two overloads
// are not interchangeable in the tables.
NotebookTransition editor(C command) { return NotebookTransition::Editor{.command = command, .count = std::nullopt}; }
NotebookTransition editor(C command, std::uint64_t count) {
  return NotebookTransition::Editor{.command = command, .count = count};
}
// The second count is the number typed after an operator: "d 2" waits in Delete2 with the counts 1
// and 2.
InnerState normal(NormalMode mode, std::uint64_t count = 0, std::uint64_t second = 0) {
  return InnerState::EditingNormalMode{{.mode = mode, .count = count, .second_count = second}};
}
const InnerState idle = InnerState::idle();
const InnerState insert = InnerState::EditingInsertMode{};

// A memory notebook with the note "Draft" open in the editor, in `mode`.
test::MemoryStore editing(InnerState mode, bool with_tab = true) {
  // The first function fills the backend and the second edits the notebook state. That order
  // matters, since the second reads the note which the first one added.
  return test::MemoryStore(
      [](test::Recording& backend) {
        // ASSERT_TRUE leaves the enclosing function by a plain return, so it works in this lambda,
        // which returns nothing, but would not compile directly in a function returning a store.
        ASSERT_TRUE(backend.add_note({.directory_id = backend.root_id(), .name = "Draft"}));
      },
      [&](NotebookState& state) {
        const Note draft = state.root.children->notes.at(0);
        // Without the tab the editor mode is set but no note is being edited, the state that the
        // test of leaving insert mode needs.
        if (with_tab) {
          state.tabs.push_back({.note = draft, .breadcrumbs = {}, .path = std::nullopt});
          // This is an index into the tabs, so the tab has to be added as well.
          state.editing = 0;
        }
        state.selected = draft;
        state.inner = mode;
      });
}

// Only the answer to the last key is compared; what earlier keys answered is not checked. The mode
// is the one left after that last key.
struct Row {
  const char* name;
  std::vector<Event> keys;
  NotebookTransition last;
  InnerState mode;
};

// Takes the closing key as a parameter so that one overflowing count can be tried with a move, a
// cancel and the help key.
std::vector<Event> twenty_nines_then(Event last) {
  // The parentheses select the constructor that takes a number of copies and a value.
  std::vector<Event> keys(20, digit_key(9));
  keys.push_back(std::move(last));
  return keys;
}

// Counts before and after an operator are multiplied: "2 d 3 d" deletes 2 * 3 = 6 lines. With j or
// k the current line is added, so "2 d 3 j" gives 6 + 1 = 7 and plain "d j" gives 2. A 0 extends a
// number that has begun, as in "1 0 j", and otherwise means the start of the line.
TEST(StateEditorTest, KeySequencesInTheNormalMode) {
  // A key that does not complete the pending operator drops it and acts as if typed from idle, so
  // "d g j" only moves down. Completed changes end in insert mode, deletes and yanks in idle. The
  // help key keeps a pending number, delete or change, but leaves a pending yank for idle.
  const std::vector<Row> rows = {
      {"3 j", {digit_key(3), Key::J}, editor(C::MoveDown, 3), idle},
      {"1 0 j", {digit_key(1), digit_key(0), Key::J}, editor(C::MoveDown, 10), idle},
      {"0", {digit_key(0)}, editor(C::LineStart), idle},
      {"d 0", {Key::D, digit_key(0)}, editor(C::DeleteToLineStart), idle},
      {"d 1 0 d", {Key::D, digit_key(1), digit_key(0), Key::D}, editor(C::DeleteLines, 10), idle},
      {"d d", {Key::D, Key::D}, editor(C::DeleteLines, 1), idle},
      {"d k", {Key::D, Key::K}, editor(C::DeleteLinesUp, 2), idle},
      {"2 d 3 d", {digit_key(2), Key::D, digit_key(3), Key::D}, editor(C::DeleteLines, 6), idle},
      {"2 d 3 j", {digit_key(2), Key::D, digit_key(3), Key::J}, editor(C::DeleteLinesDown, 7), idle},
      {"d j", {Key::D, Key::J}, editor(C::DeleteLinesDown, 2), idle},
      {"d G", {Key::D, Key::CapG}, editor(C::DeleteToBottom), idle},
      {"d g", {Key::D, Key::G}, editor(C::EnterGateway), normal(NormalMode::DeleteGateway, 1)},
      {"d g g", {Key::D, Key::G, Key::G}, editor(C::DeleteToTop), idle},
      {"d g j falls back", {Key::D, Key::G, Key::J}, editor(C::MoveDown, 1), idle},
      {"d Left falls back", {Key::D, Key::Left}, editor(C::MoveLeft, 1), idle},
      {"d i (", {Key::D, Key::I, Key::ParenOpen}, editor(C::DeleteInsideParentheses), idle},
      {"y 0", {Key::Y, digit_key(0)}, editor(C::LineStart), idle},
      {"2 y 5 y", {digit_key(2), Key::Y, digit_key(5), Key::Y}, editor(C::YankLines, 10), idle},
      {"5 G", {digit_key(5), Key::CapG}, editor(C::GoToLine, 5), idle},
      {"3 g g", {digit_key(3), Key::G, Key::G}, editor(C::GoToTop), idle},
      {"3 s", {digit_key(3), Key::S}, editor(C::DeleteChar, 3), insert},
      {"3 a drops the count", {digit_key(3), Key::A}, editor(C::Append, 1), insert},
      {"S", {Key::CapS}, editor(C::ChangeLines, 1), insert},
      {"3 S", {digit_key(3), Key::CapS}, editor(C::ChangeLines, 3), insert},
      {"c w", {Key::C, Key::W}, editor(C::DeleteToWordEnd, 1), insert},
      {"c c", {Key::C, Key::C}, editor(C::ChangeLines, 1), insert},
      {"c 0", {Key::C, digit_key(0)}, editor(C::DeleteToLineStart), insert},
      {"c j falls back", {Key::C, Key::J}, editor(C::MoveDown, 1), idle},
      {"2 c i", {digit_key(2), Key::C, Key::I}, editor(C::EnterChangeInside), normal(NormalMode::ChangeInside, 2)},
      {"2 c i w", {digit_key(2), Key::C, Key::I, Key::W}, editor(C::ChangeInsideWord, 2), insert},
      {"twenty 9s", twenty_nines_then(Key::Esc), editor(C::Cancel), idle},
      {"twenty 9s j", twenty_nines_then(Key::J), editor(C::MoveDown, saturated_count), idle},
      {"twenty 9s Ctrl+h", twenty_nines_then(Key::CtrlH), NotebookTransition::ShowVimKeymap{1},
       normal(NormalMode::Numbering, saturated_count)},
      {"d 2 Ctrl+h",
       {Key::D, digit_key(2), Key::CtrlH},
       NotebookTransition::ShowVimKeymap{3},
       normal(NormalMode::Delete2, 1, 2)},
      {"c Ctrl+h", {Key::C, Key::CtrlH}, NotebookTransition::ShowVimKeymap{4}, normal(NormalMode::Change, 1)},
      {"y Ctrl+h", {Key::Y, Key::CtrlH}, NotebookTransition::ShowVimKeymap{0}, idle},
      {"c 2 Tab",
       {Key::C, digit_key(2), Key::Tab},
       NotebookTransition::FocusNoteTree{},
       InnerState::note_tree(NoteTreeState::NoteSelected)},
      {"m", {Key::M}, NotebookTransition::Unhandled{Key::M}, idle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh notebook, since the mode and counts left by one row would alter the
    // next.
    test::MemoryStore notebook = editing(idle);
    EXPECT_EQ(notebook_answer(notebook.press(row.keys)), row.last);
    EXPECT_EQ(notebook.state().inner, row.mode);
    // Editor commands are answers for the caller to carry out, so none of these sequences may
    // reach the backend.
    EXPECT_TRUE(notebook.backend->calls.empty());
  }
}

TEST(StateEditorTest, EscCancelsSomePendingStatesAndFallsBackInOthers) {
  const NotebookTransition cancel = editor(C::Cancel);
  const NotebookTransition unhandled = NotebookTransition::Unhandled{Key::Esc};
  // The keys listed lead into the pending state; Esc is added in the loop. The last four rows
  // answer Unhandled, yet their mode column is idle too, so a pending change or "inside" is
  // dropped either way.
  const std::vector<Row> rows = {
      {"Numbering", {digit_key(4)}, cancel, idle},
      {"Gateway", {Key::G}, cancel, idle},
      {"Yank", {Key::Y}, cancel, idle},
      {"Yank2", {Key::Y, digit_key(2)}, cancel, idle},
      {"Delete", {Key::D}, cancel, idle},
      {"Delete2", {Key::D, digit_key(2)}, cancel, idle},
      {"DeleteGateway", {Key::D, Key::G}, cancel, idle},
      {"Change2", {Key::C, digit_key(2)}, cancel, idle},
      {"Change", {Key::C}, unhandled, idle},
      {"DeleteInside", {Key::D, Key::I}, unhandled, idle},
      {"ChangeInside", {Key::C, Key::I}, unhandled, idle},
      {"Idle", {}, unhandled, idle},
  };
  // The row is copied because Esc is appended to its keys and the table is const.
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    test::MemoryStore notebook = editing(idle);
    row.keys.emplace_back(Key::Esc);
    EXPECT_EQ(notebook_answer(notebook.press(row.keys)), row.last);
    EXPECT_EQ(notebook.state().inner, row.mode);
  }
}

TEST(StateEditorTest, InsertModeHandsKeysBackAndEscMarksTheNoteDirty) {
  test::MemoryStore notebook = editing(insert);
  // These keys all have a meaning in normal mode, which makes them the ones that insert mode could
  // wrongly act on.
  for (Event key : {Event(Key::J), Event(digit_key(3)), Event(Key::Tab), Event(Key::CtrlH)}) {
    // The answer carries the same key, so the caller still has it to use as input.
    EXPECT_EQ(notebook_answer(notebook.dispatch(key)), NotebookTransition(NotebookTransition::Unhandled{key}));
    EXPECT_EQ(notebook.state().inner, insert);
  }
  // The Cancel event is not the Esc key: insert mode refuses it with an error and the mode stays.
  EXPECT_EQ(error_of(notebook.dispatch(Event::Cancel{})), "todo: Notebook::EditingInsertMode::consume");
  // The note is taken before Esc because it is the expected content of the MarkDirty answer.
  const Note draft = notebook.state().tabs[0].note;
  EXPECT_EQ(notebook_answer(notebook.dispatch(Key::Esc)), NotebookTransition(NotebookTransition::MarkDirty{draft}));
  EXPECT_EQ(notebook.state().inner, idle);
  // Esc has left insert mode, so "i" enters it again before the second way out, ViewNote, is
  // tried.
  notebook_answer(notebook.dispatch(Key::I));
  EXPECT_EQ(notebook_answer(notebook.dispatch(NotebookEvent::ViewNote{})),
            NotebookTransition(NotebookTransition::MarkDirty{draft}));
}

TEST(StateEditorTest, LeavingInsertModeWithoutAnActiveTabFailsAndStays) {
  test::MemoryStore notebook = editing(insert, false);
  // Leaving answers with the note of the active tab, so with no tab there is nothing to mark and
  // the step fails.
  EXPECT_EQ(error_of(notebook.dispatch(Key::Esc)), "invalid state: tab index is none");
  // The failure must come before the mode is changed, or the editor would be idle without the note
  // having been marked dirty.
  EXPECT_EQ(notebook.state().inner, insert);
}

TEST(StateEditorTest, SelectionEventsLeaveIdleButAreRefusedWhileSomethingIsPending) {
  test::MemoryStore notebook = editing(idle);
  const Directory root = notebook.state().root.directory;
  // The first key makes a delete pending, and it is that pending state which refuses the
  // selection.
  EXPECT_EQ(error_of(notebook.press({Key::D, NotebookEvent::SelectDirectory{root}})),
            "todo: Notebook::EditingNormalMode::Delete::consume");
  // A refused event leaves the pending delete and its count in place, so the user can still finish
  // or cancel it.
  EXPECT_EQ(notebook.state().inner, normal(NormalMode::Delete, 1));
  // Esc clears the pending delete first; the same selection is then accepted from idle and moves
  // the focus to the tree.
  EXPECT_EQ(notebook_answer(notebook.press({Key::Esc, NotebookEvent::SelectDirectory{root}})),
            NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(notebook.state().inner, InnerState::note_tree(NoteTreeState::DirectorySelected));
  EXPECT_EQ(notebook.state().selected, SelectedItem(root));

  // The first notebook has left the editor by now, so the refusal from idle needs a new one.
  test::MemoryStore idle_notebook = editing(idle);
  EXPECT_EQ(error_of(idle_notebook.dispatch(NotebookEvent::OpenNote{})),
            "todo: Notebook::EditingNormalMode::Idle::consume");
}

}  // namespace
}  // namespace mw::store
