// Changes of the cloud's notes table through the C entry, on a notebook in
// a temporary home: this device's own rows skipped, new notes made, an
// existing file given the cloud's body only where it holds nothing the
// cloud has not seen, the record's fields following the row, deletions
// keeping the file, and files of another note never touched.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/core/ffi/polling.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;

// Stands for another device, so that rows built with it get past the check for this device's own
// changes.
constexpr const char* rt_remote_device = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6d01";
// No test makes a folder with this id, so a row naming it has to fall back to the local root.
constexpr const char* rt_unknown_folder = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6d02";

// Rows go in through the C entry for realtime events with the table name "notes". That call hands
// back no note, so the tests judge the result by the notebook's record, the file on disk, the sync
// base and the log lines.
class FfiRealtimeNotes : public CloudWritesTest {
 protected:
  Finished apply(const std::string& event, const nlohmann::json& row) {
    return finish_void(mw_core_process_realtime_event(core(), text(event), text("notes"), text(row.dump())));
  }
  // For rows that must be accepted. A skipped row also finishes with code 0, so success here does
  // not show that anything changed; the checks after it do.
  void applied(const std::string& event, const nlohmann::json& row) {
    const Finished done = apply(event, row);
    ASSERT_EQ(done.code, 0) << done.error().display();
  }
  // A row of another device.
  static nlohmann::json row_of(const std::string& id, nlohmann::json more = nlohmann::json::object()) {
    // A device id given by the caller is kept, which lets the tests of this device's own rows pass
    // theirs in.
    more["id"] = id;
    if (!more.contains("last_device_id")) more["last_device_id"] = rt_remote_device;
    return more;
  }

  // Sets the point at which the note was last in step with the cloud. The content step compares
  // the file's body with this hash, and the row's version with this version.
  void base(const std::string& id, std::int64_t version, const std::string& body) {
    auto bases = core_->core->sync_bases();
    ASSERT_TRUE(bases);
    ASSERT_TRUE((*bases)->record(id, {.cloud_version = version, .body_hash = security::compute_content_hash(body)}));
  }
  // An empty result means no base is recorded; a failed lookup also gives an empty result, but
  // marks the test failed as well.
  std::optional<sync::SyncBase> base_of(const std::string& id) {
    auto bases = core_->core->sync_bases();
    EXPECT_TRUE(bases);
    auto found = (*bases)->base_of(id);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }
};

TEST_F(FfiRealtimeNotes, ThisDevicesOwnRowsChangeNothing) {
  const std::string id = note_in(root_, "Mine", "mine\n");
  const std::string fresh = security::generate_uuid_v7();
  // The same id is sent once in lower case and once in upper case, so the comparison with this
  // device's id has to ignore letter case.
  const std::string own = security::ascii_lower(other_unknown_id);
  std::string shouted(other_unknown_id);
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Between them the four rows would make a note, rename one and rewrite its text, delete it
  // softly and delete it outright. The device check therefore has to come before any handling of
  // the event's kind.
  for (const auto& [event, row] : {
           std::tuple{"INSERT", row_of(fresh, {{"last_device_id", own}, {"name", "New"}, {"content", "x"}})},
           std::tuple{"UPDATE", row_of(id, {{"last_device_id", shouted}, {"name", "Renamed"}, {"content", "x\n"}})},
           std::tuple{"UPDATE", row_of(id, {{"last_device_id", own}, {"deleted_at", "2024-01-01T00:00:00Z"}})},
           std::tuple{"DELETE", row_of(id, {{"last_device_id", own}})},
       }) {
    // A new capture for each row, so a line logged for an earlier row cannot satisfy the check.
    LogCapture log;
    applied(event, row);
    EXPECT_TRUE(log.has("debug Skipping note realtime event from same device note_id=" + row["id"].get<std::string>()))
        << event;
  }
  EXPECT_FALSE(has_note(fresh));
  EXPECT_EQ(local_note(id).name, "Mine");
  EXPECT_EQ(read_file(notes_ / "Mine.md"), cloud_tree_note_file(id, "mine\n"));
}

