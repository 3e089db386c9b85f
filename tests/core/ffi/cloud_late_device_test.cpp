// A device that was closed while another changed the notebook, two core
// objects of one user on one emulator, driven through the C entries: B's
// start-up sync (a pull, then a push of everything) takes A's renames, pin,
// folder name and deletion and sends nothing stale back. And sealed notes:
// sealed in the cloud from their first row, read by a device without the
// key only once it has the key, and an encryption set-up seals what the
// cloud already holds in the clear.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_two_devices.hpp"
#include "tests/support/cloud/journal.hpp"
#include "tests/support/files.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiSyncResult;

// A's password, used to set up encryption and again to export the recovery key. B never gets it
// and picks another one on import.
constexpr std::string_view sealing_password = "correct horse battery";

// Device A is core() and is started for each case; B is b() and is started by the case itself,
// usually once A has filled the cloud. The helpers read a device's state through the C entries and
// the cloud's through its rows. "Closed" here means cut off from the cloud: B's core object lives
// on and can still change its own notebook.
class FfiCloudLateDevice : public CloudTwoDevicesTest {
 protected:
  void SetUp() override {
    // The directory must be there before A puts a note's file into it.
    fs::create_directories(a_notes_);
    start_a();
  }

  // Makes a note on A and adds words to it. The content is read back first and the words are
  // appended, because the new note's text may already hold a block with its id, and writing the
  // words alone would replace it. Nothing is pushed yet.
  std::string note(const std::string& directory, const std::string& name, const std::string& words) {
    const Finished made = finish_buffer(
        mw_core_create_note(core(), text(directory), text(name), text((a_notes_ / (name + ".md")).string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    const Finished read = finish_buffer(mw_core_get_note_content(core(), text(id)));
    EXPECT_EQ(read.code, 0) << read.error().display();
    expect_done(finish_void(mw_core_update_note_content(core(), text(id), text(read.bytes + words))));
    return id;
  }
  std::string folder(const std::string& parent, const std::string& name) {
    const Finished made = finish_buffer(mw_core_create_directory(core(), text(parent), text(name)));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiDirectory>().id;
  }

  // Any error counts as no note, so the cases use an empty answer to show that a note has left the
  // device.
  std::optional<ffi::FfiNote> note_on(MwCore* on, const std::string& id) {
    const Finished found = finish_buffer(mw_core_get_note(on, text(id)));
    if (found.code != 0) return std::nullopt;
    return found.value<ffi::FfiNote>();
  }
  // A top-level folder of the device's tree.
  std::optional<ffi::FfiDirectory> folder_on(Device device, const std::string& id) {
    // Only the direct children of the root are listed. A folder that moved into another one is
    // therefore not found here, which the case about moved folders relies on.
    const Finished root = finish_buffer(mw_core_get_root_directory(on(device)));
    if (root.code != 0) return std::nullopt;
    const Finished listed = finish_buffer(mw_core_list_directories(on(device), text(root.value<ffi::FfiDirectory>().id)));
    if (listed.code != 0) return std::nullopt;
    for (auto& directory : listed.value<std::vector<ffi::FfiDirectory>>()) {
      if (directory.id == id) return directory;
    }
    return std::nullopt;
  }
  // The counterpart for deeper folders: whether id lies directly under parent. A failed listing
  // counts as no.
  bool child_on(Device device, const std::string& parent, const std::string& id) {
    const Finished listed = finish_buffer(mw_core_list_directories(on(device), text(parent)));
    if (listed.code != 0) return false;
    for (auto& directory : listed.value<std::vector<ffi::FfiDirectory>>()) {
      if (directory.id == id) return true;
    }
    return false;
  }
  // B's file of the note, found by the id its block carries.
  std::optional<fs::path> b_file_of(const std::string& id) {
    // Looks through the files directly in B's notes directory for one whose text contains the id.
    // No directory means no file, and so does a file from which the id has been stripped.
    const fs::path notes = *b_paths_.config_dir / "notes";
    if (!fs::exists(notes)) return std::nullopt;
    for (const auto& entry : fs::directory_iterator(notes)) {
      if (test::kept_for_a_moment(entry.path().filename().native())) continue;
      if (read_file(entry.path()).find(id) != std::string::npos) return entry.path();
    }
    return std::nullopt;
  }
};

TEST_F(FfiCloudLateDevice, AClosedDeviceTakesTheNewerNamesPinFolderAndDeletionAndPushesNothingStale) {
  const std::string projects = folder(a_root_, "Projects");
  const std::string plan = note(a_root_, "plan", "plan words\n");
  const std::string brief = note(projects, "brief", "brief words\n");
  const std::string gone = note(a_root_, "gone", "soon gone\n");
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);

  start_b();
  start_up_sync(Device::B);
  // B must hold all three notes before it goes away, or the later checks would only show a first
  // download.
  ASSERT_TRUE(note_on(b(), plan) && note_on(b(), brief) && note_on(b(), gone));
  // Ends B's session with the cloud; its notebook stays as it was at this moment.
  expect_done(finish_void(mw_core_disconnect_supabase(b())));  // B is closed

  expect_done(finish_void(mw_core_rename_note(core(), text(plan), text("plan, renamed"))));
  const Finished pinned = finish_i8(mw_core_toggle_note_pin(core(), text(brief)));
  ASSERT_EQ(pinned.code, 0) << pinned.error().display();
  expect_done(finish_void(mw_core_rename_directory(core(), text(projects), text("Work"))));
  // A deletion takes two calls: one removes the note from A's notebook, the next tells the cloud.
  expect_done(finish_void(mw_core_delete_note(core(), text(gone))));
  ASSERT_EQ(finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(gone))).code, 0);
  // Rename and pin were made in A's notebook only, so each note is pushed, and the folder after
  // them.
  for (const std::string& id : {plan, brief}) {
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  }
  ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(core(), text(projects))).code, 0);
  // The new name has to be in the cloud before B returns, or there would be nothing newer to take.
  ASSERT_EQ(cloud_row("notes", plan)["name"], "plan, renamed");

  // B starts again.
  expect_done(connect_through_entry(b(), session(3600)));
  // The start-up sync is done here in its two halves, so the journal can be cleared between them
  // and holds only what B's push sent.
  const ffi::FfiSyncAllResult pulled = sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  // The streamed text is evaluated only when the expectation fails, which is when the list has a
  // first entry.
  EXPECT_TRUE(pulled.errors.empty()) << pulled.errors.front();
  emulator_.journal().clear();
  const ffi::FfiSyncAllResult pushed = sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(pushed.failed, 0U) << pushed.errors.front();

  EXPECT_EQ(note_on(b(), plan)->name, "plan, renamed");
  EXPECT_TRUE(note_on(b(), brief)->is_pinned);
  // A missing folder turns into an empty record, so it fails the comparison of names instead of
  // being read through an empty optional.
  EXPECT_EQ(folder_on(Device::B, projects).value_or(ffi::FfiDirectory{}).name, "Work");
  EXPECT_FALSE(note_on(b(), gone)) << "the note deleted while B was closed left B's notebook";

  EXPECT_EQ(cloud_row("notes", plan)["name"], "plan, renamed");
  EXPECT_EQ(cloud_row("notes", brief)["is_pinned"], true);
  EXPECT_EQ(cloud_row("directories", projects)["name"], "Work");
  // The deleted note's row stays in the table with deleted_at set, and B's push must not clear
  // that.
  EXPECT_FALSE(cloud_row("notes", gone)["deleted_at"].is_null());
  EXPECT_EQ(note_on(core(), plan)->name, "plan, renamed");
  // Nothing changed on B since its last sync: its push writes no names,
  // folders or pins.
  for (const auto& request : emulator_.journal().requests()) {
    // Updates are allowed as long as none carries one of these fields. The keys are searched with
    // their quotation marks, so the bare word "name" inside a note's text would not count.
    if (request.method != "PATCH") continue;
    for (const char* key : {"\"name\"", "\"is_pinned\"", "\"directory_id\"", "\"parent_id\"", "\"alias\""}) {
      EXPECT_EQ(request.body.find(key), std::string::npos) << request.path << " " << request.body;
    }
  }

  // Another start, nothing new: all in step, nothing written.
  emulator_.journal().clear();
  start_up_sync(Device::B);
  EXPECT_EQ(note_on(b(), plan)->name, "plan, renamed");
  EXPECT_EQ(folder_on(Device::B, projects).value_or(ffi::FfiDirectory{}).name, "Work");
  EXPECT_FALSE(note_on(b(), gone));
}

