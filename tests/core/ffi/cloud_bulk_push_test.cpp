// The whole notebook pushed in one call, through the C entry, against the
// hosted-backend emulator: the order of the items, what each outcome counts,
// the lines of the failed ones, and a note list that changed meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/integrity.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiSyncAllResult;

// Drives the bulk push through the C entry and reads the outcome from the returned counts, the
// emulator's rows and its journal of requests. Tests that change the notebook during a run start
// it on a second thread and use a delayed response to hold it at a known point; they create the
// log capture before that thread starts.
class FfiCloudBulkPush : public CloudTreeTest {
 protected:
  void SetUp() override {
    CloudTreeTest::SetUp();
    // The bulk push refuses a device without an id, so each test starts with one registered; the
    // test of that refusal takes it away again. The base's set-up has to come first, since it
    // provides the notebook.
    on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::string(other_unknown_id)); });
  }

  Finished bulk_call() { return finish_buffer(mw_core_sync_all_notes_to_cloud(core())); }
  // For runs that must succeed. After a failed call it returns an empty result, since there is no
  // value to read; `bulk_call` leaves the outcome to the test.
  FfiSyncAllResult bulk() {
    const Finished pushed = bulk_call();
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncAllResult>() : FfiSyncAllResult{};
  }

  // The rows inserted, as "<table> <id>", in the order they were sent.
  std::vector<std::string> inserts() {
    std::vector<std::string> out;
    for (const auto& entry : emulator_.journal().requests()) {
      // A new row is a POST, while later writes to it are PATCH requests. Leaving those out gives
      // one entry per row made, in the order of the journal.
      if (entry.method != "POST") continue;
      for (const std::string_view table : {"directories", "notes"}) {
        if (entry.path == "/rest/v1/" + std::string(table)) {
          out.push_back(std::string(table) + " " + nlohmann::json::parse(entry.body)["id"].get<std::string>());
        }
      }
    }
    return out;
  }
  // Counts requests of every method to exactly this path. The tests with a delayed response poll
  // it to learn when the run has reached the request that waits.
  std::size_t cloud_requests_of(std::string_view path) {
    std::size_t n = 0;
    for (const auto& entry : emulator_.journal().requests()) n += entry.path == path ? 1 : 0;
    return n;
  }

  // `hold_key` takes a key of its own, and the test still needs the original for sealing, so a
  // second one is built from the same bytes.
  static encryption::EncryptionKey key_copy(const encryption::EncryptionKey& key) {
    return encryption::EncryptionKey(SecretBytes::copy_of(key.bytes()));
  }
};

TEST_F(FfiCloudBulkPush, WithoutACloudTheCallFailsBeforeTheNotebookIsAsked) {
  MwCallStatus status{};
  // The fixture's core has a notebook open. It is replaced by a fresh one on the same paths that
  // has opened none, so if the notebook were asked first, the failure would be a different one.
  // The new handle goes into `core_` because `TearDown` still uses it.
  mw_core_free(core_, &status);
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  LogCapture log;
  expect_failure(bulk_call(), FfiErrorKind::NetworkError, "Supabase not connected");
  EXPECT_TRUE(log.has("debug sync_all_notes_to_cloud: Supabase not connected"));
}

TEST_F(FfiCloudBulkPush, AnUnregisteredDeviceIsRefusedBeforeAnyPush) {
  (void)note_in(root_, "Plan", "body\n");
  on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::nullopt); });
  connect();
  // Drops what connecting sent, so that the count of 0 below is about the refused call. There is a
  // note waiting in the notebook, which an unchecked run would have pushed.
  emulator_.journal().clear();
  expect_failure(bulk_call(), FfiErrorKind::InvalidInput, "device not registered - call register_device first");
  EXPECT_EQ(cloud_requests_of("/rest/v1/notes"), 0U);
}

TEST_F(FfiCloudBulkPush, ANotebookWithOnlyItsRootCountsNothing) {
  connect();
  // The root folder is a directory as well, but it is not counted as one that was synced.
  EXPECT_EQ(bulk(), FfiSyncAllResult{});
}