// Once registered in the cloud, this device pushes under the cloud's id for
// it; its own row coming back must not undo what was changed since.
TEST_F(FfiRealtimeNotes, APushedRowUnderTheCloudsDeviceIdUndoesNothingChangedSince) {
  // The device is first registered locally and then in the cloud, which gives it a second id. Both
  // steps must come before the push, so that the pushed row carries the cloud's id.
  const Finished local = finish_buffer(mw_core_register_device(core(), text("Desk"), text("linux")));
  ASSERT_EQ(local.code, 0) << local.error().display();
  connect();
  const Finished registered = finish_buffer(mw_core_sync_device_to_cloud(core()));
  ASSERT_EQ(registered.code, 0) << registered.error().display();
  const std::string cloud_device = registered.value<ffi::FfiDevice>().id;
  // If both ids were equal, the test would pass without showing that the cloud's id is recognised
  // too.
  ASSERT_NE(security::ascii_lower(cloud_device), security::ascii_lower(local.value<ffi::FfiDevice>().id));

  const std::string id = note_in(root_, "Draft", "draft\n");
  const std::string folder_id = folder(root_, "Reports");
  const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  // The row is captured before the local changes below, so it holds the old name, pin and folder,
  // as a late echo would.
  nlohmann::json row = cloud_row("notes", id);
  ASSERT_FALSE(row.is_null());
  ASSERT_EQ(row["last_device_id"], cloud_device);

  // Three fields are changed after the push. Applying the captured row would put each of them
  // back, so the checks at the end would notice an echo that was let through even in part.
  ASSERT_EQ(finish_void(mw_core_rename_note(core(), text(id), text("Final report"))).code, 0);
  ASSERT_EQ(finish_i8(mw_core_toggle_note_pin(core(), text(id))).code, 0);
  ASSERT_EQ(finish_void(mw_core_move_note(core(), text(id), text(folder_id))).code, 0);
  LogCapture log;
  applied("UPDATE", row);
  EXPECT_TRUE(log.has("debug Skipping note realtime event from same device note_id=" + id));
  const Note now = local_note(id);
  EXPECT_EQ(now.name, "Final report");
  EXPECT_TRUE(now.is_pinned);
  EXPECT_EQ(now.directory_id, folder_id);
}

// A note's older change held up on the notebook part-way: the newer one
// waits for it, so the older name and folder never land last.
TEST_F(FfiRealtimeNotes, TwoChangesOfOneNoteApplyInTheOrderTheyCame) {
  const std::string id = note_in(root_, "Draft", "draft\n");
  const std::string drafts = folder(root_, "Drafts");
  const std::string finals = folder(root_, "Final");
  // The promise holds the notebook until the test lets go. While the gate's call waits on it, the
  // older change cannot finish its notebook work, which gives the newer one the chance to overtake
  // if nothing keeps them in order.
  std::promise<void> opened;
  // share() turns the future into a copyable one, so the closure that captures it can be copied as
  // well.
  auto gate = core_->core->notebook_call([open = opened.get_future().share()](local::LocalBackend&) {
    open.wait();
    return ffi::CallOutcome{};
  });
  // Polling takes a callback, but nothing needs waking here: run_to_end collects the results
  // later.
  const auto unheard = [](std::uint64_t, std::int8_t) {};
  gate->poll(unheard, 0);
  auto change = [&](const nlohmann::json& row) {
    // Goes to the function behind the C entry instead of through apply, which returns only once
    // its call has finished. Here two changes must be pending at the same time.
    auto future = ffi::bodies::process_realtime_event(core_->core, "UPDATE", "notes", row.dump());
    future->poll(unheard, 0);
    return future;
  };
  auto older = change(row_of(id, {{"name", "Old"}, {"directory_id", drafts}, {"content", "draft\n"}}));
  auto newer = change(row_of(id, {{"name", "New"}, {"directory_id", finals}}));
  // Checked while the gate is still closed. Once it opens, the queue may empty at any moment and
  // the count would prove nothing.
  EXPECT_GE(core_->core->note_changes_lane()->waiting(), 1U) << "the newer change has not started";
  // Must come before the first run_to_end: the gate's call waits for this value, so driving it to
  // its end earlier would hang the test.
  opened.set_value();
  EXPECT_EQ(run_to_end(*gate).code, ffi::CallCode::success);
  EXPECT_EQ(run_to_end(*older).code, ffi::CallCode::success);
  EXPECT_EQ(run_to_end(*newer).code, ffi::CallCode::success);
  // Both changes set name and folder, so "Old" or the Drafts folder here would mean that the older
  // change landed last.
  const Note now = local_note(id);
  EXPECT_EQ(now.name, "New");
  EXPECT_EQ(now.directory_id, finals);
}

