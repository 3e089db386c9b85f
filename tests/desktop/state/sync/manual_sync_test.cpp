// The user's Sync Now and full sync, and the synced settings: automatic
// sync switched off stops every push and stays off after a restart, the
// cloud's row wins at start-up, a refused write changes nothing.

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/security/secret_string.hpp"
#include "tests/desktop/state/sync/sync_test_support.hpp"
#include "tests/desktop/state/open_note_text.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;

// The number after " <key>=" in a log line of the core; -1 when absent.
std::int64_t core_count_in(const std::string& line, const std::string& key) {
  // The leading space makes the key match as a whole word: in " directories_synced=3 synced=2" the
  // key "synced" gives 2, because the "synced=3" inside the longer key has an underscore before
  // it, not a space.
  const std::string marker = " " + key + "=";
  const auto at = line.find(marker);
  if (at == std::string::npos) return -1;
  // stoll reads up to the first character that is not a digit, so the rest of the line does no
  // harm: "12 skipped=0" gives 12. It throws when no number follows the equals sign.
  return std::stoll(line.substr(at + marker.size()));
}

// Adds to the shared home the steps these tests repeat: a restart, a pushed and opened note, a
// note from another device, and counts over the requests the emulator saw. A restart replaces
// state_, while the emulator, the feeds and the cloud settings carry on, so what a test set or
// cleared in them still holds for the next state.
class ManualSyncTest : public SyncSuiteHome {
 protected:
  // A restart after sync was switched off: made, connected (`connected`
  // runs then) and started up, its initial sync held back.
  void restart_with_sync_off(const std::function<void()>& connected = {}) {
    // Replaces the state, so a signal connection or a reference taken from the old one is of no
    // use after this call.
    make_state();
    connect_state();
    // Runs between the connection and the start-up, so a test can clear what connecting recorded
    // and then see the start-up's own calls.
    if (connected) connected();
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized());
    // The start-up's work gets its chance to run first; without this the check below would pass
    // simply because nothing had begun yet. A failed ASSERT ends this helper, not the test that
    // called it.
    settle();
    ASSERT_FALSE(state_->sync_session().is_initial_sync_complete());
  }

  // A note made while signed in, its push ended, and opened.
  models::Note open_pushed_note() {
    // EXPECT is used here because ASSERT needs a function that returns void. A note that could not
    // be made comes back empty.
    auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
    EXPECT_TRUE(created) << created.error().description();
    if (!created) return {};
    const std::string id = created->id;
    // Both halves are needed: the row may be in the cloud while a push is still running, and that
    // push would then mix with the requests the test is about to count.
    EXPECT_TRUE(settle_until([&] { return cloud_note(id).is_object() && state_->note_pushes().none_running(); }));
    wait(state_->open_note(id));
    EXPECT_TRUE(state_->can_save()) << state_->error_message().value_or("");
    return *created;
  }

  // The note's content writes the emulator accepted, with the version
  // each expected.
  std::vector<Request> accepted_content_writes(const std::string& note_id) {
    // The version filter in the query marks a content write: the update applies only if the row
    // still has the version this device last saw. A PATCH without it is left out, and so is one
    // answered with anything but 200, such as an injected failure.
    std::vector<Request> found;
    for (auto& request : rest_requests()) {
      if (request.method == "PATCH" && request.path == "/rest/v1/notes" && request.status == 200 &&
          request.query.find("id=eq." + note_id) != std::string::npos &&
          request.query.find("version_number=eq.") != std::string::npos) {
        found.push_back(std::move(request));
      }
    }
    return found;
  }

  // Writes of notes of any kind that reached the emulator.
  std::size_t note_writes() {
    // A new note goes up as a POST and a change as a PATCH, so zero means neither was tried.
    return count_requests("POST", "/rest/v1/notes") + count_requests("PATCH", "/rest/v1/notes");
  }

  // A note of device B's, made and pushed there.
  std::string note_pushed_by_device_b(const std::string& name) {
    // The test drives the other device through its core, so each step, the push included, has to
    // be asked for.
    CloudDevice& b = device_b();
    auto root = wait(b.core.get_root_directory());
    EXPECT_TRUE(root) << root.error().description();
    // The folder has to be there before the note's file is put in it; making it again for a second
    // note is harmless.
    std::filesystem::create_directories(b.notes_folder());
    auto note = wait(b.core.create_note(root->id, name, (b.notes_folder() / (name + ".md")).string()));
    EXPECT_TRUE(note) << note.error().description();
    auto pushed = wait(b.core.sync_note_to_cloud(note->id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return note->id;
  }
};

// Signed out, Sync Now has no cloud to ask. The error set beforehand shows that it does not pass
// for a successful sync either, which would clear the error.
TEST_F(ManualSyncTest, SignedOutSyncNowReloadsTheTreeOnly) {
  start_signed_out();
  state_->set_last_sync_error(std::string("An earlier failure."));
  const std::string root = state_->root_directory()->id;
  // Made behind the state's back: only a reload shows it.
  auto made = wait(state_->core().create_note(root, "Behind", note_file("Behind")));
  ASSERT_TRUE(made) << made.error().description();
  // Checks the starting point: had the index known the note already, finding it after Sync Now
  // would prove nothing about the reload.
  ASSERT_FALSE(state_->notebook_index().note(made->id).has_value());

  wait(state_->sync_now());
  EXPECT_TRUE(state_->notebook_index().note(made->id).has_value());
  EXPECT_EQ(state_->last_sync_error(), "An earlier failure.");
  EXPECT_EQ(state_->error_message(), std::nullopt);
  EXPECT_TRUE(rest_requests().empty()) << ::testing::PrintToString(rest_requests());
}

TEST_F(ManualSyncTest, AnEditSavedWhileTheCloudFailsReachesItOnceAtSyncNow) {
  start_signed_in();
  const models::Note note = open_pushed_note();
  // Read before the cloud starts to fail: it is the version the later write has to expect.
  const std::int64_t cloud_version = cloud_note(note.id)["version_number"].get<std::int64_t>();

  // Creating the note is over, so failing PATCH alone is enough to keep the edit from going up.
  fail_rest("PATCH", "notes");
  const std::string edited = open_text(*state_) + "Typed while the cloud failed.\n";
  save_as_editor(*state_, edited);
  ASSERT_EQ(state_->error_message(), std::nullopt) << "the local save works";
  // The debounce's wait and the mirror timer's.
  advance_when_waiting(500ms, 2);
  // The failed note is kept in the queue, which is what Sync Now has to empty.
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().notes().contains(note.id); })) << log_.text();
  ASSERT_TRUE(state_->last_sync_error().has_value());
  EXPECT_EQ(cloud_note(note.id)["version_number"].get<std::int64_t>(), cloud_version) << "nothing went up";

  clear_faults();
  // Drops the failed attempts from the journal, so the requests listed below are those of Sync
  // Now.
  emulator_.journal().clear();
  wait(state_->sync_now());

  const auto writes = accepted_content_writes(note.id);
  // One write, though the note is both queued for a retry and found by the sync as changed here.
  ASSERT_EQ(writes.size(), 1U) << ::testing::PrintToString(rest_requests());
  EXPECT_NE(writes.front().query.find("version_number=eq." + std::to_string(cloud_version)), std::string::npos)
      << writes.front();
  EXPECT_NE(writes.front().body.find("Typed while the cloud failed."), std::string::npos);
  const auto row = cloud_note(note.id);
  // One accepted write raises the version by one: with the row at 3, the request asks for 3 and
  // leaves 4. A second write would leave 5.
  EXPECT_EQ(row["version_number"].get<std::int64_t>(), cloud_version + 1);
  EXPECT_NE(row["content"].get<std::string>().find("Typed while the cloud failed."), std::string::npos);
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
  EXPECT_TRUE(state_->push_queues().notes().empty());

  // The retry timer armed by the failure finds nothing left to send.
  advance_when_waiting(30s, 2);
  settle();
  // The journal was not cleared since Sync Now, so the count still holds its one write; the retry
  // must add none.
  EXPECT_EQ(accepted_content_writes(note.id).size(), 1U) << ::testing::PrintToString(rest_requests());
}