TEST_F(FfiCloudBulkPush, DirectoriesGoFirstEachBeforeItsChildThenTheNotesInWalkOrder) {
  const std::string a = folder(root_, "A");
  const std::string b = folder(a, "B");
  // The notes are made from the deepest folder upwards, the reverse of the order expected below,
  // so that order of creation cannot pass for the walk's order.
  const std::string in_b = note_in(b, "in B", "b\n");
  const std::string in_a = note_in(a, "in A", "a\n");
  const std::string in_root = note_in(root_, "in root", "root\n");
  connect();
  // Leaves out requests sent while connecting, so that `inserts()` lists what this run made and
  // nothing else.
  emulator_.journal().clear();
  LogCapture log;

  const FfiSyncAllResult result = bulk();
  EXPECT_EQ(result, (FfiSyncAllResult{.synced = 3, .directories_synced = 2}));
  // A goes before B because B's row names A as its parent, and the folders go before the notes
  // because each note's row names its folder. The notes then follow the walk from the top: root,
  // A, B.
  EXPECT_EQ(inserts(), (std::vector<std::string>{"directories " + a, "directories " + b, "notes " + in_root,
                                                 "notes " + in_a, "notes " + in_b}));
  EXPECT_EQ(cloud_row("notes", in_b)["directory_id"], b);
  EXPECT_TRUE(log.has("info Starting bulk sync to cloud directories_count=2 notes_count=3"));
  EXPECT_TRUE(
      log.has("info Bulk sync to cloud completed synced=3 skipped=0 failed=0 conflicts_created=0 "
              "directories_synced=2 encrypted_skipped=0 snapshot_stale=false"));
}

TEST_F(FfiCloudBulkPush, AFolderThatFailsAddsItsLineAndCountsNowhere) {
  // Two folders side by side, pushed in this order: the first is held at the cloud while the
  // second is removed locally.
  const std::string a = folder(root_, "A");
  const std::string gone = folder(root_, "Gone");
  connect();
  // While the first folder's last request waits at the cloud, the second
  // leaves the notebook: the run listed it, its push cannot read it.
  emulator_.add_fault({.method = "PATCH",
                       .path = "/rest/v1/directories",
                       .nth = 2,
                       .kind = cloud::Fault::Kind::delay,
                       .delay = std::chrono::milliseconds(1500)});
  // Caught from before the run starts: the logger is not swapped while the
  // run's thread writes to it.
  LogCapture log;
  // The run needs its own thread: this one has to remove the folder while the delayed request
  // keeps the run waiting.
  auto run = std::async(std::launch::async, [this] { return bulk_call(); });
  while (cloud_requests_of("/rest/v1/directories") < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string local_error;
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.remove_directory({.directory_id = gone}));
    // Repeats the read that the run will fail on, to obtain the notebook's own message for the
    // expected line.
    auto read = notebook.fetch_directory({.directory_id = gone});
    ASSERT_FALSE(read);
    local_error = ffi::FfiError::from(read.error()).display();
  });
  const Finished finished = run.get();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  const auto result = finished.value<FfiSyncAllResult>();
  // The vanished folder appears in `errors` alone: `directories_synced` is 1 for "A", and `failed`
  // stays at 0.
  EXPECT_EQ(result, (FfiSyncAllResult{.directories_synced = 1, .errors = {"Directory 'Gone': " + local_error}}));
  EXPECT_EQ(log.lines_starting("warning Failed to sync directory directory_id=" + gone).size(), 1U);
  // The delayed folder must still have arrived, since the other's failure does not undo it.
  EXPECT_FALSE(cloud_row("directories", a).is_null());
}

TEST_F(FfiCloudBulkPush, SyncFlagAndVaultDecideWhichNotesGoUp) {
  const auto key = encryption::EncryptionKey::generate();
  const std::string plain = note_in(root_, "Plain", "plain\n");
  const std::string sealed = note_in(root_, "Sealed", "sealed\n");
  const std::string private_sealed = note_in(root_, "Private", "private\n", "  sync: false\n");
  // This file is really sealed, with the key that the second case holds, so that an open vault can
  // read it.
  write_file(notes_ / "Sealed.md", sealed_notes::seal_text(key, cloud_tree_note_file(sealed, "sealed\n")).value());
  // Marked sealed, its file still plain: the flag is read from the block.
  on_notebook([&](local::LocalBackend& notebook) {
    // The private note gets the flag too. It is then both sealed and kept from syncing, which
    // shows which of the two reasons is counted.
    for (const std::string& id : {sealed, private_sealed}) {
      ASSERT_TRUE(notebook.set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
    }
  });
  connect();
  const struct {
    const char* name;
    bool vault_open;
    FfiSyncAllResult expected;
    bool sealed_in_cloud;
  } cases[] = {
      // Sync off counts as skipped only, whatever the vault.
      {"locked vault", false, {.synced = 1, .skipped = 2, .encrypted_skipped_vault_locked = 1}, false},
      {"open vault", true, {.synced = 2, .skipped = 1}, true},
  };
  // The cases share one cloud, so the locked one must come first: once the open vault has pushed
  // the sealed note, its row stays. Locked, 1 note goes up and 2 are skipped, one of them for the
  // vault. Open, the plain note counts again beside the sealed one, giving 2, although its text
  // has not changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.vault_open) {
      core_->core->hold_key(key_copy(key));
    } else {
      core_->core->drop_key();
    }
    // A capture per case, so that lines of the first run are not counted in the second.
    LogCapture log;
    EXPECT_EQ(bulk(), c.expected);
    EXPECT_EQ(log.lines_starting("debug Skipping note with sync disabled note_id=" + private_sealed).size(), 1U);
    EXPECT_EQ(log.lines_starting("debug Skipping encrypted note: vault is locked note_id=" + sealed).size(),
              c.vault_open ? 0U : 1U);
    EXPECT_FALSE(cloud_row("notes", plain).is_null());
    EXPECT_EQ(!cloud_row("notes", sealed).is_null(), c.sealed_in_cloud);
    // The private note stays out of the cloud in both cases: an open vault does not override its
    // sync flag.
    EXPECT_TRUE(cloud_row("notes", private_sealed).is_null());
  }
}