TEST_F(FfiRealtimeNotes, AnInsertMakesTheNoteWithItsDefaultsUnderTheLocalRoot) {
  const std::string bare = security::generate_uuid_v7();
  const std::string stray = security::generate_uuid_v7();
  const std::string gone = security::generate_uuid_v7();
  LogCapture log;
  // Only the id and the device are given, so name, version, folder and body all come from
  // defaults: "Untitled", 1, the local root and an empty text.
  applied("INSERT", row_of(bare));
  applied("INSERT", row_of(stray, {{"name", "Stray"}, {"directory_id", rt_unknown_folder}, {"content", "stray\n"},
                                   {"version_number", 4}}));
  // Soft deletion marks only an UPDATE.
  applied("INSERT", row_of(gone, {{"name", "Marked"}, {"deleted_at", "2024-01-01T00:00:00Z"}}));

  const Note untitled = local_note(bare);
  EXPECT_EQ(untitled.name, "Untitled");
  EXPECT_EQ(untitled.version_number, 1);
  EXPECT_EQ(untitled.directory_id, root_);
  ASSERT_TRUE(mapped(bare));
  const std::string untitled_text = read_file(*mapped(bare));
  EXPECT_NE(untitled_text.find(bare), std::string::npos);
  // Ending on the line that closes the metadata block shows that the body is empty, while the
  // block itself carries the note's id.
  EXPECT_TRUE(untitled_text.ends_with("---\n")) << untitled_text;

  const Note filed = local_note(stray);
  EXPECT_EQ(filed.version_number, 4);
  EXPECT_EQ(filed.directory_id, root_);
  EXPECT_TRUE(read_file(*mapped(stray)).ends_with("stray\n"));
  // The unknown folder is reported twice, once for the insert and once for the move, and both fall
  // back to the local root. A missing directory_id gets there too, with a line of its own.
  EXPECT_TRUE(log.has(std::string("debug INSERT event directory_id not found locally, using local root directory_id=") +
                      rt_unknown_folder));
  EXPECT_TRUE(log.has("debug Realtime note move to a directory not found locally, using local root note_id=" + stray +
                      " directory_id=" + rt_unknown_folder));
  EXPECT_TRUE(log.has("debug INSERT event missing directory_id, using local root"));
  EXPECT_TRUE(log.has("info Successfully materialized new cloud note note_id=" + stray));
  EXPECT_TRUE(has_note(gone));
}

TEST_F(FfiRealtimeNotes, AnInsertInTheCloudRootLandsInTheLocalRootAndOneNotSyncedIsNotMade) {
  const std::string folder_id = folder(root_, "Here");
  connect();
  std::string cloud_root;
  // The cloud's root is a row of its own, told by a parent_id of "root". Its id is what another
  // device's row names for a note at the top level, and it has to be translated to root_ here.
  for (auto& row : emulator_.rows("directories")) {
    if (row["parent_id"] == "root") cloud_root = row["id"].get<std::string>();
  }
  ASSERT_FALSE(cloud_root.empty());
  const std::string top = security::generate_uuid_v7();
  const std::string filed = security::generate_uuid_v7();
  const std::string local_only = security::generate_uuid_v7();
  applied("INSERT", row_of(top, {{"name", "Top"}, {"directory_id", cloud_root}}));
  // A folder known on this device is kept as the row gives it; without this case, an insert that
  // put each note in the root would pass.
  applied("INSERT", row_of(filed, {{"name", "Filed"}, {"directory_id", folder_id}}));
  LogCapture log;
  // The sync flag in the row itself is enough to refuse the insert: no note with this id exists
  // here that could have been marked local-only.
  applied("INSERT", row_of(local_only, {{"name", "Local"}, {"sync", false}}));
  EXPECT_EQ(local_note(top).directory_id, root_);
  EXPECT_EQ(local_note(filed).directory_id, folder_id);
  EXPECT_FALSE(has_note(local_only));
  EXPECT_TRUE(log.has("debug Skipping realtime INSERT for local-only note (sync: false) note_id=" + local_only));
}