// Both devices wrote the note since its last sync: Sync Now's push meets
// the other's version and keeps both sides as a conflict, which it says.
TEST_F(ManualSyncTest, AConflictSyncNowMakesIsSaidAsItIsMade) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  CloudDevice& b = device_b();
  // Device B needs the note, and the version it stands at, before it can write its own text on
  // top.
  ASSERT_TRUE(wait(b.core.pull_all_notes_from_cloud()));
  auto on_b = wait(b.core.get_note_content(note.id));
  ASSERT_TRUE(on_b) << on_b.error().description();
  ASSERT_TRUE(wait(b.core.update_note_content(note.id, *on_b + "Words from B.\n")));
  // Moves the cloud's version past the one this device knows, which is what makes the later push
  // collide.
  ASSERT_TRUE(wait(b.core.sync_note_to_cloud(note.id)));
  auto here = wait(state_->core().get_note_content(note.id));
  ASSERT_TRUE(here) << here.error().description();
  // Written through the core, behind the state, so that no push is started by the edit and Sync
  // Now is the first to send it.
  ASSERT_TRUE(wait(state_->core().update_note_content(note.id, *here + "Words from here.\n")));
  // No error stands before the sync, so the text found below can only have come from it.
  ASSERT_EQ(state_->last_sync_error(), std::nullopt);

  wait(state_->sync_now());
  auto conflicts = wait(state_->load_unresolved_conflicts());
  ASSERT_TRUE(conflicts) << conflicts.error().description();
  ASSERT_EQ(conflicts->size(), 1U) << log_.text();
  EXPECT_NE(last_sync_error().find("conflict"), std::string::npos) << "the conflict was made unsaid";
}