TEST_F(FfiCloudBulkPush, AConflictCountsOnlyAsAConflict) {
  const std::string id = note_in(root_, "Plan", "base\n");
  connect();
  ASSERT_EQ(bulk(), (FfiSyncAllResult{.synced = 1}));
  auto other = signed_in_client();
  ASSERT_TRUE(other);
  // The first run left the note at version 2: the row is inserted at 1 and its content write
  // raises it. The other device builds on that version, so its write is accepted and this device
  // falls behind.
  auto written = other->update_note_content_versioned({.note_id = id,
                                                       .content = "theirs\n",
                                                       .expected_version = 2,
                                                       .content_hash = security::compute_content_hash("theirs\n")});
  ASSERT_TRUE(written) << written.error().display();
  // Now both sides have moved away from "base". With the file untouched there would be no local
  // change to conflict with.
  write_file(notes_ / "Plan.md", cloud_tree_note_file(id, "mine\n"));
  LogCapture log;
  // The note is in none of the other counts: not synced, skipped or failed.
  EXPECT_EQ(bulk(), (FfiSyncAllResult{.conflicts_created = 1}));
  EXPECT_EQ(log.lines_starting("debug Conflict created during bulk sync note_id=" + id + " note_name=Plan").size(), 1U);
}

TEST_F(FfiCloudBulkPush, ANoteMadeDuringTheRunIsLeftForTheNextAndMarksTheSnapshotStale) {
  const std::string first = note_in(root_, "First", "first\n");
  connect();
  // The first note's content write waits at the cloud; a note is made then.
  emulator_.add_fault({.method = "PATCH",
                       .path = "/rest/v1/notes",
                       .nth = 1,
                       .kind = cloud::Fault::Kind::delay,
                       .delay = std::chrono::milliseconds(1500)});
  LogCapture log;  // before the run, as above
  auto run = std::async(std::launch::async, [this] { return bulk_call(); });
  while (cloud_requests_of("/rest/v1/notes") < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Made while the first note's write is held, so after the run took its list and before it
  // compares that list with the notebook at the end.
  const std::string late = note_in(root_, "Late", "late\n");
  const Finished finished = run.get();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  // The run keeps to the list it started with: one note is synced and the late one is not looked
  // for in the cloud until another run. `snapshot_stale` is how the caller learns that another run
  // is needed.
  EXPECT_EQ(finished.value<FfiSyncAllResult>(), (FfiSyncAllResult{.synced = 1, .snapshot_stale = true}));
  EXPECT_TRUE(cloud_row("notes", late).is_null());
  EXPECT_TRUE(log.has("info Note list changed during sync - snapshot may be stale initial_count=1"));
  EXPECT_FALSE(cloud_row("notes", first).is_null());
}

TEST_F(FfiCloudBulkPush, ANoteTheWalkCannotReachIsNeitherPushedNorCountedButMarksTheSnapshotStale) {
  const std::string stray = folder(root_, "Stray");
  // The note sits in the folder that is about to be cut off, so it is still in the notebook but
  // can no longer be reached from the root.
  const std::string lost = note_without_file(stray, "Lost");
  const std::string kept = note_in(root_, "Kept", "kept\n");
  // A parent that is no directory: the folder hangs below nothing the root
  // reaches, as a database from elsewhere may hold.
  on_notebook([&](local::LocalBackend& notebook) {
    // Written to the table by a plain SQL statement, which sets the parent without going through
    // the notebook's own call for moving a folder.
    ASSERT_TRUE(notebook.db().storage().execute(
        local::sql::Statement{"UPDATE Directory SET parent_id = ? WHERE id = ?", {std::string(unknown_id), stray}}));
  });
  connect();
  // Nothing changes during this run. The flag comes from the difference between the two notes the
  // notebook holds and the one the walk found, so an unreachable note is not passed over in
  // silence.
  EXPECT_EQ(bulk(), (FfiSyncAllResult{.synced = 1, .snapshot_stale = true}));
  EXPECT_TRUE(cloud_row("notes", lost).is_null());
  EXPECT_TRUE(cloud_row("directories", stray).is_null());
  EXPECT_FALSE(cloud_row("notes", kept).is_null());
}

}  // namespace
}  // namespace mw::test