// Each device renames a different note, so neither rename contradicts the other. For plan only the
// cloud has moved on since B's last sync, for brief only B has; the same start-up sync must take
// the first and send the second.
TEST_F(FfiCloudLateDevice, AChangeMadeOnTheLateDeviceWhileClosedStillGoesUp) {
  const std::string plan = note(a_root_, "plan", "plan words\n");
  const std::string brief = note(a_root_, "brief", "brief words\n");
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  start_b();
  start_up_sync(Device::B);
  expect_done(finish_void(mw_core_disconnect_supabase(b())));

  // While B is away from the cloud, A renames plan and B renames brief.
  expect_done(finish_void(mw_core_rename_note(core(), text(plan), text("plan by A"))));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  expect_done(finish_void(mw_core_rename_note(b(), text(brief), text("brief by B"))));

  expect_done(connect_through_entry(b(), session(3600)));
  start_up_sync(Device::B);
  EXPECT_EQ(note_on(b(), plan)->name, "plan by A");
  EXPECT_EQ(note_on(b(), brief)->name, "brief by B");
  EXPECT_EQ(cloud_row("notes", plan)["name"], "plan by A");
  EXPECT_EQ(cloud_row("notes", brief)["name"], "brief by B");
}

TEST_F(FfiCloudLateDevice, AFolderMovedWhileTheDeviceWasClosedIsMovedThereAndItsOwnMoveGoesUp) {
  const std::string projects = folder(a_root_, "Projects");
  const std::string inner = folder(a_root_, "Inner");
  const std::string archive = folder(a_root_, "Archive");
  const std::string old = folder(a_root_, "Old");
  // These folders hold no notes, so they are pushed one by one instead of along with a note.
  for (const std::string& id : {projects, inner, archive, old}) {
    ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(core(), text(id))).code, 0);
  }
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(folder_on(Device::B, inner) && folder_on(Device::B, old));
  expect_done(finish_void(mw_core_disconnect_supabase(b())));

  // A moves Inner into Projects; B, closed, moves Old into Archive.
  expect_done(finish_void(mw_core_move_directory(core(), text(inner), text(projects))));
  ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(core(), text(inner))).code, 0);
  // Makes sure the cloud has the new parent before B looks.
  ASSERT_EQ(cloud_row("directories", inner)["parent_id"], projects);
  // This move is known to B alone until its push further down.
  expect_done(finish_void(mw_core_move_directory(b(), text(old), text(archive))));

  expect_done(connect_through_entry(b(), session(3600)));
  (void)sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  // Gone from the top level is only half of the move; the next check finds the folder under
  // Projects. Only a pull has run so far, so B's own move of Old must have survived it without
  // having been pushed.
  EXPECT_FALSE(folder_on(Device::B, inner)) << "Inner is still at the top on B";
  EXPECT_TRUE(child_on(Device::B, projects, inner));
  EXPECT_TRUE(child_on(Device::B, archive, old)) << "the pull undid B's own move";
  emulator_.journal().clear();
  // Both folders are pushed, although only Old has something to send. Inner got its place from the
  // cloud, so its push should find the two sides equal.
  ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(b(), text(inner))).code, 0);
  ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(b(), text(old))).code, 0);
  EXPECT_EQ(cloud_row("directories", inner)["parent_id"], projects);
  EXPECT_EQ(cloud_row("directories", old)["parent_id"], archive);
  // Inner, in step, sent nothing.
  for (const auto& request : emulator_.journal().requests()) {
    if (request.method != "PATCH") continue;
    // The query of an update names the row it is for, so Inner's id must appear in none of them.
    EXPECT_EQ(request.raw_query.find(inner), std::string::npos) << request.path;
  }
}