// The content step, by what the file holds against its sync base.
TEST_F(FfiRealtimeNotes, AnUpdateTakesTheCloudBodyOnlyWhereTheFileHoldsNothingNew) {
  // One row per combination of base and file body. The incoming body is "theirs\n" in each, so the
  // outcome depends on these two fields alone.
  struct Case {
    const char* name;
    std::optional<std::string> base;  // the body the note was last in step with
    const char* body;                 // the file's body now
    bool written;
  };
  // Untouched: the file's hash equals the base's, so the text is replaced. Edited: "mine\n"
  // differs from "base\n", so it stays. Without a base, a file that already equals the incoming
  // "theirs\n" counts as in step, while one that differs may hold unsent work and is kept.
  for (const Case& c : {Case{"Untouched", "base\n", "base\n", true}, Case{"Edited", "base\n", "mine\n", false},
                        Case{"NoBaseSame", std::nullopt, "theirs\n", true},
                        Case{"NoBaseOther", std::nullopt, "mine\n", false}}) {
    SCOPED_TRACE(c.name);
    const std::string id = note_in(root_, c.name, c.body, "title: Kept\n");
    if (c.base) base(id, 2, *c.base);
    LogCapture log;
    applied("UPDATE", row_of(id, {{"name", std::string(c.name) + " renamed"}, {"content", "theirs\n"},
                                  {"version_number", 5}}));
    // Built from the old name: the record is renamed by the row, the file is not.
    const fs::path file = notes_ / (std::string(c.name) + ".md");
    const Note local = local_note(id);
    EXPECT_EQ(local.name, std::string(c.name) + " renamed") << "the metadata follows either way";
    const bool warned =
        log.has("warning Skipping realtime UPDATE content write: local file has unsaved edits that differ from "
                "incoming cloud content note_id=" +
                id);
    if (c.written) {
      // The extra line in the metadata block must survive, since only the body below it is
      // exchanged.
      EXPECT_EQ(read_file(file), cloud_tree_note_file(id, "theirs\n", "title: Kept\n"));
      EXPECT_EQ(local.version_number, 5);
      // The base moves along with the text, to version 5 and the hash of "theirs\n". Left at the
      // old values, it would make the freshly written file look edited to the next update.
      EXPECT_EQ(base_of(id),
                (sync::SyncBase{.cloud_version = 5, .body_hash = security::compute_content_hash("theirs\n")}));
      EXPECT_FALSE(warned);
    } else {
      EXPECT_EQ(read_file(file), cloud_tree_note_file(id, c.body, "title: Kept\n"));
      // The version belongs to the text and not to the row: with the text refused it stays at 1,
      // even though the name from the same row was taken.
      EXPECT_EQ(local.version_number, 1);
      EXPECT_TRUE(warned);
    }
    EXPECT_TRUE(log.has("info Applied realtime note update note_id=" + id +
                        " event_type=UPDATE vault_locked_skip_version=false"));
  }
}

TEST_F(FfiRealtimeNotes, AChangeOlderThanTheSyncBaseLeavesFileAndVersionAlone) {
  const std::string id = note_in(root_, "Ahead", "pushed\n");
  base(id, 5, "pushed\n");
  // The note's own version is raised to match the base, as after a push from here, so a fall back
  // to 1 would be visible.
  on_notebook([&](local::LocalBackend& notebook) { ASSERT_TRUE(local::set_note_version_number(notebook, id, 5)); });
  LogCapture log;
  for (const char* event : {"INSERT", "UPDATE"}) {
    // Version 1 is below the base's 5, so the content is dropped before the file is compared. The
    // file does equal its base, so without the version check it would pass as unedited and be
    // emptied by this row.
    applied(event, row_of(id, {{"content", ""}, {"version_number", 1}}));
  }
  EXPECT_EQ(read_file(notes_ / "Ahead.md"), cloud_tree_note_file(id, "pushed\n"));
  EXPECT_EQ(local_note(id).version_number, 5);
  // One line for each event: an insert of a note already held goes through the same version check
  // as an update.
  EXPECT_EQ(log.count("debug Skipping realtime content older than the note's sync base note_id=" + id +
                      " version=1 base_version=5"),
            2U);
}

