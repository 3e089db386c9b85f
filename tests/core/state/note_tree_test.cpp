// The note tree's sub-states through dispatch on a memory notebook: counts,
// the g prefix, move mode's steps, the selection tables and the menus.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using test::error_of;
using test::notebook_answer;
using Calls = std::vector<std::string_view>;
using Mode = NoteTreeState::Mode;

// This number, 18446744073709551615, has twenty digits, so nineteen nines still fit under it and a
// twentieth would overflow. That is why the tests below press 9 twenty times.
constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();

class StateNoteTreeTest : public test::SeededTreeTest {
 protected:
  // Reads the count held in the note tree's state, so it may be called only while the inner state
  // is the note tree, since the pointer is not checked.
  std::uint64_t count() const { return state().inner.note_tree()->count; }
};

// Key::num counts from zero in the order 1 to 9 and then 0, so digit(1) passes 0, digit(9) passes
// 8 and digit(0) passes 9. Without the shift the row "2 5 j" would not add up to 25.
Event digit(int value) { return Key::num(static_cast<std::uint8_t>(value == 0 ? 9 : value - 1)); }

// One case of the table: the keys are pressed in order, `last` is compared with the answer to the
// whole sequence, and `mode` is the tree's mode afterwards.
struct KeyRow {
  const char* name;
  std::vector<Event> keys;
  NotebookTransition last;
  Mode mode;
};

// Digits build a decimal number, so 2 and 5 give 2 * 10 + 5 = 25, and the next key uses it up. G
// ignores the count, and a key without a meaning here comes back as Unhandled but still ends the
// count or the g prefix. Only a lone g leaves the tree in GatewayMode.
TEST_F(StateNoteTreeTest, CountsAndTheGPrefixEndInTheSelectionMode) {
  std::vector<Event> nines_then_j(20, digit(9));
  nines_then_j.emplace_back(Key::J);
  const std::vector<KeyRow> rows = {
      {"2 5 j", {digit(2), digit(5), Key::J}, NoteTreeTransition::SelectNext{25}, Mode::DirectorySelected},
      {"0 j", {digit(0), Key::J}, NoteTreeTransition::SelectNext{0}, Mode::DirectorySelected},
      {"twenty 9s j", nines_then_j, NoteTreeTransition::SelectNext{max_count}, Mode::DirectorySelected},
      {"3 >", {digit(3), Key::AngleBracketClose}, NoteTreeTransition::ExpandWidth{3}, Mode::DirectorySelected},
      {"4 k", {digit(4), Key::Up}, NoteTreeTransition::SelectPrevious{4}, Mode::DirectorySelected},
      {"count G", {digit(7), Key::CapG}, NoteTreeTransition::SelectLast{}, Mode::DirectorySelected},
      {"count J", {digit(7), Key::CapJ}, NotebookTransition::Unhandled{Key::CapJ}, Mode::DirectorySelected},
      {"count Esc", {digit(7), Key::Esc}, NotebookTransition::Nothing{}, Mode::DirectorySelected},
      {"g", {Key::G}, NoteTreeTransition::GatewayEntered{}, Mode::GatewayMode},
      {"g g", {Key::G, Key::G}, NoteTreeTransition::SelectFirst{}, Mode::DirectorySelected},
      {"g j", {Key::G, Key::J}, NotebookTransition::Unhandled{Key::J}, Mode::DirectorySelected},
      {"g Esc", {Key::G, Key::Esc}, NotebookTransition::Nothing{}, Mode::DirectorySelected},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new notebook for each row keeps a count or a g left by one row from changing the next.
    test::MemoryStore notebook([](test::Recording&) {});
    EXPECT_EQ(notebook_answer(notebook.press(row.keys)), row.last);
    EXPECT_EQ(notebook.state().inner.note_tree()->mode, row.mode);
    // Counts and selection steps are only reported as transitions, so no row may reach the back
    // end.
    EXPECT_TRUE(notebook.backend->calls.empty());
  }
}