// Sealed on device B, this device without the key lists it locked; the
// recovery key imported, its text comes down.
TEST_F(ManualSyncTest, ASealedNoteWithoutTheKeyIsListedLockedAndOpensOnceTheKeyIsImported) {
  CloudDevice& b = device_b();
  // Comes before the note is made, so that its push goes up sealed; the check on the row's
  // is_encrypted confirms it.
  ASSERT_TRUE(wait(b.core.setup_encryption(SecretString("a long sealing password"))));
  const std::string id = note_pushed_by_device_b("Sealed");
  auto on_b = wait(b.core.get_note_content(id));
  ASSERT_TRUE(on_b) << on_b.error().description();
  ASSERT_TRUE(wait(b.core.update_note_content(id, *on_b + "Sealed words from B.\n")));
  ASSERT_TRUE(wait(b.core.sync_note_to_cloud(id)));
  ASSERT_EQ(cloud_note(id)["is_encrypted"], true);

  // This device signs in last, so its first pull already meets the sealed row and has no key for
  // it.
  start_signed_in();
  ASSERT_TRUE(state_->notebook_index().note(id).has_value()) << "the sealed note is not listed";
  EXPECT_TRUE(state_->notebook_index().note(id).value().is_encrypted);
  // The note is listed, but its text is refused with an error instead of being shown empty or
  // scrambled.
  auto locked = wait(state_->display_content(id));
  ASSERT_FALSE(locked) << locked->display;
  // No vault here to unlock: the key comes from the device that sealed it.
  EXPECT_EQ(locked.error().kind, models::MarblewickErrorKind::keyNotImported);

  auto key = b.core.export_recovery_key(SecretString("a long sealing password"));
  ASSERT_TRUE(key) << key.error().description();
  // The second password is this device's own and differs from device B's: the key is what the
  // devices share, not the password.
  auto imported = wait(state_->vault().import_recovery_key(SecretString(*key), SecretString("another long password")));
  ASSERT_TRUE(imported) << imported.error().description();
  // The import returning does not mean the text is here yet, so the note is asked for again until
  // B's words show.
  ASSERT_TRUE(settle_until([&] {
    auto shown = wait(state_->display_content(id));
    return shown && shown->display.find("Sealed words from B.") != std::string::npos;
  })) << log_.text();
}