// The pin is set before the note's first push, and B has never seen the note. The pin must
// therefore come with the record B creates, and B's push right after the pull must not send an
// unpinned state back.
TEST_F(FfiCloudLateDevice, ANoteFirstMaterialisedTakesItsPin) {
  const std::string plan = note(a_root_, "plan", "plan words\n");
  ASSERT_EQ(finish_i8(mw_core_toggle_note_pin(core(), text(plan))).code, 0);
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  ASSERT_EQ(cloud_row("notes", plan)["is_pinned"], true);
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(note_on(b(), plan));
  EXPECT_TRUE(note_on(b(), plan)->is_pinned);
  EXPECT_EQ(cloud_row("notes", plan)["is_pinned"], true);
}

TEST_F(FfiCloudLateDevice, ASealedNoteIsSealedFromItsFirstRowAndReadOnlyWithTheKey) {
  // Encryption is set up before the note exists, so there is never a moment when its text may go
  // up in the clear.
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(sealing_password))).code, 0);
  emulator_.journal().clear();
  const std::string secret = note(a_root_, "secret", "Sealed words from A.\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), secret).value));
  // Shows that the loop really met the insert; without it, the checks inside would pass on a
  // journal that holds no insert.
  bool inserted = false;
  for (const auto& request : emulator_.journal().requests()) {
    if (request.method == "POST" && request.path == "/rest/v1/notes") {
      inserted = true;
      EXPECT_NE(request.body.find("\"is_encrypted\":true"), std::string::npos) << request.body;
    }
    // No request may mark the note as unsealed, not even for a moment between the insert and a
    // later update.
    EXPECT_EQ(request.body.find("\"is_encrypted\":false"), std::string::npos) << request.path << " " << request.body;
  }
  EXPECT_TRUE(inserted);
  EXPECT_EQ(cloud_row("notes", secret)["is_encrypted"], true);
  EXPECT_EQ(cloud_row("notes", secret)["content"].get<std::string>().find("Sealed words"), std::string::npos);

  // B has no key: the note is listed locked, not there as text, nor in
  // any file.
  start_b();
  start_up_sync(Device::B);
  const auto read = note_on(b(), secret);
  ASSERT_TRUE(read) << "a sealed note without the key is not listed at all";
  EXPECT_TRUE(read->is_encrypted);
  // The name is readable without the key; only the text is withheld.
  EXPECT_EQ(read->name, "secret");
  {
    const Finished content = finish_buffer(mw_core_get_note_content(b(), text(secret)));
    // Locked must be an error of its own kind, not an empty text or the ciphertext handed out as
    // content.
    ASSERT_NE(content.code, 0) << "a sealed note without the key reads as: " << content.bytes;
    EXPECT_EQ(content.error().kind, ffi::FfiErrorKind::VaultLocked) << content.error().display();
  }
  const std::string cloud_text = cloud_row("notes", secret)["content"].get<std::string>();
  // B may have no file for the note at all. If it has one, the cloud's sealed text must not be in
  // it.
  if (auto file = b_file_of(secret)) {
    EXPECT_EQ(read_file(*file).find(cloud_text), std::string::npos) << "ciphertext written as the note's text";
  }
  // The start-up sync also pushed, so this compares the cloud's text before and after a second
  // look at the row from here on.
  EXPECT_EQ(cloud_row("notes", secret)["content"].get<std::string>(), cloud_text) << "B sent nothing over it";
  // Still locked, it follows the cloud's name.
  expect_done(finish_void(mw_core_rename_note(core(), text(secret), text("secret, renamed"))));
  // A pushes the new name, which B then takes although it still cannot open the text.
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), secret).value));
  start_up_sync(Device::B);
  ASSERT_TRUE(note_on(b(), secret));
  EXPECT_EQ(note_on(b(), secret)->name, "secret, renamed");
  EXPECT_TRUE(note_on(b(), secret)->is_encrypted);
  // Two syncs without the key have still produced no file that carries the note's id.
  EXPECT_FALSE(b_file_of(secret));

  // With the key imported, B reads it.
  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(sealing_password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  // The exported recovery key is what opens A's notes on B. The second password is B's own and
  // need not match A's.
  ASSERT_EQ(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text("another password here"))).code,
            0);
  // Importing the key is followed by another sync, after which the text must be readable.
  start_up_sync(Device::B);
  const Finished content = finish_buffer(mw_core_get_note_content(b(), text(secret)));
  ASSERT_EQ(content.code, 0) << content.error().display();
  EXPECT_NE(content.bytes.find("Sealed words from A."), std::string::npos) << content.bytes;
}

