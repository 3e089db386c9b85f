// The note tree's operations that go through the back end, reached through
// dispatch on a memory notebook, with the calls each makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using test::error_of;
using test::notebook_answer;
using Calls = std::vector<std::string_view>;
using Mode = NoteTreeState::Mode;

constexpr std::string_view device_id = "0b6c7a39-52a8-4c1e-9f0e-7d1f3f6c2a10";

// Tells only whether a call was made, not how often or in what order. Tests that care about order
// compare the whole list instead.
bool has_call(const Calls& calls, std::string_view name) { return std::ranges::find(calls, name) != calls.end(); }

class StateOperationsTest : public test::SeededTreeTest {
 protected:
  // Opens `note` from the tree and goes back to the tree.
  void open_from_tree(const Note& note) {
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // carries on.
    ASSERT_EQ(notebook_answer(press({NotebookEvent::SelectNote{note}, Key::L})).name(), "NoteTree::NoteOpened");
    // Opening a note moves the focus out of the tree, so Tab is needed before tree keys work
    // again.
    ASSERT_EQ(answer(Key::Tab), NotebookTransition(NotebookTransition::FocusNoteTree{}));
  }
};

// Opening a note that already has a tab selects that tab, while another note gets a new one at the
// end. After Top twice and In A once there are two tabs, and `editing` is the index 1.
TEST_F(StateOperationsTest, OpeningReusesTheFirstTabAndAppendsForAnotherNote) {
  notebook_.backend->set_current_device_id(std::string(device_id));
  EXPECT_EQ(notebook_answer(press({NotebookEvent::SelectNote{top_}, Key::L})),
            NotebookTransition(NoteTreeTransition::NoteOpened{.note = top_, .content = ""}));
  EXPECT_TRUE(has_call(calls(), "fetch_note_path"));
  EXPECT_EQ(state().inner, InnerState::idle());
  ASSERT_EQ(state().tabs.size(), 1u);
  EXPECT_EQ(state().editing, 0u);
  // Breadcrumbs run from the root through each directory to the note's own name.
  EXPECT_EQ(state().tabs[0].breadcrumbs, (std::vector<std::string>{root_.name, "Top"}));
  EXPECT_EQ(state().tabs[0].path, std::nullopt);

  answer(Key::Tab);
  // Without this the lookup made by the first opening would still be in the list and the check
  // below would fail.
  calls().clear();
  answer(NotebookEvent::OpenNote{});
  EXPECT_FALSE(has_call(calls(), "fetch_note_path")) << "a reused tab asks for no path";
  EXPECT_EQ(state().tabs.size(), 1u);

  answer(Key::Tab);
  answer(NotebookEvent::SelectNote{in_a_});
  EXPECT_EQ(answer(Key::Enter).name(), "NoteTree::NoteOpened");
  ASSERT_EQ(state().tabs.size(), 2u);
  EXPECT_EQ(state().tabs[1].note, in_a_);
  EXPECT_EQ(state().editing, 1u);
  EXPECT_EQ(state().tabs[1].breadcrumbs, (std::vector<std::string>{root_.name, "A", "In A"}));
}

// The path is an extra: when its lookup fails the error is dropped, and the tab just has no path.
TEST_F(StateOperationsTest, AFailedPathLookupStillOpensTheNote) {
  notebook_.backend->set_current_device_id(std::string(device_id));
  notebook_.backend->failing.insert("fetch_note_path");
  EXPECT_EQ(notebook_answer(press({NotebookEvent::SelectNote{top_}, NotebookEvent::OpenNote{}})).name(),
            "NoteTree::NoteOpened");
  // Proves that the failing call was really tried; without it the test would also pass if no
  // lookup were made.
  EXPECT_TRUE(has_call(calls(), "fetch_note_path"));
  ASSERT_EQ(state().tabs.size(), 1u);
  EXPECT_EQ(state().tabs[0].path, std::nullopt);
}