// Looks at the stored count itself, where the table above sees it only through the key that uses
// it. The number must stop at the maximum and not wrap round to a small one, and digits alone keep
// the tree in Numbering.
TEST_F(StateNoteTreeTest, TwentyNinesSaturateTheCount) {
  for (int i = 0; i < 20; ++i) answer(digit(9));
  EXPECT_EQ(mode(), Mode::Numbering);
  EXPECT_EQ(count(), max_count);
}

// A refused event must not lose what was typed: after the failed Cancel the mode and the count of
// 4 are both still there. Selecting a note is accepted and drops the count.
TEST_F(StateNoteTreeTest, ASelectionEventEndsACountAndOthersAreRefused) {
  answer(digit(4));
  EXPECT_EQ(error_of(notebook_.dispatch(Event::Cancel{})), "todo: Notebook::NoteTree::Numbering::consume");
  EXPECT_EQ(mode(), Mode::Numbering);
  EXPECT_EQ(count(), 4u);
  EXPECT_EQ(answer(NotebookEvent::SelectNote{top_}), NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(mode(), Mode::NoteSelected);
}

// Leaving GatewayMode means going back to the mode that fits the selected item. With
// SelectedItem::None there is no such mode, so the keys that end the prefix elsewhere give an
// error here.
TEST(StateNoteTreeGatewayTest, WithNothingSelectedGatewayModeCannotBeLeft) {
  test::MemoryStore notebook([](test::Recording&) {},
                             [](NotebookState& state) {
                               // Both fields are set by hand to pair an empty selection with
                               // GatewayMode. The key table reaches that mode with a directory
                               // selected.
                               state.selected = SelectedItem::None{};
                               state.inner = InnerState::note_tree(Mode::GatewayMode);
                             });
  // One key for each way out seen in the table: g selects the first item, Esc does nothing more,
  // and j is handed back.
  for (Key key : {Key(Key::G), Key(Key::Esc), Key(Key::J)}) {
    EXPECT_EQ(error_of(notebook.dispatch(key)), "todo: cannot leave gateway mode");
  }
  // Cancel fails with a different message, because this mode does not take the event at all,
  // whatever is selected.
  EXPECT_EQ(error_of(notebook.dispatch(Event::Cancel{})), "todo: NoteTree::GatewayMode::consume");
  EXPECT_EQ(notebook.state().inner, InnerState::note_tree(Mode::GatewayMode));
}

// Each key in move mode only names a step for the caller to act on. Confirm does not end the mode
// either; it lasts until Esc here, or until a move event succeeds.
TEST_F(StateNoteTreeTest, MoveModeReportsStepsUntilEscAndRefusesCancel) {
  EXPECT_EQ(answer(Key::Space), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Entered}));
  EXPECT_EQ(answer(Key::J), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Next}));
  EXPECT_EQ(answer(Key::Up), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Previous}));
  EXPECT_EQ(answer(Key::CapG), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Last}));
  EXPECT_EQ(answer(Key::Enter), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Confirm}));
  EXPECT_EQ(answer(Key::X), NotebookTransition(NotebookTransition::Unhandled{Key::X}));
  EXPECT_EQ(mode(), Mode::MoveMode);
  // Esc and the Cancel event are not the same: the event is an error that leaves the mode alone,
  // while the key reports Cancelled and returns to the selection.
  EXPECT_EQ(error_of(notebook_.dispatch(Event::Cancel{})), "todo: Notebook::NoteTree::MoveMode::consume");
  EXPECT_EQ(mode(), Mode::MoveMode);
  EXPECT_EQ(answer(Key::Esc), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Cancelled}));
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  EXPECT_TRUE(notebook_.backend->calls.empty());
}