TEST_F(FfiCloudLateDevice, SettingUpEncryptionSealsTheNotesAlreadyInTheCloud) {
  // Pushed before any key exists, so the row starts out in the clear; the assertion after the push
  // confirms that starting point.
  const std::string plain = note(a_root_, "plain", "Words from before the key.\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plain).value));
  ASSERT_EQ(cloud_row("notes", plain)["is_encrypted"], false);

  // Setting up encryption changes no word of the note, yet the following push of all notes has to
  // send it again in sealed form.
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(sealing_password))).code, 0);
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(cloud_row("notes", plain)["is_encrypted"], true);
  EXPECT_EQ(cloud_row("notes", plain)["content"].get<std::string>().find("Words from before"), std::string::npos);
  // Once: the next push finds the cloud sealed and in step.
  emulator_.journal().clear();
  // The push answers success but may carry no "content" field. Sealed text that went up again on
  // each push would show here.
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plain).value));
  for (const auto& request : emulator_.journal().requests()) {
    EXPECT_EQ(request.body.find("\"content\""), std::string::npos) << request.method << " " << request.path;
  }
}

// A note B held before A set up encryption: once B, with no key, meets the
// sealed copy, the note is locked there, its file keeps what B saved while
// away and nothing of it goes up; with the key imported, that text meets
// the cloud's as a conflict to settle, never lost.
TEST_F(FfiCloudLateDevice, ANoteHeldBeforeItsSealingElsewhereIsLockedAndItsTextWaitsForTheKey) {
  const std::string plan = note(a_root_, "plan", "words both saw\n");
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(note_on(b(), plan));
  // From here on the two devices drift apart: B adds a line without the cloud, while A sets up
  // encryption and edits the same note.
  expect_done(finish_void(mw_core_disconnect_supabase(b())));
  const Finished read = finish_buffer(mw_core_get_note_content(b(), text(plan)));
  ASSERT_EQ(read.code, 0) << read.error().display();
  // The line is appended to the text as read, so B's version still holds what both devices saw. B
  // has no key at this point, and its file holds the line in the clear.
  expect_done(finish_void(mw_core_update_note_content(b(), text(plan), text(read.bytes + "B's line from away\n"))));

  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(sealing_password))).code, 0);
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  // The sealing alone changes no text; A's edit after it does.
  const Finished on_a = finish_buffer(mw_core_get_note_content(core(), text(plan)));
  ASSERT_EQ(on_a.code, 0) << on_a.error().display();
  expect_done(finish_void(mw_core_update_note_content(core(), text(plan), text(on_a.bytes + "A's sealed line\n"))));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  ASSERT_EQ(cloud_row("notes", plan)["is_encrypted"], true);
  // The sealed text as A left it, kept to show later that B wrote nothing over it.
  const std::string sealed = cloud_row("notes", plan)["content"].get<std::string>();

  expect_done(connect_through_entry(b(), session(3600)));
  const ffi::FfiSyncAllResult pulled = sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  const ffi::FfiSyncAllResult pushed = sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  // One waiting note gives 2 when the pull's count and the push's are added, so the user is told
  // although nothing failed.
  EXPECT_EQ(pulled.encrypted_skipped_vault_locked + pushed.encrypted_skipped_vault_locked, 2)
      << "the note's wait for the key goes unsaid";
  {
    const Finished content = finish_buffer(mw_core_get_note_content(b(), text(plan)));
    // B could still show its old text from disk, but that text is no longer the note's newest
    // version, so opening it must answer VaultLocked.
    ASSERT_NE(content.code, 0) << "the stale text stays open as the note: " << content.bytes;
    EXPECT_EQ(content.error().kind, ffi::FfiErrorKind::VaultLocked) << content.error().display();
  }
  // The file is found by the id in it, so the lock has to leave both that id and B's unsent line
  // in place.
  const auto file = b_file_of(plan);
  ASSERT_TRUE(file);
  EXPECT_NE(read_file(*file).find("B's line from away"), std::string::npos) << "B's text is lost";
  EXPECT_EQ(cloud_row("notes", plan)["content"].get<std::string>(), sealed) << "B sent something over it";
  // Pushing this one note by hand gives Skipped: no error, but no success either.
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), plan).value));

  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(sealing_password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  ASSERT_EQ(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text("another password here"))).code,
            0);
  // With the key in place the pull can open the cloud's version for the first time and compare it
  // with B's.
  start_up_sync(Device::B);
  const Finished opened = finish_buffer(mw_core_get_note_content(b(), text(plan)));
  ASSERT_EQ(opened.code, 0) << opened.error().display();
  // The note opens with B's own text; the cloud's version does not replace it unasked.
  EXPECT_NE(opened.bytes.find("B's line from away"), std::string::npos) << opened.bytes;
  const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(b()));
  ASSERT_EQ(listed.code, 0) << listed.error().display();
  const auto conflicts = listed.value<std::vector<ffi::FfiConflictInfo>>();
  // One conflict for the one note, with B's line on its local side, so the user can choose between
  // the two versions.
  ASSERT_EQ(conflicts.size(), 1U) << "B's text met the sealed version without a word";
  EXPECT_EQ(conflicts.front().note_id, plan);
  EXPECT_NE(conflicts.front().local_content.find("B's line from away"), std::string::npos);
}