TEST_F(StateOperationsTest, ATextThatDoesNotParseOpensAsStored) {
  // The block opened by the first --- is never closed, so the text cannot be parsed. It must reach
  // the caller unchanged, not as an error or as an empty note.
  const std::string raw = "---\ntitle: never closed\n";
  ASSERT_TRUE(notebook_.backend->update_note_content({.note_id = top_.id, .content = raw}));
  EXPECT_EQ(notebook_answer(press({NotebookEvent::SelectNote{top_}, Key::L})),
            NotebookTransition(NoteTreeTransition::NoteOpened{.note = top_, .content = raw}));
}

// Unlike the path, the content is required: its error is passed on, no tab is added, and the note
// stays selected in the tree.
TEST_F(StateOperationsTest, AFailedReadOpensNothing) {
  notebook_.backend->failing.insert("fetch_note_content");
  EXPECT_EQ(error_of(press({NotebookEvent::SelectNote{top_}, Key::L})), "backend: fetch_note_content failed");
  EXPECT_TRUE(state().tabs.empty());
  EXPECT_EQ(mode(), Mode::NoteSelected);
}

// The tree keeps the note as it was loaded, with an old version number. Opening must take the
// current number into the tab, or the first save would be compared with a version that has already
// passed.
TEST_F(StateOperationsTest, AnEditElsewhereBeforeOpeningIsNoConflictAtTheNextSave) {
  // Another writer changes the note after the tree was loaded.
  ASSERT_TRUE(notebook_.backend->update_note_content_versioned(
      {.note_id = top_.id, .content = "Elsewhere", .expected_version = top_.version_number}));
  auto current = notebook_.backend->fetch_note_version_number({.note_id = top_.id});
  ASSERT_TRUE(current) << current.error();
  // If the number had not changed, the rest of the test would prove nothing.
  ASSERT_NE(*current, top_.version_number);

  answer(NotebookEvent::SelectNote{top_});
  answer(Key::L);
  EXPECT_EQ(state().tabs.at(0).note.version_number, *current);
  EXPECT_EQ(answer(NotebookEvent::UpdateNoteContent{top_.id, "Mine"}),
            NotebookTransition(NotebookTransition::MarkClean{top_.id}));
}

// A closed parent has no loaded children to refresh, so adding Sub to B makes one call. The root
// is open, so adding New also fetches its directories. The new directory is selected in both
// cases, even when its parent stays closed.
TEST_F(StateOperationsTest, AddingADirectoryFetchesTheChildrenOfAnOpenParentOnly) {
  EXPECT_EQ(
      notebook_answer(press({NotebookEvent::SelectDirectory{b_}, Key::M, NotebookEvent::AddDirectory{"Sub"}})).name(),
      "NoteTree::DirectoryAdded");
  EXPECT_EQ(calls(), (Calls{"add_directory"}));
  ASSERT_NE(state().selected.directory(), nullptr);
  EXPECT_EQ(state().selected.directory()->name, "Sub");
  EXPECT_EQ(state().selected.directory()->parent_id, b_.id);
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  EXPECT_FALSE(is_open(b_));

  answer(NotebookEvent::SelectDirectory{a_});
  // A is opened first so that the refresh has something to close: the fetched directories replace
  // the old items along with their open state.
  answer(Key::L);
  ASSERT_TRUE(is_open(a_));
  calls().clear();
  press({NotebookEvent::SelectDirectory{root_}, Key::M, NotebookEvent::AddDirectory{"New"}});
  EXPECT_EQ(calls(), (Calls{"add_directory", "fetch_directories"}));
  EXPECT_FALSE(is_open(a_)) << "the refreshed children start closed";
  // A, B and New make three; Sub lies under B and is not counted. The two notes remain, as only
  // the directories were fetched.
  EXPECT_EQ(state().root.children->directories.size(), 3u);
  EXPECT_EQ(state().root.children->notes.size(), 2u);
}