// Goes through three stages over the same note: an edit with sync off, a restart with the switch
// still off, and an explicit Sync Now. The journal is cleared before the first two, so that each
// is judged by its own requests.
TEST_F(ManualSyncTest, WithSyncOffNothingGoesUpAndTheSwitchStaysOffAfterARestart) {
  start_signed_in();
  auto off = wait(state_->set_sync_enabled(false));
  ASSERT_TRUE(off) << off.error().description();
  EXPECT_FALSE(state_->is_sync_enabled());
  ASSERT_FALSE(cloud_settings_.saves.empty());
  // The switch is stored in the cloud's row as well; the restart below takes that row away and
  // leaves the local copy.
  EXPECT_EQ(cloud_settings_.saves.back().auto_sync, false);

  emulator_.journal().clear();
  auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(created) << created.error().description();
  wait(state_->open_note(created->id));
  const std::string edited = open_text(*state_) + "Kept on this machine.\n";
  save_as_editor(*state_, edited);
  ASSERT_EQ(state_->error_message(), std::nullopt);
  // Lets the debounce of the save run out, so a push that was merely delayed would show up here.
  advance(500ms);
  settle();
  EXPECT_EQ(note_writes(), 0U) << ::testing::PrintToString(rest_requests());
  EXPECT_FALSE(cloud_note(created->id).is_object());

  // A restart whose cloud row cannot be read: this machine's copy holds.
  cloud_settings_.fail = true;
  feeds_.calls.clear();
  make_state();
  connect_state();
  // What the connection itself asks (the cloud's root folder) is no sync.
  emulator_.journal().clear();
  wait(state_->initialize());
  ASSERT_TRUE(state_->is_initialized());
  settle();
  EXPECT_FALSE(state_->is_sync_enabled());
  // And the initial sync does nothing while it is off.
  EXPECT_TRUE(rest_requests().empty()) << ::testing::PrintToString(rest_requests());
  EXPECT_TRUE(feeds_.calls.empty()) << ::testing::PrintToString(feeds_.calls);

  // The user's explicit Sync Now still runs with automatic sync off.
  wait(state_->sync_now());
  // The note was made and edited with sync off, so its first arrival in the cloud is due to this
  // call.
  EXPECT_TRUE(cloud_note(created->id).is_object());
}

TEST_F(ManualSyncTest, SwitchingSyncOnRunsTheInitialSyncItHeldBack) {
  start_signed_in();
  ASSERT_TRUE(wait(state_->set_sync_enabled(false)));
  auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(created) << created.error().description();
  // Cleared after connecting and before the start-up, so the count at the end holds the calls made
  // from the start-up on.
  restart_with_sync_off([&] { feeds_.calls.clear(); });
  ASSERT_FALSE(cloud_note(created->id).is_object());

  ASSERT_TRUE(wait(state_->set_sync_enabled(true)));
  // The note made while sync was off goes up, and the feeds open.
  EXPECT_TRUE(settle_until(
      [&] { return state_->sync_session().is_initial_sync_complete() && cloud_note(created->id).is_object(); }));
  // Four feeds are dropped and ten subscribed: 4 + 10 = 14. More would mean the feeds were opened
  // twice.
  EXPECT_EQ(feeds_.calls.size(), 14U) << ::testing::PrintToString(feeds_.calls);
}