TEST_F(FfiRealtimeNotes, ASealedUpdateWithTheVaultLockedAppliesOnlyTheRecordsFields) {
  const std::string id = note_in(root_, "Sealed", "base\n");
  base(id, 1, "base\n");
  // The core is not given this key yet, so it cannot open the row's content, although the file
  // itself is unedited and could take the text.
  const auto key = encryption::EncryptionKey::generate();
  const std::string sealed = encryption::encrypt_to_text(key, "opened\n").value();
  LogCapture log;
  applied("UPDATE", row_of(id, {{"name", "Sealed renamed"}, {"content", sealed}, {"is_encrypted", true},
                                {"is_pinned", true}, {"version_number", 6}}));
  EXPECT_EQ(read_file(notes_ / "Sealed.md"), cloud_tree_note_file(id, "base\n"));
  const Note local = local_note(id);
  EXPECT_EQ(local.name, "Sealed renamed");
  EXPECT_TRUE(local.is_pinned);
  // Name and pin come from the row, but the version stays at 1 instead of 6, because the text of
  // version 6 has not reached the file.
  EXPECT_EQ(local.version_number, 1);
  EXPECT_TRUE(log.has("info Applied realtime note update note_id=" + id +
                      " event_type=UPDATE vault_locked_skip_version=true"));

  // Open, the same row's text reaches the file.
  core_->core->hold_key(encryption::EncryptionKey(SecretBytes::copy_of(key.bytes())));
  // The earlier pass left the file equal to its base, so it still counts as unedited and the
  // opened text can be written now.
  applied("UPDATE", row_of(id, {{"content", sealed}, {"is_encrypted", true}, {"version_number", 6}}));
  EXPECT_EQ(read_file(notes_ / "Sealed.md"), cloud_tree_note_file(id, "opened\n"));
  EXPECT_EQ(local_note(id).version_number, 6);
  // The file holds the clear text, so the record says so: the row's sealing
  // is the cloud's copy's.
  EXPECT_FALSE(local_note(id).is_encrypted);
}

// A device without a vault whose file is older than the sealing: the note
// is locked, and what was saved here stays in its file for the key.
TEST_F(FfiRealtimeNotes, ASealedUpdateOfANoteWithAFileAndNoVaultHereLocksItAndKeepsTheFile) {
  const std::string id = note_in(root_, "Held", "mine\n");
  // The base differs from the file's "mine\n", so the file counts as edited here and must outlast
  // the sealing.
  base(id, 1, "base\n");
  const std::string before = read_file(notes_ / "Held.md");
  const auto key = encryption::EncryptionKey::generate();
  const std::string sealed = encryption::encrypt_to_text(key, "theirs\n").value();
  applied("UPDATE", row_of(id, {{"content", sealed}, {"is_encrypted", true}, {"version_number", 3}}));
  EXPECT_EQ(read_file(notes_ / "Held.md"), before);
  // The file still holds readable text, but asking for the note's content has to fail with
  // VaultLocked: the lock follows the record, not what lies on disk.
  const Finished locked = finish_buffer(mw_core_get_note_content(core(), text(id)));
  ASSERT_NE(locked.code, 0) << "the stale text stays open as the note: " << locked.bytes;
  EXPECT_EQ(locked.error().kind, FfiErrorKind::VaultLocked);

  // With the key, the row's text opens here: the note is open again, and
  // the text saved here is kept for its push to meet the cloud's.
  core_->core->hold_key(encryption::EncryptionKey(SecretBytes::copy_of(key.bytes())));
  // The same row again, now with the key held. Opening it lifts the lock, but the file still
  // differs from its base, so "mine" stays and "theirs" is not written.
  applied("UPDATE", row_of(id, {{"content", sealed}, {"is_encrypted", true}, {"version_number", 3}}));
  const Finished opened = finish_buffer(mw_core_get_note_content(core(), text(id)));
  ASSERT_EQ(opened.code, 0) << opened.error().display();
  EXPECT_NE(opened.bytes.find("mine"), std::string::npos) << opened.bytes;
}