// The root starts with two notes and is open, so its notes are fetched again after the addition,
// which makes three. The selection moves from the directory to the new note, and the mode with it.
TEST_F(StateOperationsTest, AddingANoteSelectsIt) {
  auto added = notebook_answer(press({NotebookEvent::SelectDirectory{root_}, Key::M, NotebookEvent::AddNote{"Fresh"}}));
  ASSERT_EQ(added.name(), "NoteTree::NoteAdded");
  EXPECT_EQ(calls(), (Calls{"add_note", "fetch_notes"}));
  ASSERT_NE(state().selected.note(), nullptr);
  EXPECT_EQ(state().selected.note()->name, "Fresh");
  EXPECT_EQ(mode(), Mode::NoteSelected);
  EXPECT_EQ(state().root.children->notes.size(), 3u);
}

TEST_F(StateOperationsTest, RenamingWritesOneLogEntryBeforeReadingTheRecordBack) {
  auto renamed =
      notebook_answer(press({NotebookEvent::SelectDirectory{b_}, Key::M, NotebookEvent::RenameDirectory{"Bee"}}));
  Directory stored = b_;
  stored.name = "Bee";
  auto fetched = notebook_.backend->fetch_directory({.directory_id = b_.id});
  ASSERT_TRUE(fetched);
  EXPECT_EQ(renamed, NotebookTransition(NoteTreeTransition::DirectoryRenamed{*fetched}));
  EXPECT_EQ(fetched->name, "Bee");
  // Only the first three calls are compared, because the test's own fetch_directory above is
  // recorded in the same list.
  EXPECT_EQ((Calls(calls().begin(), calls().begin() + 3)), (Calls{"rename_directory", "log", "fetch_directory"}));
  ASSERT_EQ(notebook_.backend->logs.size(), 1u);
  // The labels are padded to four characters so that the colons line up, and the old name comes
  // before the new one.
  EXPECT_EQ(notebook_.backend->logs[0],
            (ops::Log{.category = "directory::rename", .message = "  id: " + b_.id + "\nfrom: B\n  to: Bee"}));
  EXPECT_EQ(state().selected, SelectedItem(*fetched));
  // The selection and the tree hold the directory separately, so both must get the new name.
  EXPECT_EQ(state().root.find(b_.id)->directory.name, "Bee");
  EXPECT_EQ(mode(), Mode::DirectorySelected);
}

// The root is refused with an alert rather than an error, and the menu stays open. That is why the
// next sequence begins with Cancel. Removing B then moves the selection to its parent, the root.
TEST_F(StateOperationsTest, RemovingTheRootIsRefusedWithoutACall) {
  EXPECT_EQ(notebook_answer(press({NotebookEvent::SelectDirectory{root_}, Key::M, NotebookEvent::RemoveDirectory{}})),
            NotebookTransition(NotebookTransition::Alert{"Cannot remove the root directory"}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(mode(), Mode::DirectoryMoreActions);

  EXPECT_EQ(notebook_answer(
                press({Event::Cancel{}, NotebookEvent::SelectDirectory{b_}, Key::M, NotebookEvent::RemoveDirectory{}})),
            NotebookTransition(NoteTreeTransition::DirectoryRemoved{.directory = b_, .parent = root_}));
  EXPECT_EQ(state().selected, SelectedItem(root_));
  EXPECT_EQ(state().root.find(b_.id), nullptr);
}

TEST_F(StateOperationsTest, MovingANoteOpensTheTreeOnlyDownToTheTarget) {
  answer(NotebookEvent::SelectDirectory{a_});
  answer(Key::L);
  open_from_tree(other_);
  // J and Enter only report steps and do not pick a target; the directory to move into is the one
  // whose id comes with MoveNote.
  EXPECT_EQ(notebook_answer(press({Key::Space, Key::J, Key::Enter})),
            NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Confirm}));
  EXPECT_EQ(answer(NotebookEvent::MoveNote{deep_.id}),
            NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Moved}));

  EXPECT_EQ(mode(), Mode::NoteSelected);
  ASSERT_NE(state().selected.note(), nullptr);
  EXPECT_EQ(state().selected.note()->directory_id, deep_.id);
  // The tab has its own copy of the note, so its directory and breadcrumbs must follow the move as
  // well as the selection.
  EXPECT_EQ(state().tabs.at(0).note.directory_id, deep_.id);
  EXPECT_EQ(state().tabs.at(0).breadcrumbs, (std::vector<std::string>{root_.name, "A", "Deep", "Other"}));
  EXPECT_TRUE(is_open(a_));
  // Deep was closed before the move and is opened to show the note, whereas B is not on the way to
  // it and stays closed.
  EXPECT_TRUE(is_open(deep_));
  EXPECT_FALSE(is_open(b_));
  // Asks the back end itself, so the move is checked in the store and not only in the notebook's
  // state.
  auto moved = notebook_.backend->fetch_notes({.directory_id = deep_.id});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ((*moved)[0].id, other_.id);
}