// Deletes a note and a folder with sync off, restarts, switches sync on, and then syncs once more.
// The deletions have to survive the restart and reach the cloud before a pull can treat the rows
// there as notes this device lacks.
TEST_F(ManualSyncTest, WhatWasDeletedWithSyncOffIsDeletedInTheCloudOnceItIsOnAndNoPullBringsItBack) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  auto folder = wait(state_->create_directory(root_id(), "Trip"));
  ASSERT_TRUE(folder) << folder.error().description();
  auto inside = wait(state_->create_untitled_note(folder->id));
  ASSERT_TRUE(inside) << inside.error().description();
  ASSERT_TRUE(settle_until([&] {
    // The note, its folder and the pushes must all be done: a deletion of something the cloud
    // never had would not test what comes back from it.
    return cloud_note(inside->id).is_object() && pushes_idle() &&
           std::ranges::any_of(emulator_.rows("directories"), [&](const auto& row) { return row["id"] == folder->id; });
  }));
  // The answer is a result holding an optional path, hence the two checks and the double
  // dereference. The path is kept per device, so the device id goes in with the note's.
  const auto file_of = [&](const std::string& id) {
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), id));
    EXPECT_TRUE(path && *path);
    return path && *path ? std::filesystem::path(**path) : std::filesystem::path();
  };
  // Taken while the note still exists, as its path is needed after the deletion.
  const std::filesystem::path note_file = file_of(note.id);
  // A folder of the notebook is no folder on disk: the note in "Trip" lies beside the one in the
  // root, so one listing covers both files.
  ASSERT_EQ(file_of(inside->id).parent_path(), note_file.parent_path());

  ASSERT_TRUE(wait(state_->set_sync_enabled(false)));
  emulator_.journal().clear();
  ASSERT_TRUE(wait(state_->delete_note(note.id)));
  ASSERT_TRUE(wait(state_->delete_directory(folder->id)));
  settle();
  EXPECT_TRUE(rest_requests().empty()) << ::testing::PrintToString(rest_requests());
  ASSERT_FALSE(std::filesystem::exists(note_file));
  // The folder's notes leave their files where they are.
  const auto files_in_notes_folder = [&] {
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(note_file.parent_path())) {
      // Leaves out files that exist just for a moment, which would make two listings differ by
      // chance.
      if (!test::kept_for_a_moment(entry.path().filename().string())) files.insert(entry.path());
    }
    return files;
  };
  // Taken after the deletions: the file of the note inside the folder is still in the set, the
  // deleted note's is not. The same set has to be found at the end.
  const std::set<std::filesystem::path> files_left = files_in_notes_folder();

  // A restart: the deletions wait on disk while sync is off.
  restart_with_sync_off();
  // The cloud has not been told yet, so a pull at this point would see a living note.
  EXPECT_TRUE(cloud_note(note.id)["deleted_at"].is_null());

  ASSERT_TRUE(wait(state_->set_sync_enabled(true)));
  const auto folder_deleted = [&] {
    for (const auto& row : emulator_.rows("directories")) {
      // A deleted folder keeps its row and gets a deleted_at. A row that is missing altogether
      // counts as not deleted, so the wait below would run out instead of passing.
      if (row["id"] == folder->id) return !row["deleted_at"].is_null();
    }
    return false;
  };
  EXPECT_TRUE(settle_until([&] {
    return state_->sync_session().is_initial_sync_complete() && !cloud_note(note.id)["deleted_at"].is_null() &&
           folder_deleted();
  })) << ::testing::PrintToString(rest_requests());
  // A second sync, after the cloud knows of the deletions, shows that a later pull does not
  // restore the files either.
  wait(state_->sync_now());
  settle();
  EXPECT_FALSE(std::filesystem::exists(note_file)) << "the pull brought the note back";
  EXPECT_EQ(files_in_notes_folder(), files_left) << "no file came back";
  EXPECT_FALSE(wait(state_->core().get_note(note.id)));
  EXPECT_FALSE(wait(state_->core().get_note(inside->id)));
  // Empty queues mean the deletions were sent and settled; one left behind would be sent again.
  EXPECT_TRUE(state_->push_queues().deletions().empty());
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

TEST_F(ManualSyncTest, ASyncAskedForWhileTheInitialSyncRunsWaitsForItAndPullsOnce) {
  start_signed_in();
  ASSERT_TRUE(wait(state_->set_sync_enabled(false)));
  auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(created) << created.error().description();
  // With the initial sync held back, switching sync on below starts it at a moment the test
  // controls.
  restart_with_sync_off();

  int pulls = 0;
  // Connected after the restart, because the state it listens to is a new one. Pulls are counted
  // by the phase text, which is set as a pull reaches its notes, so a second pull would count 2.
  QObject::connect(state_.get(), &state::AppState::syncPhaseChanged, state_.get(), [&] {
    if (state_->sync_phase() == std::optional<std::string>("Pulling notes...")) ++pulls;
  });
  // The Sync pane's switch: the setting stored, then Sync Now.
  ASSERT_TRUE(wait(state_->set_sync_enabled(true)));
  // Called while the sync started by the switch may still be running: it has to wait for that one
  // and not start a pull of its own.
  wait(state_->sync_now());
  // The initial sync's push is done when the wait ends.
  EXPECT_TRUE(cloud_note(created->id).is_object());
  EXPECT_EQ(pulls, 1);
  EXPECT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  // Checked again once the initial sync is complete, in case a second pull was merely put off
  // until then.
  EXPECT_EQ(pulls, 1);
}