// With a note selected, H closes the directory that holds it and moves the selection up to that
// directory, so the mode changes from NoteSelected to DirectorySelected.
TEST_F(StateNoteTreeTest, HOnANoteInTheRootClosesTheRoot) {
  answer(NotebookEvent::SelectNote{top_});
  EXPECT_EQ(answer(Key::H), NotebookTransition(NoteTreeTransition::DirectoryClosed{root_.id}));
  EXPECT_FALSE(notebook_.state().root.is_open());
  EXPECT_EQ(notebook_.state().selected, SelectedItem(root_));
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  // On the root itself there is nothing above to close.
  EXPECT_EQ(answer(Key::Left), NotebookTransition(NotebookTransition::Nothing{}));
}

// L, Right and Enter all toggle a selected directory. Its children are loaded again at each
// opening, and the loaded subdirectories start closed, as Deep does here.
TEST_F(StateNoteTreeTest, LTogglesADirectoryWithAFreshLoadEachOpening) {
  answer(NotebookEvent::SelectDirectory{a_});
  EXPECT_EQ(answer(Key::L),
            NotebookTransition(NoteTreeTransition::DirectoryOpened{
                .directory_id = a_.id, .notes = {in_a_}, .directories = {DirectoryItem::closed(deep_)}}));
  EXPECT_TRUE(is_open(a_));
  EXPECT_EQ(answer(Key::Right), NotebookTransition(NoteTreeTransition::DirectoryClosed{a_.id}));
  EXPECT_FALSE(is_open(a_));
  // Drops the calls of the first opening, so that the exact list below shows what the second one
  // asked for: notes first, then directories.
  notebook_.backend->calls.clear();
  EXPECT_EQ(answer(Key::Enter).name(), "NoteTree::DirectoryOpened");
  EXPECT_EQ(notebook_.backend->calls, (Calls{"fetch_notes", "fetch_directories"}));
  // H on a note in A closes A.
  answer(NotebookEvent::SelectNote{in_a_});
  // This relies on Enter having left A open just above.
  EXPECT_EQ(answer(Key::H), NotebookTransition(NoteTreeTransition::DirectoryClosed{a_.id}));
}

// The same key or event can be handled, handed back or refused depending on whether a note or a
// directory is selected. The first half runs with a note, the second with the root.
TEST_F(StateNoteTreeTest, KeysThatDependOnTheSelection) {
  answer(NotebookEvent::SelectNote{top_});
  // Right toggles a directory but means nothing on a note, although L does open one.
  EXPECT_EQ(answer(Key::Right), NotebookTransition(NotebookTransition::Unhandled{Key::Right}));
  EXPECT_EQ(answer(Key::Tab), NotebookTransition(NotebookTransition::Unhandled{Key::Tab}));
  EXPECT_EQ(answer(Event::Cancel{}), NotebookTransition(NotebookTransition::Unhandled{Event::Cancel{}}));
  // With a note selected, a move event outside move mode is handed back as Unhandled. With a
  // directory selected, the same event is an error, as checked further down.
  EXPECT_EQ(answer(NotebookEvent::MoveNote{a_.id}),
            NotebookTransition(NotebookTransition::Unhandled{NotebookEvent::MoveNote{a_.id}}));
  EXPECT_EQ(answer(Key::R), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::Entered}));
  EXPECT_EQ(answer(Key::J), NotebookTransition(NotebookTransition::Unhandled{Key::J}));
  EXPECT_EQ(answer(Key::Esc), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::Left}));
  EXPECT_EQ(mode(), Mode::NoteSelected);

  answer(NotebookEvent::SelectDirectory{root_});
  EXPECT_EQ(answer(Key::R), NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::OpenNote{})),
            "todo: Notebook::NoteTree::DirectorySelected::consume");
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::MoveNote{a_.id})),
            "todo: Notebook::NoteTree::DirectorySelected::consume");
  // The id belongs to a note, so the search among the directories finds no match.
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::CloseDirectory{in_a_.id})),
            "not found: [CloseDirectory] failed to find target directory");
  EXPECT_EQ(answer(Key::Space), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Entered}));
  EXPECT_TRUE(notebook_.backend->calls.empty());
}