// The text B saved while it was away from the cloud, on a note A deleted
// meanwhile: the note leaves B's notebook, and its text is kept in its file
// and named in the pull's result, for the user to keep or let go. A note
// B did not touch goes without a word.
TEST_F(FfiCloudLateDevice, AnEditSavedWhileClosedOnANoteDeletedElsewhereIsKeptAndNamed) {
  // Two notes with the same fate on A, of which B edits only one. The second shows that the notice
  // is tied to unsent text and not to the deletion.
  const std::string edited = note(a_root_, "edited", "words both saw\n");
  const std::string untouched = note(a_root_, "untouched", "left alone\n");
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(note_on(b(), edited) && note_on(b(), untouched));
  expect_done(finish_void(mw_core_disconnect_supabase(b())));

  const Finished read = finish_buffer(mw_core_get_note_content(b(), text(edited)));
  ASSERT_EQ(read.code, 0) << read.error().display();
  // Saved while B is cut off, so the cloud has never held this line.
  expect_done(finish_void(mw_core_update_note_content(b(), text(edited), text(read.bytes + "B's unsynced line\n"))));
  for (const std::string& id : {edited, untouched}) {
    expect_done(finish_void(mw_core_delete_note(core(), text(id))));
    ASSERT_EQ(finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(id))).code, 0);
  }

  expect_done(connect_through_entry(b(), session(3600)));
  const ffi::FfiSyncAllResult pulled = sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  EXPECT_FALSE(note_on(b(), edited));
  EXPECT_FALSE(note_on(b(), untouched));
  // A size of 1 for two deleted notes: untouched goes without an entry, since the cloud had all of
  // its text.
  ASSERT_EQ(pulled.deleted_with_unsynced_text.size(), 1U) << "only the edited note holds text the cloud never saw";
  const ffi::FfiDeletedNoteText& kept = pulled.deleted_with_unsynced_text.front();
  EXPECT_EQ(kept.note_id, edited);
  EXPECT_EQ(kept.name, "edited");
  // Read from the path given in the result, since the note itself can no longer be asked for its
  // file.
  const std::string held = read_file(kept.path);
  EXPECT_NE(held.find("B's unsynced line"), std::string::npos) << held;
  // The text stays, but the id must be taken out, so the file no longer claims to belong to a note
  // that is gone.
  EXPECT_EQ(held.find(edited), std::string::npos) << "the kept file still names the deleted note: " << held;

  // Told once: the next pull finds nothing more to say.
  EXPECT_TRUE(sync_all(b(), &mw_core_pull_all_notes_from_cloud).deleted_with_unsynced_text.empty());
}