TEST_F(ManualSyncTest, TheCloudRowWinsOverThisMachinesCopyAtStartUp) {
  start_signed_out();
  // Signed out, this changes the local copy alone, so the two copies disagree when the next state
  // starts.
  auto off = wait(state_->set_sync_enabled(false));
  ASSERT_TRUE(off) << off.error().description();
  EXPECT_TRUE(cloud_settings_.saves.empty()) << "signed out nothing goes to the cloud";

  cloud_settings_.stored.auto_sync = true;
  start_signed_in();
  // The local copy says off, so a value of on can only have come from the cloud's row.
  EXPECT_TRUE(state_->is_sync_enabled());
}

TEST_F(ManualSyncTest, SetSyncEnabledSetsTheValueItIsGiven) {
  start_signed_in();
  // Repeated values tell setting from toggling: sync starts on, so a toggle would give off and
  // then on for the first two entries, where both ask for off.
  for (const bool wanted : {false, false, true, true, false}) {
    SCOPED_TRACE(wanted);
    auto set = wait(state_->set_sync_enabled(wanted));
    ASSERT_TRUE(set) << set.error().description();
    EXPECT_EQ(state_->is_sync_enabled(), wanted);
    EXPECT_EQ(cloud_settings_.saves.back().auto_sync, wanted);
  }
}

TEST_F(ManualSyncTest, ARefusedCloudWriteLeavesTheSwitchAsItWas) {
  start_signed_in();
  ASSERT_TRUE(state_->is_sync_enabled());
  cloud_settings_.fail = true;
  auto set = wait(state_->set_sync_enabled(false));
  EXPECT_FALSE(set);
  // The cloud is written first and the state follows when that worked, so a refusal leaves the two
  // in agreement.
  EXPECT_TRUE(state_->is_sync_enabled());

  // Nor was this machine's copy changed.
  cloud_settings_.fail = false;
  // Signed out, the state has this machine's copy to go by and not the cloud's row, so a copy
  // changed too early would show here.
  start_signed_out();
  EXPECT_TRUE(state_->is_sync_enabled());
}

TEST_F(ManualSyncTest, AFullSyncReturnsThePullAndThePushSummed) {
  start_signed_in();
  const std::string root = state_->root_directory()->id;
  std::filesystem::create_directories(config_dir() / "notes");
  // One note to go up (made behind the state's back, so not pushed yet)
  // and one to come down.
  auto local = wait(state_->core().create_note(root, "Local", (config_dir() / "notes" / "Local.md").string()));
  ASSERT_TRUE(local) << local.error().description();
  const std::string from_b = note_pushed_by_device_b("From B");
  // Gives the pull one error to report, so the test can see that it is passed on in the result
  // while the notes still go both ways.
  fail_rest("GET", "tags");
  state_->set_last_sync_error(std::string("left as it was"));

  // The core reports each half's counts in its log.
  LogCapture core_log;
  auto synced = wait(state_->run_full_sync());
  // A failed label step does not fail the sync as a whole: it is listed in errors and the result
  // still holds counts.
  ASSERT_TRUE(synced) << synced.error().description();
  const auto pulled = core_log.lines_starting("info Pull from cloud completed ");
  const auto pushed = core_log.lines_starting("info Bulk sync to cloud completed ");
  ASSERT_EQ(pulled.size(), 1U) << core_log.text();
  ASSERT_EQ(pushed.size(), 1U) << core_log.text();
  EXPECT_GE(core_count_in(pulled.front(), "synced"), 1) << "device B's note came down";
  EXPECT_GE(core_count_in(pushed.front(), "synced"), 1) << "the local note went up";
  // If the pull reports synced=1 and the push synced=2, the result has to say 3. The totals are
  // compared with the log instead of fixed numbers, as the halves may count more than the two
  // notes made here.
  EXPECT_EQ(synced->synced, core_count_in(pulled.front(), "synced") + core_count_in(pushed.front(), "synced"));
  EXPECT_EQ(synced->skipped, core_count_in(pulled.front(), "skipped") + core_count_in(pushed.front(), "skipped"));
  EXPECT_EQ(synced->failed, core_count_in(pulled.front(), "failed") + core_count_in(pushed.front(), "failed"));
  EXPECT_EQ(synced->directories_synced,
            core_count_in(pulled.front(), "directories_synced") + core_count_in(pushed.front(), "directories_synced"));
  ASSERT_EQ(synced->errors.size(), 1U) << ::testing::PrintToString(synced->errors);
  EXPECT_TRUE(synced->errors.front().starts_with("Tags: "));
  EXPECT_TRUE(cloud_note(local->id).is_object());
  EXPECT_TRUE(state_->notebook_index().note(from_b).has_value()) << "the tree was reloaded";
  // A full sync hands its errors to the caller in the result and leaves the shown error alone.
  EXPECT_EQ(state_->last_sync_error(), "left as it was");
  EXPECT_FALSE(state_->sync_session().is_pulling());
}