TEST_F(FfiRealtimeNotes, ANoteSealedHereKeepsItsSealedFile) {
  const std::string id = note_in(root_, "Kept sealed", "base\n");
  base(id, 1, "base\n");
  // Only the record is marked; the file keeps the text it was made with. Since that text equals
  // the base, this mark is the one thing that can stop the write.
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
  });
  const std::string before = read_file(notes_ / "Kept sealed.md");
  LogCapture log;
  applied("UPDATE", row_of(id, {{"content", "theirs\n"}, {"version_number", 4}}));
  EXPECT_EQ(read_file(notes_ / "Kept sealed.md"), before) << "no clear text in a note marked sealed";
  EXPECT_TRUE(local_note(id).is_encrypted);
  EXPECT_TRUE(log.has("warning Skipping realtime content write for a note sealed on this device note_id=" + id));
}

TEST_F(FfiRealtimeNotes, AnInsertOfANoteAlreadyHereGoesThroughTheSameContentStep) {
  // Two notes with the same base, one still equal to it and one changed since, so a single insert
  // row shows both ways through the content step.
  const std::string untouched = note_in(root_, "Untouched", "base\n");
  const std::string edited = note_in(root_, "Edited", "mine\n");
  base(untouched, 1, "base\n");
  base(edited, 1, "base\n");
  LogCapture log;
  for (const std::string& id : {untouched, edited}) {
    applied("INSERT", row_of(id, {{"content", "theirs\n"}, {"version_number", 4}}));
    EXPECT_TRUE(log.has("debug Note already exists locally, updating content note_id=" + id));
  }
  EXPECT_EQ(read_file(notes_ / "Untouched.md"), cloud_tree_note_file(untouched, "theirs\n"));
  EXPECT_EQ(local_note(untouched).version_number, 4);
  // An insert echoed late must not overwrite what was written here since.
  EXPECT_EQ(read_file(notes_ / "Edited.md"), cloud_tree_note_file(edited, "mine\n"));
  EXPECT_EQ(local_note(edited).version_number, 1);
}

// Listed, so the user sees it is there and locked; no file, and no text.
TEST_F(FfiRealtimeNotes, ASealedInsertWithTheVaultLockedIsListedLockedWithoutAFile) {
  const std::string id = security::generate_uuid_v7();
  const auto key = encryption::EncryptionKey::generate();
  LogCapture log;
  // The key is made for this test and not handed to the core, so the content cannot be opened and
  // no file may be made from it.
  applied("INSERT", row_of(id, {{"name", "Sealed"}, {"content", encryption::encrypt_to_text(key, "x").value()},
                                {"is_encrypted", true}}));
  ASSERT_TRUE(has_note(id));
  EXPECT_TRUE(local_note(id).is_encrypted);
  EXPECT_EQ(local_note(id).name, "Sealed");
  EXPECT_FALSE(fs::exists(notes_ / "Sealed.md"));
  const Finished read = finish_buffer(mw_core_get_note_content(core(), text(id)));
  ASSERT_NE(read.code, 0) << read.bytes;
  EXPECT_EQ(read.error().kind, ffi::FfiErrorKind::VaultLocked);
  EXPECT_TRUE(log.has("info Realtime INSERT of a sealed note without its key: listed locked note_id=" + id));
  // Without a file of its own it still follows the cloud: a later rename
  // is the desktop's to take.
  const Finished synced = finish_i8(mw_core_get_note_sync(core(), text(id)));
  ASSERT_EQ(synced.code, 0) << synced.error().display();
  // The note counts as synced despite having no file; were it taken for local-only, the update
  // that follows would be skipped.
  EXPECT_EQ(synced.number, 1);
  // Still sealed and still without a key: the new name is taken by the record, and no file appears
  // under the new name either.
  applied("UPDATE", row_of(id, {{"name", "Sealed, renamed"}, {"content", encryption::encrypt_to_text(key, "y").value()},
                                {"is_encrypted", true}}));
  EXPECT_EQ(local_note(id).name, "Sealed, renamed");
  EXPECT_FALSE(fs::exists(notes_ / "Sealed, renamed.md"));
}

TEST_F(FfiRealtimeNotes, OnlyAPresentNullAliasClearsIt) {
  // Named "alias": a search of the row's text would find the word.
  const std::string id = note_in(root_, "alias", "x\n");
  // An alias is set first, so that a row which clears it by mistake can be told from one that
  // leaves it alone.
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.update_note_alias({.note_id = id, .alias = std::string("kept")}));
  });
  // The key is absent here, which means no change, while the null sent last means clear. Reading
  // both as an empty value would lose the alias on each update that does not mention it.
  applied("UPDATE", row_of(id, {{"name", "alias"}}));
  EXPECT_EQ(local_note(id).alias, std::optional<std::string>("kept"));
  applied("UPDATE", row_of(id, {{"alias", "given"}}));
  EXPECT_EQ(local_note(id).alias, std::optional<std::string>("given"));
  applied("UPDATE", row_of(id, {{"alias", nullptr}}));
  EXPECT_EQ(local_note(id).alias, std::nullopt);
}