// A note A deleted while B runs leaves B's notebook, its file stripped of
// the note's id; an editor that held that file open saves it again, id and
// all. No note is that file's and no screen would show it: B's next pull
// offers its text as it offers any text of a note deleted elsewhere, once.
TEST_F(FfiCloudLateDevice, AFileSavedAgainWithADeletedNotesIdIsOfferedByTheNextPull) {
  const std::string edited = note(a_root_, "edited", "words both saw\n");
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(note_on(b(), edited));
  // The path is written out because the search by id cannot find the file once the id has been
  // stripped from it.
  const fs::path b_file = dir_ / "b-config" / "notes" / "edited.md";
  // The text with the id still in it, standing in for an editor's buffer that was loaded before
  // the deletion.
  const std::string as_the_editor_holds_it = read_file(b_file);
  ASSERT_NE(as_the_editor_holds_it.find(edited), std::string::npos);

  expect_done(finish_void(mw_core_delete_note(core(), text(edited))));
  ASSERT_EQ(finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(edited))).code, 0);
  // The deletion arrives as an UPDATE, because the row stays in the table with its deleted_at set.
  // B is connected all the while and takes it from the feed, without a pull.
  expect_done(finish_void(
      mw_core_process_realtime_event(b(), text("UPDATE"), text("notes"), text(cloud_row("notes", edited).dump()))));
  EXPECT_FALSE(note_on(b(), edited));
  EXPECT_EQ(read_file(b_file).find(edited), std::string::npos) << "the deleted note's id stayed in its file";
  // Brings the id back into the file together with a line that neither the notebook nor the cloud
  // has seen.
  write_file(b_file, as_the_editor_holds_it + "saved by the editor after the deletion\n");

  const ffi::FfiSyncAllResult pulled = sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  // The note was already gone before this pull, so the entry can only come from the file that
  // carries its id.
  ASSERT_EQ(pulled.deleted_with_unsynced_text.size(), 1U) << "a file of a deleted note no screen shows";
  EXPECT_EQ(pulled.deleted_with_unsynced_text.front().note_id, edited);
  EXPECT_EQ(pulled.deleted_with_unsynced_text.front().name, "edited");
  // The result points at the very file the editor wrote, which stays where it is.
  EXPECT_EQ(pulled.deleted_with_unsynced_text.front().path, b_file.string());
  // An id found in a file must not revive the deleted note.
  EXPECT_FALSE(note_on(b(), edited)) << "the note came back";
  EXPECT_TRUE(sync_all(b(), &mw_core_pull_all_notes_from_cloud).deleted_with_unsynced_text.empty());
}