TEST_F(ManualSyncTest, RetryingNotesGivenUpHidesTheAlertBeforeTheSync) {
  start_signed_in();
  state_->set_permanently_failed_sync_notes({{"0190a0a0-0000-7000-8000-000000000001", "503"}});
  state_->set_show_sync_exhaustion_alert(true);
  emulator_.journal().clear();
  // Stays empty if the alert is never hidden, which the test can tell apart from hidden after zero
  // requests.
  std::optional<std::size_t> requests_when_hidden;
  QObject::connect(state_.get(), &state::AppState::showSyncExhaustionAlertChanged, [&] {
    // Takes the count at the moment of the signal. Counting after the call has ended could not
    // show which came first, the hiding or the sync.
    if (!state_->show_sync_exhaustion_alert()) requests_when_hidden = rest_requests().size();
  });

  wait(state_->retry_permanently_failed_notes());
  ASSERT_TRUE(requests_when_hidden.has_value());
  EXPECT_EQ(*requests_when_hidden, 0U) << "hidden before the sync asked the cloud anything";
  EXPECT_FALSE(state_->show_sync_exhaustion_alert());
  EXPECT_TRUE(state_->permanently_failed_sync_notes().empty());
  // The journal was cleared before the call, so a pull of notes found here belongs to the retry.
  EXPECT_GT(count_requests("GET", "/rest/v1/notes"), 0U) << "the manual sync ran";
}

TEST_F(ManualSyncTest, RetryingWhatWasGivenUpDoesNotDropAGivenUpDeletion) {
  start_signed_in();
  auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(created) << created.error().description();
  const std::string id = created->id;
  ASSERT_TRUE(settle_until([&] { return cloud_note(id).is_object() && state_->note_pushes().none_running(); }));
  // Deleted here; telling the cloud was given up after five failures.
  auto deleted = wait(state_->core().delete_note(id));
  ASSERT_TRUE(deleted) << deleted.error().description();
  state_->push_queues().give_up_deletion(id, "Failed to delete note: 503");
  state_->set_show_sync_exhaustion_alert(true);

  wait(state_->retry_permanently_failed_notes());
  // The cloud marks a deleted row with a time, read here as a string; a living row has null.
  const bool told = cloud_note(id)["deleted_at"].is_string();
  // A deletion may be back in the queue or still among those given up; either way it is not
  // forgotten.
  const bool still_kept =
      state_->push_queues().deletions().contains(id) || state_->push_queues().given_up_deletions().contains(id);
  // Sent or kept are both accepted, since the retry may end either way. The one outcome that fails
  // is a deletion that is in no list while the cloud's row is still alive.
  EXPECT_TRUE(told || still_kept) << "the deletion was neither sent nor kept: the note comes back on other devices";
}

}  // namespace
}  // namespace mw::test
