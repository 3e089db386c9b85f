/*
 * Checks what reloading the tree does to the state: the tree model and its signals, the indexes,
 * the open note, the chosen folder and the report of an item deleted elsewhere. Changes are mostly
 * made through `state_->core()`, behind the state's back, and `load_tree` then has to notice them.
 * Two tests keep the reload's future and change the selection before waiting for it, since the
 * reload must judge what is open when it ends. The last test needs no reload: it fixes which
 * errors count as a note being gone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

using state::AppState;

// Notes are made straight in the notebook, so a test calls `load_tree` to bring the state up to
// them.
class AppStateTreeTest : public StartedStateHome {
 protected:
  ffi::FfiNote made_note(const std::string& name) {
    auto created = wait(state_->core().create_note(root_id(), name, note_file(name)));
    EXPECT_TRUE(created) << created.error().description();
    return created ? *created : ffi::FfiNote{};
  }

  // Waits for the reload to end. The ASSERT leaves only this helper, so a test goes on after a
  // failed load and its own checks have to notice.
  void load_tree() {
    auto loaded = wait(state_->load_tree());
    ASSERT_TRUE(loaded) << loaded.error().description();
  }
};

TEST_F(AppStateTreeTest, AnUnchangedTreeSignalsNothingAndAChangedOneOnce) {
  const ffi::FfiNote note = made_note("Plan");
  load_tree();
  ASSERT_EQ(state_->tree_items()->rowCount(), 1);

  // The spies are attached after the first load, which does fill the model, so they count only
  // what the later loads signal.
  QSignalSpy root_changes(state_.get(), &AppState::rootDirectoryChanged);
  QSignalSpy resets(state_->tree_items(), &QAbstractItemModel::modelReset);
  load_tree();
  EXPECT_EQ(root_changes.count(), 0);
  EXPECT_EQ(resets.count(), 0);
  // The indexes, which nothing observes, are still rebuilt.
  EXPECT_TRUE(state_->notebook_index().note(note.id).has_value());
  EXPECT_TRUE(state_->notebook_index().tree_item(note.id).has_value());

  auto folder = wait(state_->core().create_directory(root_id(), "Archive"));
  ASSERT_TRUE(folder) << folder.error().description();
  load_tree();
  // One reset for the whole change, and none from the unchanged load before it, as the count runs
  // on from there.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(state_->tree_items()->rowCount(), 2);
  EXPECT_TRUE(state_->directory_exists(folder->id));
  EXPECT_TRUE(state_->directory_exists(root_id()));
  // A note's id is known to the indexes but is no folder, so it must not pass for one.
  EXPECT_FALSE(state_->directory_exists(note.id));
}

TEST_F(AppStateTreeTest, TheOpenNoteDeletedElsewhereKeepsItsTextAndIsReported) {
  const ffi::FfiNote note = made_note("Groceries");
  load_tree();
  state_->set_selected_note_id(note.id);
  state_->set_selected_note(bridge::to_model(note));
  // Gives the open note a known version and a text. The two part ways below: the version is
  // forgotten with the note, while the text stays.
  state_->edited_note().in_step(1, "milk, eggs\n");

  // Deleted through the core, so the state learns of it only from the reload, as it would for a
  // deletion made elsewhere.
  ASSERT_TRUE(wait(state_->core().delete_note(note.id)));
  load_tree();
  ASSERT_TRUE(state_->remotely_deleted_item());
  // The note is no longer in the notebook by now, yet the report still carries its name.
  EXPECT_EQ(*state_->remotely_deleted_item(), (state::RemotelyDeletedItem{"Groceries", "note"}));
  EXPECT_FALSE(state_->selected_note_id());
  EXPECT_FALSE(state_->selected_note());
  EXPECT_FALSE(state_->edited_note().known_version());
  EXPECT_EQ(open_text(*state_), "milk, eggs\n") << "the text stays to be kept";
  EXPECT_FALSE(state_->notebook_index().note(note.id).has_value());
}

TEST_F(AppStateTreeTest, AnOpenNoteThatStillExistsStaysOpen) {
  const ffi::FfiNote note = made_note("Kept");
  // Chosen before this test's first load, so that load has to find the note in what it reads and
  // leave the selection alone.
  state_->set_selected_note_id(note.id);
  state_->set_selected_note(bridge::to_model(note));
  load_tree();
  EXPECT_FALSE(state_->remotely_deleted_item());
  EXPECT_EQ(state_->selected_note_id(), note.id);
}

TEST_F(AppStateTreeTest, ARenameReachesTheOpenNotesTitleAndKeepsItsVersion) {
  const ffi::FfiNote note = made_note("Untitled");
  load_tree();
  state_->set_selected_note_id(note.id);
  state_->set_selected_note(bridge::to_model(note));
  // Read before the rename, to show that only the title moves on.
  const std::int64_t version = state_->selected_note()->version_number;
  // Attached after the note was opened, so that opening it is not counted.
  QSignalSpy retitled(state_.get(), &AppState::selectedNoteChanged);

  // As the tree's and the editor's Rename sheets do it.
  auto renamed = wait(state_->rename_note(note.id, "Groceries"));
  ASSERT_TRUE(renamed) << renamed.error().description();
  ASSERT_TRUE(state_->selected_note());
  EXPECT_EQ(state_->selected_note()->display_name(), "Groceries");
  EXPECT_EQ(state_->selected_note()->version_number, version) << "the editor saves over the version it read";
  // A rename is announced once, however many steps it takes inside the state.
  EXPECT_EQ(retitled.count(), 1);

  // A reload with nothing new announces nothing.
  load_tree();
  EXPECT_EQ(retitled.count(), 1);
}

TEST_F(AppStateTreeTest, ANoteOpenedDuringAReloadStaysOpenWhenTheOneBeforeWasDeleted) {
  const ffi::FfiNote gone = made_note("Gone");
  const ffi::FfiNote opened = made_note("Opened");
  load_tree();
  state_->set_selected_note_id(gone.id);
  state_->set_selected_note(bridge::to_model(gone));
  ASSERT_TRUE(wait(state_->core().delete_note(gone.id)));

  // The reload starts with the deleted note open; another is opened while
  // it waits for the notebook.
  auto reload = state_->load_tree();
  state_->set_selected_note_id(opened.id);
  state_->set_selected_note(bridge::to_model(opened));
  auto reloaded = wait(std::move(reload));
  ASSERT_TRUE(reloaded) << reloaded.error().description();
  // A reload that acted on the note open at its start would find it missing, clear the selection
  // and report "Gone", closing a note that still exists.
  EXPECT_EQ(state_->selected_note_id(), opened.id);
  ASSERT_TRUE(state_->selected_note());
  EXPECT_EQ(state_->selected_note()->id, opened.id);
  EXPECT_FALSE(state_->remotely_deleted_item()) << "the note open now was not deleted";
}

TEST_F(AppStateTreeTest, AFolderChosenDuringAReloadStaysChosenWhenTheOneBeforeWasDeleted) {
  auto old_folder = wait(state_->core().create_directory(root_id(), "Old"));
  auto new_folder = wait(state_->core().create_directory(root_id(), "New"));
  ASSERT_TRUE(old_folder && new_folder);
  load_tree();
  state_->set_selected_directory(bridge::to_model(*old_folder));
  ASSERT_TRUE(wait(state_->core().delete_directory(old_folder->id)));

  // The same overlap as with notes: the future is held while another folder is chosen, and waited
  // for only afterwards.
  auto reload = state_->load_tree();
  state_->set_selected_directory(bridge::to_model(*new_folder));
  ASSERT_TRUE(wait(std::move(reload)));
  ASSERT_TRUE(state_->selected_directory());
  EXPECT_EQ(state_->selected_directory()->id, new_folder->id);
  // "Old" really was deleted, but it is no longer the chosen folder, so there is nothing to
  // report.
  EXPECT_FALSE(state_->remotely_deleted_item());
}

TEST_F(AppStateTreeTest, TheSelectedFolderGoneIsReported) {
  auto folder = wait(state_->core().create_directory(root_id(), "Old"));
  ASSERT_TRUE(folder) << folder.error().description();
  load_tree();
  state_->set_selected_directory(bridge::to_model(*folder));
  ASSERT_TRUE(wait(state_->core().delete_directory(folder->id)));
  load_tree();
  ASSERT_TRUE(state_->remotely_deleted_item());
  // The second field tells the kinds apart: "folder" here, "note" for an open note.
  EXPECT_EQ(*state_->remotely_deleted_item(), (state::RemotelyDeletedItem{"Old", "folder"}));
  EXPECT_FALSE(state_->selected_directory());
}

TEST_F(AppStateTreeTest, ADeletedNotesReadIsTheOneFailureThatMeansGone) {
  // A real deletion comes first, so the rule is tried on the error the core actually gives and not
  // only on errors built by hand.
  const ffi::FfiNote note = made_note("Read");
  ASSERT_TRUE(wait(state_->core().delete_note(note.id)));
  auto read = wait(state_->core().get_note(note.id));
  ASSERT_FALSE(read);
  // The pointer can be null for a failure that holds no core error, and the next line's message
  // reads through it.
  ASSERT_NE(read.error().core_error(), nullptr);
  EXPECT_TRUE(state::is_note_gone(read.error())) << read.error().core_error()->debug();

  struct Case {
    bridge::CallError error;
    bool gone;
  };
  // The kind decides first, and the message counts only for DatabaseError, where it has to match
  // whole. "row conversion: not found" means gone, the same words followed by "in column 3" do
  // not, and "not found" under IoError does not either. Taking a failed read for a deletion would
  // close a note that still exists.
  const std::vector<Case> cases = {
      {ffi::FfiError{ffi::FfiErrorKind::NotFound, ""}, true},
      {ffi::FfiError{ffi::FfiErrorKind::DatabaseError, "row conversion: not found"}, true},
      // The notebook could not be read: the note may well be there.
      {ffi::FfiError{ffi::FfiErrorKind::DatabaseError, "sqlite: disk I/O error"}, false},
      {ffi::FfiError{ffi::FfiErrorKind::DatabaseError, "row conversion: not found in column 3"}, false},
      {ffi::FfiError{ffi::FfiErrorKind::IoError, "not found"}, false},
      {ffi::FfiError::not_initialized(), false},
      {ffi::FfiError{ffi::FfiErrorKind::VaultLocked, ""}, false},
  };
  for (const auto& [error, gone] : cases) EXPECT_EQ(state::is_note_gone(error), gone) << error.description();
}

}  // namespace
}  // namespace mw::test