TEST_F(FfiRealtimeNotes, ADeleteForgetsTheNoteAndKeepsItsFileWithoutTheMetadata) {
  const std::string deleted = note_in(root_, "Deleted", "kept text\n");
  const std::string soft = note_in(root_, "Soft", "soft text\n");
  LogCapture log;
  applied("DELETE", row_of(deleted));
  // An update whose deleted_at is set is handled as a deletion, so its other fields no longer
  // matter and the new name is dropped.
  applied("UPDATE", row_of(soft, {{"deleted_at", "2024-01-01T00:00:00Z"}, {"name", "ignored"}}));
  // Both kinds of deletion must end alike: the record and the path mapping are gone, the id is
  // taken out of the file, and the body is left in place.
  for (const auto& [id, file, body] : {std::tuple{deleted, "Deleted.md", "kept text\n"},
                                      std::tuple{soft, "Soft.md", "soft text\n"}}) {
    EXPECT_FALSE(has_note(id)) << file;
    EXPECT_FALSE(mapped(id)) << file;
    const std::string left = read_file(notes_ / file);
    EXPECT_EQ(left.find(id), std::string::npos) << left;
    EXPECT_TRUE(left.ends_with(body)) << left;
    EXPECT_TRUE(log.has("info Processed DELETE event - local DB cleaned, metadata stripped from file note_id=" + id +
                        " local_path=" + (notes_ / file).string()));
  }
  EXPECT_TRUE(log.has("info Detected soft-delete via deleted_at on UPDATE, treating as DELETE note_id=" + soft));
}

TEST_F(FfiRealtimeNotes, ADeleteWithoutADeviceIdLeavesTheFileAsItIs) {
  const std::string id = note_in(root_, "Kept", "kept\n");
  // Paths are stored per device, so without a current device id the note's file cannot be found.
  // The record is still deleted, but the file keeps its metadata block and the log names the path
  // as "none".
  on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::nullopt); });
  LogCapture log;
  applied("DELETE", row_of(id));
  EXPECT_FALSE(has_note(id));
  EXPECT_EQ(read_file(notes_ / "Kept.md"), cloud_tree_note_file(id, "kept\n"));
  EXPECT_TRUE(log.has("info Processed DELETE event - local DB cleaned, metadata stripped from file note_id=" + id +
                      " local_path=none"));
}

TEST_F(FfiRealtimeNotes, AMappedFileOfAnotherNoteIsNeverWritten) {
  const std::string id = note_in(root_, "Mine", "base\n");
  const std::string neighbour = note_in(root_, "Neighbour", "neighbour\n");
  base(id, 1, "base\n");
  const fs::path theirs = notes_ / "Neighbour.md";
  // Points this note's path at the neighbour's file. The mapping alone must not be enough to write
  // there: the id carried in the file has to match as well.
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.set_note_path(
        {.device_id = std::string(other_unknown_id), .note_id = id, .local_path = theirs.string()}));
  });
  const std::string refusal =
      "warning Refusing to change " + theirs.string() + " for note " + id + ": the file does not carry that note id";
  LogCapture log;
  // By its base this note could take the new text, so it is the id check that stops the write. The
  // version stays at 1 because no text was stored.
  applied("UPDATE", row_of(id, {{"content", "theirs\n"}, {"version_number", 3}}));
  EXPECT_EQ(read_file(theirs), cloud_tree_note_file(neighbour, "neighbour\n"));
  EXPECT_EQ(local_note(id).version_number, 1);
  // A deletion would strip the metadata from the mapped file, which here would cut the neighbour's
  // file off from its own note.
  applied("DELETE", row_of(id));
  EXPECT_EQ(read_file(theirs), cloud_tree_note_file(neighbour, "neighbour\n"));
  // Once for the update and once for the deletion, so both paths go through the same id check.
  EXPECT_EQ(log.count(refusal), 2U);
}

}  // namespace
}  // namespace mw::test
