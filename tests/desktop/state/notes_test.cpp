/*
 * Checks how the application state creates, opens, saves and loses notes, mostly by comparing what
 * the state reports with the bytes on disk. Most tests run on the fixture's started state: one
 * helper creates a note through it, another opens the note so that it can be saved, and a third
 * finds its file so that it can be read without going through the state. Editor saves pass the
 * version and text last read, so the conflict tests open a note, change it by another route and
 * only then save. Two tests need no state and run a free function over a table of cases, and the
 * last builds a second state on a manual clock.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/note_metadata.hpp"
#include "tests/desktop/state/open_note_text.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using state::AppState;

class AppStateNotesTest : public StartedStateHome {
 protected:
  models::Note new_note() {
    // A failed creation is recorded and an empty note returned, so the test runs on with an empty
    // id. A fatal assertion cannot be used here, because it needs a function that returns void.
    auto created = wait(state_->create_untitled_note(root_id()));
    EXPECT_TRUE(created) << created.error().description();
    return created ? *created : models::Note{};
  }

  // The note's file as this device maps it.
  [[nodiscard]] fs::path file_of(const std::string& note_id) {
    EXPECT_TRUE(state_->settings_cache().device_id());
    // The result can fail in two ways: the call returns an error, or it succeeds and holds no
    // path. That is why the checks look at both levels and the value is dereferenced twice.
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), note_id));
    EXPECT_TRUE(path && *path) << (path ? "no path" : path.error().description());
    return path && *path ? fs::path(**path) : fs::path();
  }

  void open(const std::string& note_id) {
    wait(state_->open_note(note_id));
    // A fatal assertion leaves only this helper. The calling test still runs its next line, with
    // the failure recorded.
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  }
};

TEST_F(AppStateNotesTest, CreateEditSaveAndReloadKeepTheIdBlock) {
  const models::Note note = new_note();
  const fs::path file = file_of(note.id);
  // In the configuration directory's own notes folder, owner-only.
  EXPECT_EQ(file.parent_path(), config_dir() / "notes");
  EXPECT_EQ(file.extension(), ".md");
  // The mask keeps only the nine read, write and execute bits, so a set-group-id bit inherited
  // from a parent folder does not fail the check: mode 2700 passes as 0700, while 0750 fails.
  EXPECT_EQ(fs::status(config_dir() / "notes").permissions() & fs::perms::all, fs::perms::owner_all);
  // The core's file is the one left: its id block is there.
  const std::string made = read_file(file);
  EXPECT_NE(made.find(note.id), std::string::npos) << made;
  EXPECT_TRUE(state_->notebook_index().note(note.id).has_value());

  open(note.id);
  EXPECT_EQ(state_->selected_note_id(), note.id);
  EXPECT_TRUE(state_->metadata_was_hidden());
  EXPECT_EQ(open_text(*state_).find(note.id), std::string::npos) << "the block is hidden";

  // This text is built on what the editor sees, so it has no id block. The id found in the saved
  // file below therefore has to be put back by the save.
  const std::string edited = open_text(*state_) + "A line typed in the editor.\n";
  save_as_editor(*state_, edited);
  // The message is dereferenced only when the expectation fails, which is exactly when there is
  // one.
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();

  const std::string saved = read_file(file);
  EXPECT_NE(saved.find("A line typed in the editor."), std::string::npos) << saved;
  EXPECT_NE(saved.find(note.id), std::string::npos) << saved;

  open(note.id);
  // Compared whole, so a block left showing or a line break gained on the way to disk and back
  // would fail here.
  EXPECT_EQ(open_text(*state_), edited);
}

TEST_F(AppStateNotesTest, TwoQuickNewNotesGiveTwoFiles) {
  // Both calls are made before either is waited for, so the second creation begins without the
  // first one's result. Waiting for each in turn would not test two creations that overlap.
  auto first = state_->create_untitled_note(root_id());
  auto second = state_->create_untitled_note(root_id());
  auto one = wait(std::move(first));
  auto two = wait(std::move(second));
  ASSERT_TRUE(one) << one.error().description();
  ASSERT_TRUE(two) << two.error().description();
  EXPECT_NE(one->id, two->id);
  const fs::path one_file = file_of(one->id);
  const fs::path two_file = file_of(two->id);
  EXPECT_NE(one_file, two_file);
  EXPECT_TRUE(fs::exists(one_file) && fs::exists(two_file));
  EXPECT_NE(read_file(one_file).find(one->id), std::string::npos);
  EXPECT_NE(read_file(two_file).find(two->id), std::string::npos);
}

TEST(AppStateNewNoteNameTest, OnlyATakenFileNameIsRetried) {
  struct Case {
    bridge::CallError error;
    bool retried;
  };
  // Rows one and three carry the same message and differ in kind; rows one and two share the kind
  // and differ in message. Only the pair of database error and existing file counts as a taken
  // name, so neither part may be tested alone.
  const std::vector<Case> cases = {
      {ffi::FfiError{ffi::FfiErrorKind::DatabaseError, "file already exists: /home/a/notes/Untitled.md"}, true},
      {ffi::FfiError{ffi::FfiErrorKind::DatabaseError, "sqlite: UNIQUE constraint failed: Note.id"}, false},
      {ffi::FfiError{ffi::FfiErrorKind::IoError, "file already exists: /home/a/notes/Untitled.md"}, false},
      {ffi::FfiError{ffi::FfiErrorKind::InvalidInput, "invalid path: /home/a/notes/x.md"}, false},
  };
  for (const auto& [error, retried] : cases) {
    EXPECT_EQ(state::is_file_already_there(error), retried) << error.description();
  }
}

TEST_F(AppStateNotesTest, AFailedLoadLeavesNoNoteOpenAndSaveOff) {
  const models::Note note = new_note();
  open(note.id);
  // Taken before the failed load, as the text that the stray save further down must leave
  // untouched.
  const std::string before = read_file(file_of(note.id));

  wait(state_->open_note("0190a0a0-0000-7000-8000-000000000000"));
  ASSERT_TRUE(state_->error_message());
  // Said as a note that is not there, not as the notebook's own failure.
  EXPECT_EQ(*state_->error_message(), "Failed to load note: the note does not exist.");
  EXPECT_FALSE(state_->selected_note_id());
  EXPECT_FALSE(state_->selected_note());
  EXPECT_FALSE(state_->edited_note().known_version()) << "no note is read";
  EXPECT_FALSE(state_->can_save());

  // Save writes nothing anywhere.
  save_as_editor(*state_, "stray text");
  // With no note selected, the save helper passes an empty note id and version 0. The note opened
  // earlier is the one a stale selection would hit, so its file is the one compared.
  EXPECT_EQ(read_file(file_of(note.id)), before);
}

TEST_F(AppStateNotesTest, ANewerVersionWrittenMeanwhileIsAConflict) {
  const models::Note note = new_note();
  open(note.id);
  // The core is called directly, past the state, so the stored note moves on while the state still
  // holds the version it read when the note was opened.
  auto full = wait(state_->core().restore_content(note.id, "Written by another editor.\n"));
  ASSERT_TRUE(full) << full.error().description();
  ASSERT_TRUE(wait(state_->core().update_note_content(note.id, *full)));

  auto saved = save_as_editor(*state_, "Typed here, over an old version.\n");
  ASSERT_FALSE(saved);
  // The kind matters as well as the failure: a newer version in the notebook is told apart from a
  // file changed on disk, which the next test expects.
  EXPECT_EQ(saved.error().kind, models::MarblewickErrorKind::conflictDetected) << saved.error().description();
  const std::string on_disk = read_file(file_of(note.id));
  EXPECT_NE(on_disk.find("Written by another editor."), std::string::npos) << on_disk;
  EXPECT_EQ(on_disk.find("Typed here"), std::string::npos) << on_disk;
}

// Another program writes the file while the note is open (here an editor
// that saves by rename): Save keeps its text, and the typed text too.
TEST_F(AppStateNotesTest, AFileChangedByAnotherProgramIsNotWrittenOver) {
  const models::Note note = new_note();
  open(note.id);
  const fs::path file = file_of(note.id);
  // Their text is the whole file with a line added, so the id block stays in it and the file still
  // belongs to this note when it is reopened.
  const std::string theirs = read_file(file) + "\nWritten by another editor.\n";
  write_file(fs::path(file.string() + ".tmp"), theirs);
  fs::rename(file.string() + ".tmp", file);

  const std::string read = open_text(*state_);
  auto saved = save_as_editor(*state_, "Typed here.\n");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, models::MarblewickErrorKind::changedOnDisk) << saved.error().description();
  EXPECT_EQ(read_file(file), theirs);
  // The state's record of the last text read or written must not move on a refused save. The next
  // save is made against that record, so taking in the typed text would hide the difference from
  // the disk.
  EXPECT_EQ(open_text(*state_), read) << "nothing of the typed text was written";

  // Reopened, the note shows their text, and a save writes again.
  open(note.id);
  EXPECT_NE(open_text(*state_).find("Written by another editor."), std::string::npos);
  // Clears whatever the refused save left behind, so that the check below speaks for the second
  // save alone.
  state_->set_error_message(std::nullopt);
  save_as_editor(*state_, "Both.\n");
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_NE(read_file(file).find("Both."), std::string::npos);
}

TEST_F(AppStateNotesTest, ASaveBegunBeforeAnotherNoteOpensLandsInItsOwnNote) {
  const models::Note first = new_note();
  const models::Note second = new_note();
  open(first.id);
  const auto& edited = state_->edited_note();
  // Called directly because the save helper waits for the save to end, and this test needs one
  // still under way. The version, text and hidden flag are read now, while the first note is the
  // open one.
  auto saving_first = state_->save_content(first.id, "Kept in the first note.\n", *edited.known_version(),
                                           edited.written_text(), false, state_->metadata_was_hidden());
  auto opening_second = state_->open_note(second.id);
  wait(std::move(opening_second));
  ASSERT_TRUE(state_->can_save());
  // The second note is saved before the first save's result is collected, so a save that looked up
  // the open note late would write into the wrong file.
  ASSERT_TRUE(save_as_editor(*state_, "Kept in the second note.\n"));
  ASSERT_TRUE(wait(std::move(saving_first)));

  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  const std::string first_text = read_file(file_of(first.id));
  const std::string second_text = read_file(file_of(second.id));
  EXPECT_NE(first_text.find("Kept in the first note."), std::string::npos) << first_text;
  EXPECT_EQ(first_text.find("second note"), std::string::npos) << first_text;
  EXPECT_NE(second_text.find("Kept in the second note."), std::string::npos) << second_text;
  EXPECT_NE(second_text.find(second.id), std::string::npos) << second_text;
}

TEST_F(AppStateNotesTest, NewFolderIsInTheTree) {
  auto folder = wait(state_->create_directory(root_id(), "Ideas"));
  ASSERT_TRUE(folder) << folder.error().description();
  EXPECT_EQ(folder->name, "Ideas");
  // Asked straight after the creation, with no reload between, so creating the folder must itself
  // have updated the tree.
  EXPECT_TRUE(state_->directory_exists(folder->id));
}

TEST(AppStateNoteMetadataTest, AMergedTextAlwaysNamesItsNote) {
  const std::string id = "0190a0a0-0000-7000-8000-00000000abcd";
  const std::string other = "0190a0a0-0000-7000-8000-00000000ffff";
  struct Case {
    std::string merged;
    std::string body;
  };
  // The three starting points are no front matter, front matter without an id, and front matter
  // naming another note. In the last, the other id must be gone and this note's id present, with
  // the body kept in every row.
  const std::vector<Case> cases = {
      {"Merged by hand.\n", "Merged by hand."},
      {"---\ntitle: Plan\n---\nMerged with its own front matter.\n", "Merged with its own front matter."},
      {"---\nmarblewick:\n  id: " + other + "\n---\nNamed another note.\n", "Named another note."},
  };
  for (const auto& [merged, body] : cases) {
    SCOPED_TRACE(merged);
    const std::string saved = state::ensure_note_id_metadata(merged, id);
    EXPECT_NE(saved.find(id), std::string::npos) << saved;
    EXPECT_EQ(saved.find(other), std::string::npos) << saved;
    EXPECT_NE(saved.find(body), std::string::npos) << saved;
    // Naming it once is enough: a second pass changes nothing.
    EXPECT_EQ(state::ensure_note_id_metadata(saved, id), saved);
  }
}

// The Tags and Workspaces windows, opened while no note was (or for another
// note), act on the note opened next, and on none once it is closed.
TEST_F(AppStateNotesTest, TheLabelWindowsFollowTheOpenedNote) {
  const models::Note first = new_note();
  const models::Note second = new_note();
  state_->set_editing_tags_for_note_id(state_->selected_note_id());
  state_->set_editing_workspaces_for_note_id(state_->selected_note_id());
  // Creating a note does not open it, so the windows were just given an empty id.
  ASSERT_FALSE(state_->editing_tags_for_note_id().has_value());
  open(first.id);
  EXPECT_EQ(state_->editing_tags_for_note_id(), first.id);
  EXPECT_EQ(state_->editing_workspaces_for_note_id(), first.id);
  // The setters are not called again, so the windows must move from the first note to the second
  // through the opening alone.
  open(second.id);
  EXPECT_EQ(state_->editing_tags_for_note_id(), second.id);
  EXPECT_EQ(state_->editing_workspaces_for_note_id(), second.id);
  state_->set_selected_note_id(std::nullopt);
  EXPECT_FALSE(state_->editing_tags_for_note_id().has_value());
  EXPECT_FALSE(state_->editing_workspaces_for_note_id().has_value());
}

TEST_F(AppStateNotesTest, ANoteWindowHoldsBackItsDeletionUntilItCloses) {
  const models::Note note = new_note();
  open(note.id);
  state_->note_modal_opened(note.id);
  // The handle is kept because opening the window again puts another timeout in its place, and
  // only this copy can show that the first was cancelled.
  const state::TaskHandle first_timeout = state_->note_windows().note_window_timeout(note.id).value();
  state_->note_modal_opened(note.id);
  EXPECT_TRUE(first_timeout.is_cancelled());
  // Opening the same note's window twice restarts its timeout and does not add one, so the count
  // stays at 1.
  EXPECT_EQ(state_->note_windows().running_timeouts(), 1U);
  const state::TaskHandle second_timeout = state_->note_windows().note_window_timeout(note.id).value();
  EXPECT_FALSE(second_timeout.is_cancelled());

  // Deleted elsewhere while the window is open: held back.
  ASSERT_TRUE(wait(state_->core().delete_note(note.id)));
  state_->note_windows().hold_note_deletion(note.id);
  EXPECT_FALSE(state_->remotely_deleted_item());

  // One close is enough although the window was reported opened twice. It ends the timeout,
  // forgets the window and lets the held deletion go, all before the call returns; only the report
  // of the deletion is waited for.
  state_->note_modal_closed(note.id);
  EXPECT_TRUE(second_timeout.is_cancelled());
  EXPECT_EQ(state_->note_windows().running_timeouts(), 0U);
  EXPECT_FALSE(state_->note_windows().is_note_window_open(note.id));
  EXPECT_FALSE(state_->note_windows().is_note_deletion_held(note.id));
  // Applied now: the open note is reported gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return state_->remotely_deleted_item().has_value(); }, 30000));
  EXPECT_EQ(state_->remotely_deleted_item()->item_type, "note");
}

TEST_F(AppStateNotesTest, ANoteWindowNeverClosedIsLetGoAfterItsTimeout) {
  // The clock and sleeper are declared before the state that is given pointers to them, so they
  // are destroyed after it.
  ManualClock clock;
  ManualSleeper sleeper(clock);
  AppState other({.paths = paths(), .clock = &clock, .sleeper = &sleeper, .testing = true});
  // No note has this id: keeping track of a window and its timeout needs the id alone.
  other.note_modal_opened("0190a0a0-0000-7000-8000-000000000001");
  EXPECT_TRUE(QTest::qWaitFor([&] { return other.note_windows().none(); }, 30000));
  EXPECT_EQ(other.note_windows().running_timeouts(), 0U);
  // One window gives one wait, and its length is compared with the constant. The 30000 ms above
  // only limits the test's real waiting time.
  ASSERT_EQ(sleeper.waits().size(), 1U);
  EXPECT_EQ(sleeper.waits().front(), AppState::note_modal_timeout);
}

}  // namespace
}  // namespace mw::test