// The back end is asked before anything changes here, so a refusal leaves tabs and selection
// alone. The mode stays MoveMode, and another target can still be given.
TEST_F(StateOperationsTest, ARefusedNoteMoveLeavesTheTabsAsTheyWere) {
  open_from_tree(other_);
  answer(Key::Space);
  const std::vector<Tab> tabs = state().tabs;
  calls().clear();
  notebook_.backend->failing.insert("move_note");
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::MoveNote{a_.id})), "backend: move_note failed");
  // The refused move is the only call: no children are fetched after it.
  EXPECT_EQ(calls(), (Calls{"move_note"}));
  EXPECT_EQ(state().tabs, tabs);
  EXPECT_EQ(state().selected, SelectedItem(other_));
  EXPECT_EQ(mode(), Mode::MoveMode);
}

// The selected directory must carry its new parent_id, since H uses it to find what to close. With
// the old value H would close the root instead of A.
TEST_F(StateOperationsTest, AMovedDirectoryNamesItsNewParent) {
  EXPECT_EQ(
      notebook_answer(press({NotebookEvent::SelectDirectory{b_}, Key::Space, NotebookEvent::MoveDirectory{a_.id}})),
      NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Moved}));
  ASSERT_NE(state().selected.directory(), nullptr);
  EXPECT_EQ(state().selected.directory()->parent_id, a_.id);
  EXPECT_EQ(mode(), Mode::DirectorySelected);
  EXPECT_TRUE(is_open(a_));
  // H closes where it is now, not its former parent.
  EXPECT_EQ(answer(Key::H), NotebookTransition(NoteTreeTransition::DirectoryClosed{a_.id}));
}

// The two cases are caught in different places. A target equal to the directory itself ends move
// mode without any call, while Deep, which lies inside A, is sent to the back end and refused
// there.
TEST_F(StateOperationsTest, ADirectoryMovedOntoItselfIsCancelledAndIntoItsSubtreeRefused) {
  EXPECT_EQ(
      notebook_answer(press({NotebookEvent::SelectDirectory{a_}, Key::Space, NotebookEvent::MoveDirectory{a_.id}})),
      NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Cancelled}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(mode(), Mode::DirectorySelected);

  // The cancelled move has left move mode, so Space must enter it again.
  answer(Key::Space);
  EXPECT_EQ(error_of(notebook_.dispatch(NotebookEvent::MoveDirectory{deep_.id})),
            "validation error: cannot move a directory into itself or one of its subdirectories");
  EXPECT_EQ(calls(), (Calls{"move_directory"}));
  EXPECT_EQ(mode(), Mode::MoveMode);
  EXPECT_EQ(state().selected, SelectedItem(a_));
}

}  // namespace
}  // namespace mw::store