// A folder A deleted while B was closed leaves B's tree with its note, and
// B's start-up push writes nothing to the deleted row. A folder the cloud
// holds deleted is no success to push either: nothing is written to it.
TEST_F(FfiCloudLateDevice, AFolderDeletedWhileClosedLeavesTheTreeAndNothingIsWrittenToItsRow) {
  const std::string projects = folder(a_root_, "Projects");
  const std::string archive = folder(a_root_, "Archive");
  const std::string brief = note(projects, "brief", "brief words\n");
  // Both folders are put into the cloud. Projects holds a note and Archive is empty, so the case
  // covers a folder with and without content.
  for (const std::string& id : {projects, archive}) {
    ASSERT_EQ(finish_buffer(mw_core_sync_directory_to_cloud(core(), text(id))).code, 0);
  }
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  start_b();
  start_up_sync(Device::B);
  ASSERT_TRUE(folder_on(Device::B, projects) && folder_on(Device::B, archive) && note_on(b(), brief));
  expect_done(finish_void(mw_core_disconnect_supabase(b())));

  // As with notes, the local deletion and the message to the cloud are separate calls.
  for (const std::string& id : {projects, archive}) {
    expect_done(finish_void(mw_core_delete_directory(core(), text(id))));
    ASSERT_EQ(finish_i8(mw_core_sync_directory_deletion_to_cloud(core(), text(id))).code, 0);
  }
  // The complete row is kept, so that the later comparisons notice a change to any of its fields,
  // not just to deleted_at.
  const cloud::Row deleted_row = cloud_row("directories", archive);
  ASSERT_FALSE(deleted_row["deleted_at"].is_null());
  expect_done(connect_through_entry(b(), session(3600)));

  // Archive pushed before any pull: refused by the cloud's tombstone.
  emulator_.journal().clear();
  // B has not pulled yet and still takes Archive for a living folder, so the push itself has to
  // notice the deletion.
  const Finished pushed = finish_buffer(mw_core_sync_directory_to_cloud(b(), text(archive)));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  // The call ends with code 0, but its result must not claim success.
  EXPECT_FALSE(std::holds_alternative<FfiSyncResult::Success>(pushed.value<FfiSyncResult>().value));
  EXPECT_EQ(cloud_row("directories", archive), deleted_row);
  for (const auto& request : emulator_.journal().requests()) {
    if (request.path != "/rest/v1/directories") continue;
    // Reading the row is allowed here, since that is how a push can learn of the deletion;
    // updating it is not.
    EXPECT_NE(request.method, "PATCH") << request.raw_query << " " << request.body;
  }

  emulator_.journal().clear();
  const ffi::FfiSyncAllResult pulled = sync_all(b(), &mw_core_pull_all_notes_from_cloud);
  EXPECT_TRUE(pulled.errors.empty()) << pulled.errors.front();
  EXPECT_FALSE(folder_on(Device::B, projects)) << "the folder deleted while B was closed is still in B's tree";
  EXPECT_FALSE(folder_on(Device::B, archive));
  // The note leaves with its folder.
  EXPECT_FALSE(note_on(b(), brief));
  (void)sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  for (const auto& request : emulator_.journal().requests()) {
    if (request.path != "/rest/v1/directories") continue;
    // Stricter than the check before: across the pull and the push of everything, this table may
    // only be read, which also rules out a POST that would insert the folder anew.
    EXPECT_EQ(request.method, "GET") << request.method << " " << request.raw_query << " " << request.body;
  }
  EXPECT_EQ(cloud_row("directories", archive), deleted_row);
}

// A tag link A removed while B was closed is removed on B; the link B made
// meanwhile stays and goes up.
TEST_F(FfiCloudLateDevice, ATagLinkRemovedWhileClosedIsRemovedAndOneMadeThereStays) {
  const std::string plan = note(a_root_, "plan", "plan words\n");
  const std::string brief = note(a_root_, "brief", "brief words\n");
  const Finished made = finish_buffer(
      mw_core_create_tag(core(), text("urgent"), value(std::optional<std::string>()),
                         value(std::optional<std::string>()), value(std::optional<std::string>())));
  ASSERT_EQ(made.code, 0) << made.error().display();
  const std::string tag = made.value<ffi::FfiTag>().id;
  // The link starts on A alone. The note, the tag and the link are then pushed in that order, so
  // the two rows a link names are in the cloud before it.
  expect_done(finish_void(mw_core_add_note_tag(core(), text(plan), text(tag))));
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  ASSERT_EQ(finish_buffer(mw_core_sync_tag_to_cloud(core(), text(tag))).code, 0);
  ASSERT_EQ(finish_buffer(mw_core_sync_note_tag_to_cloud(core(), text(plan), text(tag))).code, 0);

  // Labels first, then links, so that the tag is on B by the time a link to it arrives.
  const auto label_pulls = [&] {
    (void)sync_all(b(), &mw_core_pull_all_tags_from_cloud);
    (void)sync_all(b(), &mw_core_pull_all_note_tags_from_cloud);
  };
  // Tag ids of one note on B. A failed listing is reported and gives an empty list, so an expected
  // empty answer cannot hide an error.
  const auto tags_on_b = [&](const std::string& id) {
    std::vector<std::string> ids;
    const Finished listed = finish_buffer(mw_core_get_note_tags(b(), text(id)));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    if (listed.code == 0) {
      for (const auto& label : listed.value<std::vector<ffi::FfiTag>>()) ids.push_back(label.id);
    }
    return ids;
  };
  start_b();
  start_up_sync(Device::B);
  label_pulls();
  // B must have taken the link before it goes away; otherwise its absence later would prove
  // nothing.
  ASSERT_EQ(tags_on_b(plan), std::vector<std::string>{tag});
  expect_done(finish_void(mw_core_disconnect_supabase(b())));

  expect_done(finish_void(mw_core_remove_note_tag(core(), text(plan), text(tag))));
  ASSERT_EQ(finish_i8(mw_core_sync_note_tag_removal_to_cloud(core(), text(plan), text(tag))).code, 0);
  // Made on B without a connection, so the cloud has never held this link.
  expect_done(finish_void(mw_core_add_note_tag(b(), text(brief), text(tag))));

  expect_done(connect_through_entry(b(), session(3600)));
  // Neither link is in the cloud's listing now, and the pull has to tell them apart: the one on
  // plan was there when B last pulled and has been removed since, the one on brief was never there
  // and is B's own.
  label_pulls();
  EXPECT_TRUE(tags_on_b(plan).empty()) << "the link removed while B was closed is still on B";
  EXPECT_EQ(tags_on_b(brief), std::vector<std::string>{tag}) << "B's own new link went";
  // Again, nothing new: both stay as they are.
  label_pulls();
  EXPECT_TRUE(tags_on_b(plan).empty());
  EXPECT_EQ(tags_on_b(brief), std::vector<std::string>{tag});
}