// While the menu is open the tree hands plain keys back to the caller, and events it does not take
// are errors that leave the menu open. Closing it keeps B selected.
TEST_F(StateNoteTreeTest, TheDirectoryMenuHandsKeysBackAndCancelClosesIt) {
  answer(NotebookEvent::SelectDirectory{b_});
  EXPECT_EQ(answer(Key::M), NotebookTransition(NoteTreeTransition::DirectoryActionsShown{b_}));
  EXPECT_EQ(mode(), Mode::DirectoryMoreActions);
  EXPECT_EQ(answer(Key::J), NotebookTransition(NotebookTransition::Unhandled{Key::J}));
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::OpenNote{})),
            "todo: Notebook::NoteTree::DirectoryMoreActions::consume");
  EXPECT_EQ(mode(), Mode::DirectoryMoreActions);
  EXPECT_EQ(answer(Event::Cancel{}), NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  EXPECT_EQ(notebook_.state().selected, SelectedItem(b_));
  answer(Key::M);
  EXPECT_EQ(answer(NotebookEvent::CloseDirectoryActionsDialog{}), NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(mode(), Mode::DirectorySelected);
}

TEST_F(StateNoteTreeTest, TheNoteMenuHandsKeysBackAndClosesOnCancelOrClose) {
  answer(NotebookEvent::SelectNote{top_});
  // Each round opens the menu again with M, so the second works only if the first close really
  // returned to NoteSelected.
  for (Event close : {Event(Event::Cancel{}), Event(NotebookEvent::CloseNoteActionsDialog{})}) {
    EXPECT_EQ(answer(Key::M), NotebookTransition(NoteTreeTransition::NoteActionsShown{top_}));
    EXPECT_EQ(mode(), Mode::NoteMoreActions);
    // A full copy of the state, so that a change in any compared part shows, not just one in the
    // mode.
    const NotebookState before = state();
    EXPECT_EQ(answer(Key::J), NotebookTransition(NotebookTransition::Unhandled{Key::J}));
    EXPECT_EQ(state(), before);
    // These are ordinary tree events that would change the selection or the tree, so none of them
    // may get through while the menu is open.
    for (Event other : {Event(NotebookEvent::OpenDirectory{a_.id}), Event(NotebookEvent::SelectNote{other_}),
                        Event(NotebookEvent::RemoveDirectory{})}) {
      EXPECT_EQ(error_of(notebook_.dispatch(std::move(other))), "todo: Notebook::NoteTree::NoteMoreActions::consume");
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(answer(std::move(close)), NotebookTransition(NotebookTransition::Nothing{}));
    EXPECT_EQ(mode(), Mode::NoteSelected);
    EXPECT_EQ(state().selected, SelectedItem(top_));
  }
  EXPECT_TRUE(calls().empty());
}

// Only the mode is set and no note is selected. All five events fail with the same message, even
// the two that would just close the menu, and the state stays in NoteMoreActions.
TEST(StateNoteMenu, WithoutASelectedNoteEveryActionFailsAndTheMenuStays) {
  test::MemoryStore notebook([](test::Recording&) {},
                             [](NotebookState& state) { state.inner = InnerState::note_tree(Mode::NoteMoreActions); });
  for (Event event : {Event(Event::Cancel{}), Event(NotebookEvent::CloseNoteActionsDialog{}),
                      Event(NotebookEvent::RenameNote{"x"}), Event(NotebookEvent::SetNoteAlias{std::nullopt}),
                      Event(NotebookEvent::RemoveNote{})}) {
    EXPECT_EQ(error_of(notebook.dispatch(std::move(event))), "invalid state: selected note not found");
    EXPECT_EQ(notebook.state().inner, InnerState::note_tree(Mode::NoteMoreActions));
  }
  EXPECT_TRUE(notebook.backend->calls.empty());
}

}  // namespace
}  // namespace mw::store