// A link B took live, from the feed, or made itself and pushed, after its
// last pull: once A removes it, B's next pull removes it too.
TEST_F(FfiCloudLateDevice, ATagLinkTakenLiveOrPushedIsRemovedOnceRemovedElsewhere) {
  start_b();
  start_up_sync(Device::B);
  const auto label_pulls = [&] {
    (void)sync_all(b(), &mw_core_pull_all_tags_from_cloud);
    (void)sync_all(b(), &mw_core_pull_all_note_tags_from_cloud);
  };
  // Pulled while there are no links yet. Whatever B holds later came from the feed or from its own
  // push, so the record of a pull cannot be what gives the removal away.
  label_pulls();
  const Finished made = finish_buffer(
      mw_core_create_tag(core(), text("urgent"), value(std::optional<std::string>()),
                         value(std::optional<std::string>()), value(std::optional<std::string>())));
  ASSERT_EQ(made.code, 0) << made.error().display();
  const std::string tag = made.value<ffi::FfiTag>().id;
  ASSERT_EQ(finish_buffer(mw_core_sync_tag_to_cloud(core(), text(tag))).code, 0);
  (void)sync_all(b(), &mw_core_pull_all_tags_from_cloud);

  // "live": A's note and its link reach B by the feed; "pushed": B links
  // the note itself and pushes the link.
  const std::string live = note(a_root_, "live", "live words\n");
  expect_done(finish_void(mw_core_add_note_tag(core(), text(live), text(tag))));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), live).value));
  ASSERT_EQ(finish_buffer(mw_core_sync_note_tag_to_cloud(core(), text(live), text(tag))).code, 0);
  // The note's event comes before the link's, because the link names a note that B has to know
  // first.
  expect_done(finish_void(
      mw_core_process_realtime_event(b(), text("INSERT"), text("notes"), text(cloud_row("notes", live).dump()))));
  // The row the feed would deliver for the link, built by hand, with the user id borrowed from the
  // note's row.
  const nlohmann::json link_row = {
      {"note_id", live}, {"tag_id", tag}, {"user_id", cloud_row("notes", live)["user_id"]}};
  expect_done(finish_void(mw_core_process_note_tag_realtime_event(b(), text("INSERT"), text(link_row.dump()))));

  // For the second way, B gets only the note from the feed, then makes the link itself and sends
  // it up.
  const std::string pushed = note(a_root_, "pushed", "pushed words\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), pushed).value));
  expect_done(finish_void(
      mw_core_process_realtime_event(b(), text("INSERT"), text("notes"), text(cloud_row("notes", pushed).dump()))));
  expect_done(finish_void(mw_core_add_note_tag(b(), text(pushed), text(tag))));
  ASSERT_EQ(finish_buffer(mw_core_sync_note_tag_to_cloud(b(), text(pushed), text(tag))).code, 0);

  const auto tags_on_b = [&](const std::string& id) {
    std::vector<std::string> ids;
    const Finished listed = finish_buffer(mw_core_get_note_tags(b(), text(id)));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    if (listed.code == 0) {
      for (const auto& label : listed.value<std::vector<ffi::FfiTag>>()) ids.push_back(label.id);
    }
    return ids;
  };
  // Both links must be on B before A removes them.
  for (const std::string& id : {live, pushed}) ASSERT_EQ(tags_on_b(id), std::vector<std::string>{tag}) << id;

  // A made only the link on live. Its local removal call for pushed must be accepted all the same,
  // and the following call takes the link out of the cloud.
  for (const std::string& id : {live, pushed}) {
    expect_done(finish_void(mw_core_remove_note_tag(core(), text(id), text(tag))));
    ASSERT_EQ(finish_i8(mw_core_sync_note_tag_removal_to_cloud(core(), text(id), text(tag))).code, 0);
  }
  // One ordinary pull has to notice both removals; no feed event tells B about them.
  label_pulls();
  EXPECT_TRUE(tags_on_b(live).empty()) << "the link B took live stays after its removal elsewhere";
  EXPECT_TRUE(tags_on_b(pushed).empty()) << "the link B pushed stays after its removal elsewhere";
  // A second pull must not bring either link back.
  label_pulls();
  EXPECT_TRUE(tags_on_b(live).empty());
  EXPECT_TRUE(tags_on_b(pushed).empty());
}

}  // namespace
}  // namespace mw::test
