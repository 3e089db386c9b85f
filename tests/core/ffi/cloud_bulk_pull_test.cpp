// The cloud notebook pulled in one call, through the C entry, against the
// hosted-backend emulator: the frame's refusals, the folders made or put
// back under the local root, and which lagging notes take the cloud's text.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <tuple>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiSyncAllResult;

constexpr const char* pull_cloud_folder_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6a01";
// One test adds just the first folder and files a note under this second id, so there it stands
// for a folder the cloud does not list.
constexpr const char* pull_cloud_child_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6a02";

// Drives the pull through the C entry while a second signed-in client plays another device. A test
// builds its local notes first or pushes them through `push`, changes the cloud through `other()`,
// then pulls and compares three places: the file under `notes_`, the notebook's record with its
// version, and the stored sync base. The emulator's journal tells whether a note's text was
// requested at all.
class FfiCloudBulkPull : public CloudWritesTest {
 protected:
  // Hands back the raw outcome, for tests that expect a refusal and for the one that runs the call
  // on a second thread. `pull()` is for calls that must succeed: it records a failure if the code
  // is not 0 and then returns an empty result, so that no value is read out of a failed call.
  Finished pull_call() { return finish_buffer(mw_core_pull_all_notes_from_cloud(core())); }
  FfiSyncAllResult pull() {
    const Finished pulled = pull_call();
    EXPECT_EQ(pulled.code, 0) << pulled.error().display();
    return pulled.code == 0 ? pulled.value<FfiSyncAllResult>() : FfiSyncAllResult{};
  }

  // Hides the fixture's `connect` in order to remember that it ran. `push` connects on demand, and
  // without the flag a test that connected by itself would be connected a second time by its first
  // `lagging_note`.
  void connect() {
    CloudTreeTest::connect();
    connected_ = true;
  }
  // Sends one note through the single-note entry, which leaves both a cloud row and a sync base
  // behind. The assertion ends this helper, not the test that called it, so a failed push shows up
  // as a recorded failure followed by the test's own checks.
  void push(const std::string& id) {
    if (!connected_) connect();
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  }

  // Another device of the user, writing to the cloud directly.
  supabase::SupabaseClient& other() {
    // Signed in at the first use and kept for the rest of the test, so that several cloud edits
    // share one session. It is a client apart from the one in the core's slot, and disconnecting
    // the core does not touch it.
    if (!other_) other_ = signed_in_client();
    return *other_;
  }
  // The cloud's text of the note replaced by another device's `content`.
  void edit_in_cloud(const std::string& id, const std::string& content) { edit_cloud_text(other(), id, content); }

  // Finds the root by its marker, a `parent_id` of "root", in the emulator's own table. The
  // cloud's root has another id than the local `root_`, which is why folders and notes filed under
  // it need translating when they are pulled. Without such a row the result is empty.
  std::string cloud_root() {
    for (auto& row : emulator_.rows("directories")) {
      if (row["parent_id"] == "root") return row["id"].get<std::string>();
    }
    return {};
  }
  // The owner of the root row. A row seeded straight into the table has no client to fill in its
  // user, so the test has to supply the id itself.
  std::string cloud_user() {
    for (auto& row : emulator_.rows("directories")) {
      if (row["parent_id"] == "root") return row["user_id"].get<std::string>();
    }
    return {};
  }

  // Two layers are unwrapped here: a failed read is a test failure, while an empty optional is a
  // valid answer and means that no base is recorded for the note.
  std::optional<sync::SyncBase> base_of(const std::string& id) {
    auto bases = core_->core->sync_bases();
    EXPECT_TRUE(bases);
    auto base = (*bases)->base_of(id);
    EXPECT_TRUE(base);
    return *base;
  }

  // A note pushed once and then left behind by another device's edit: the
  // local record one version below the cloud's.
  std::string lagging_note(std::string_view name, std::string_view body, const std::string& cloud_body,
                           std::string_view more_yaml = "") {
    // The order matters: the push records `body` as the base, and the edit afterwards moves the
    // cloud past it. The file still holds `body` on return, so the note counts as unedited until a
    // test rewrites the file.
    const std::string id = note_in(root_, name, body, more_yaml);
    push(id);
    edit_in_cloud(id, cloud_body);
    return id;
  }

  // As a member of the derived class it is destroyed before the base's `emulator_`, which waits
  // for open connections when it stops.
  std::unique_ptr<supabase::SupabaseClient> other_;
  bool connected_ = false;
};

// Nothing connects in this test, so the core's cloud slot is empty when the call looks at it.
TEST_F(FfiCloudBulkPull, WithoutACloudTheCallFails) {
  LogCapture log;
  expect_failure(pull_call(), FfiErrorKind::NetworkError, "Supabase not connected");
  EXPECT_TRUE(log.has("debug pull_all_notes_from_cloud: Supabase not connected"));
}

TEST_F(FfiCloudBulkPull, AnUnregisteredDeviceIsRefusedBeforeAnyRequest) {
  on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::nullopt); });
  connect();
  // Connecting sends requests of its own. With the journal emptied here, the check at the end
  // speaks for the pull alone: the device is checked before the listing is requested.
  emulator_.journal().clear();
  expect_failure(pull_call(), FfiErrorKind::InvalidInput, "device not registered - call register_device first");
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

TEST_F(FfiCloudBulkPull, AnEmptyCloudCountsNothing) {
  connect();
  LogCapture log;
  // The cloud's root row, which other tests use as a parent, is not among the folders counted:
  // with nothing below it the log gives `directories_count=0`.
  EXPECT_EQ(pull(), FfiSyncAllResult{});
  EXPECT_TRUE(log.has("info Starting pull from cloud directories_count=0 notes_count=0"));
  EXPECT_TRUE(log.has("info Pull from cloud completed synced=0 skipped=0 failed=0 directories_synced=0"));
}

TEST_F(FfiCloudBulkPull, CloudFoldersLandUnderTheLocalRootAndMisplacedOnesAreMovedThere) {
  connect();
  // These two exist in the cloud only. The first hangs from the cloud's root and must end up under
  // `root_`; the second hangs from the first and must keep that parent, so just the topmost level
  // is translated.
  ASSERT_TRUE(other().add_directory_with_id(
      {.directory_id = pull_cloud_folder_id, .parent_id = cloud_root(), .name = "Cloud"}));
  ASSERT_TRUE(other().add_directory_with_id(
      {.directory_id = pull_cloud_child_id, .parent_id = pull_cloud_folder_id, .name = "Child"}));
  // Pushed earlier and filed under the cloud's root by an older pull.
  const std::string misplaced = folder(root_, "Misplaced");
  const std::string in_place = folder(root_, "In place");
  // The same ids as the two local folders: the pull matches folders by id, and these must be
  // recognised, not made a second time.
  ASSERT_TRUE(other().add_directory_with_id({.directory_id = misplaced, .parent_id = cloud_root(), .name = "Misplaced"}));
  ASSERT_TRUE(other().add_directory_with_id({.directory_id = in_place, .parent_id = cloud_root(), .name = "In place"}));
  const std::string cloud_top = cloud_root();
  on_notebook([&](local::LocalBackend& notebook) {
    // Sets the wrong parent by hand. The local record now names the cloud root's id as its parent,
    // an id that is not the local root.
    ASSERT_TRUE(notebook.move_directory({.directory_id = misplaced, .parent_id = cloud_top}));
  });
  LogCapture log;

  // Three of the four folders count: "Cloud" and "Child" are made and "Misplaced" is moved. "In
  // place" already has the right parent and adds to no count, not even `skipped`. The second pull
  // at the end therefore returns an empty result.
  EXPECT_EQ(pull(), (FfiSyncAllResult{.directories_synced = 3}));
  on_notebook([&](local::LocalBackend& notebook) {
    for (const auto& [id, parent, name] : {std::tuple{std::string(pull_cloud_folder_id), root_, "Cloud"},
                                          std::tuple{std::string(pull_cloud_child_id), std::string(pull_cloud_folder_id),
                                                     "Child"},
                                          std::tuple{misplaced, root_, "Misplaced"},
                                          std::tuple{in_place, root_, "In place"}}) {
      auto local = notebook.fetch_directory({.directory_id = id});
      ASSERT_TRUE(local) << name;
      EXPECT_EQ(local->parent_id, parent) << name;
      EXPECT_EQ(local->name, name);
    }
  });
  EXPECT_TRUE(log.has("info Repairing directory parent_id directory_id=" + misplaced + " old_parent=" + cloud_top +
                      " new_parent=" + root_));
  // A second pull finds everything in place.
  EXPECT_EQ(pull(), FfiSyncAllResult{});
}

TEST_F(FfiCloudBulkPull, AFolderThatCannotBeMadeHereAddsItsLineAndThePassGoesOn) {
  connect();
  // A name the cloud took and the notebook's rule refuses.
  emulator_.seed("directories", nlohmann::json::array({{{"id", pull_cloud_folder_id},
                                                         {"user_id", cloud_user()},
                                                         {"parent_id", cloud_root()},
                                                         {"name", "   "}}}));
  // A good folder beside the refused one: its arrival shows that the pass went on.
  ASSERT_TRUE(other().add_directory_with_id(
      {.directory_id = pull_cloud_child_id, .parent_id = cloud_root(), .name = "Fine"}));
  std::string refusal;
  on_notebook([&](local::LocalBackend& notebook) {
    // The notebook is asked for the same refusal directly, with the same name of three spaces, so
    // that the expected line follows the notebook's wording instead of repeating it here.
    refusal = notebook.add_directory({.parent_id = root_, .name = "   "}).error().display();
  });
  LogCapture log;
  // "Fine" is the one folder counted. The refused one leaves a line in `errors` but does not raise
  // `failed`.
  EXPECT_EQ(pull(), (FfiSyncAllResult{.directories_synced = 1, .errors = {"Directory '   ': " + refusal}}));
  EXPECT_EQ(log.lines_starting(std::string("warning Failed to sync directory directory_id=") + pull_cloud_folder_id)
                .size(),
            1U);
}

// ---- notes new to this device ----

TEST_F(FfiCloudBulkPull, ANoteNewHereGetsAFileInItsFolderOrUnderTheRootWhenTheFolderIsMissing) {
  connect();
  ASSERT_TRUE(other().add_directory_with_id(
      {.directory_id = pull_cloud_folder_id, .parent_id = cloud_root(), .name = "Cloud"}));
  const auto cloud_note = [&](const std::string& id, const std::string& directory, const std::string& name,
                              const std::string& body) {
    // A note is added without text, at version 1, and its body is written in a second step that
    // names that version as the expected one. A body sent with another expected version would not
    // fit the row just made.
    ASSERT_TRUE(other().add_note_with_id({.note_id = id, .directory_id = directory, .name = name}));
    auto written = other().update_note_content_versioned({.note_id = id,
                                                          .content = body,
                                                          .expected_version = 1,
                                                          .content_hash = security::compute_content_hash(body)});
    ASSERT_TRUE(written) << written.error().display();
  };
  // Three notes for three cases: one in a folder that the same pull makes first, one in a folder
  // that is not listed, and one directly under the cloud's root.
  const std::string filed = security::generate_uuid_v7();
  const std::string stray = security::generate_uuid_v7();
  const std::string top = security::generate_uuid_v7();
  cloud_note(filed, pull_cloud_folder_id, "Filed", "in its folder\n");
  // Its folder is gone from the cloud's listing (never made, or removed).
  cloud_note(stray, pull_cloud_child_id, "Stray", "folder missing\n");
  cloud_note(top, cloud_root(), "Top", "at the top\n");
  LogCapture log;

  // One folder counts, since the stray note's missing folder is not invented for it; the note goes
  // under the local root instead.
  EXPECT_EQ(pull(), (FfiSyncAllResult{.synced = 3, .directories_synced = 1}));
  for (const auto& [id, directory, file, body] :
       {std::tuple{filed, std::string(pull_cloud_folder_id), "Filed.md", "in its folder\n"},
        std::tuple{stray, root_, "Stray.md", "folder missing\n"}, std::tuple{top, root_, "Top.md", "at the top\n"}}) {
    SCOPED_TRACE(file);
    // The record must carry the cloud's version number. The second pull below relies on that: with
    // equal versions it skips all three notes without asking for their text.
    const Note local = local_note(id);
    EXPECT_EQ(local.directory_id, directory);
    EXPECT_EQ(local.version_number, cloud_version(id));
    // The file lies directly in the notes folder even for the note filed in "Cloud"; the folder is
    // kept in the record. It starts with a front matter block holding the id, so the body is
    // compared at the end of the text.
    const std::string text = read_file(notes_ / file);
    EXPECT_NE(text.find(id), std::string::npos) << "the file carries the note's id";
    EXPECT_TRUE(text.ends_with(body)) << text;
  }
  EXPECT_TRUE(log.has("info Note's directory not found locally, using local root note_id=" + stray +
                      " note_name=Stray missing_directory=" + pull_cloud_child_id));
  // Everything is in step now; nothing is read again.
  emulator_.journal().clear();
  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 3}));
  EXPECT_EQ(content_requests(filed) + content_requests(stray) + content_requests(top), 0U);
}

// ---- catching up notes that have a local record ----

TEST_F(FfiCloudBulkPull, ANoteBehindWhoseFileIsItsBaseTakesTheCloudBodyAndKeepsItsOwnFrontMatter) {
  // The extra front matter lines are there to be kept: the pull may replace the body alone, and
  // the file's own block has to come through unchanged, title included.
  const std::string id = lagging_note("Plan", "mine\n", "theirs\n", "  alias: \"p\"\ntitle: Kept\n");
  ASSERT_TRUE(other().rename_note({.note_id = id, .name = "Renamed"}));
  ASSERT_TRUE(other().set_note_pin(id, true));
  // Read after the rename and the pin, so that whatever these two do to the version is already
  // part of the number compared below.
  const std::int64_t version = cloud_version(id);
  LogCapture log;

  EXPECT_EQ(pull(), (FfiSyncAllResult{.synced = 1}));
  // The name changes in the record but the file stays "Plan.md" with its title "Kept"; a rename in
  // the cloud does not move the file.
  EXPECT_EQ(read_file(notes_ / "Plan.md"), cloud_tree_note_file(id, "theirs\n", "  alias: \"p\"\ntitle: Kept\n"));
  const Note local = local_note(id);
  EXPECT_EQ(local.version_number, version);
  EXPECT_EQ(local.name, "Renamed");
  EXPECT_TRUE(local.is_pinned);
  // The base has to move together with the file. If it still held the hash of "mine", the text
  // just written would look like a local edit, and the next cloud change would be refused.
  EXPECT_EQ(base_of(id), (sync::SyncBase{.cloud_version = version,
                                           .body_hash = security::compute_content_hash("theirs\n")}));
  EXPECT_TRUE(log.has("info Updated existing note from cloud note_id=" + id + " name=Renamed version=" +
                      std::to_string(version)));
  // In step now: the next pull asks for nothing.
  emulator_.journal().clear();
  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 1}));
  EXPECT_EQ(content_requests(id), 0U);
}

TEST_F(FfiCloudBulkPull, ANoteEditedSinceItsBaseKeepsItsTextAndItsNextPushConflicts) {
  const std::string id = lagging_note("Plan", "base\n", "theirs\n");
  // Three different bodies now: "base" in the sync base, "mine" in the file and "theirs" in the
  // cloud. The file no longer matches its base, so taking the cloud's text would lose the edit.
  write_file(notes_ / "Plan.md", cloud_tree_note_file(id, "mine\n"));
  const std::int64_t local_version = local_note(id).version_number;
  LogCapture log;

  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 1}));
  EXPECT_EQ(read_file(notes_ / "Plan.md"), cloud_tree_note_file(id, "mine\n"));
  // The version must stay behind as well. Raised to the cloud's number, it would claim that
  // "theirs" had been taken in, and the push below could no longer tell that both sides had
  // changed.
  EXPECT_EQ(local_note(id).version_number, local_version);
  EXPECT_EQ(log.lines_starting("warning Skipping pull: local file has unsaved edits that differ from cloud note_id=" + id)
                .size(),
            1U);
  // The conflict is reported as a successful call with a conflict value, hence the code of 0
  // before the value is examined.
  const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Conflict>(pushed.value<ffi::FfiSyncResult>().value));
}

TEST_F(FfiCloudBulkPull, WithoutABaseOnlyAFileHoldingTheCloudBodyIsCaughtUp) {
  connect();
  // Neither note goes through `push`, so neither gets a base. The rows added below by the other
  // device carry the same ids, as if the notes had reached the cloud from elsewhere.
  const std::string same = note_in(root_, "Same", "theirs\n");
  const std::string different = note_in(root_, "Different", "mine\n");
  for (const auto& [id, name] : {std::pair{same, "Same"}, std::pair{different, "Different"}}) {
    ASSERT_TRUE(other().add_note_with_id({.note_id = id, .directory_id = cloud_root(), .name = name}));
    edit_in_cloud(id, "theirs\n");
    // Guards the setup: with a base present the test would exercise the ordinary comparison
    // against it.
    ASSERT_FALSE(base_of(id));
  }
  LogCapture log;
  // "Same" counts as synced although its body does not change: what is caught up is its version
  // and its base, which the two checks after the file's show.
  EXPECT_EQ(pull(), (FfiSyncAllResult{.synced = 1, .skipped = 1}));
  EXPECT_EQ(read_file(notes_ / "Same.md"), cloud_tree_note_file(same, "theirs\n"));
  EXPECT_EQ(local_note(same).version_number, cloud_version(same));
  EXPECT_EQ(base_of(same), (sync::SyncBase{.cloud_version = cloud_version(same),
                                             .body_hash = security::compute_content_hash("theirs\n")}));
  // Nothing tells whether "mine" is an edit or a change the cloud missed.
  EXPECT_EQ(read_file(notes_ / "Different.md"), cloud_tree_note_file(different, "mine\n"));
  EXPECT_LT(local_note(different).version_number, cloud_version(different));
  // No base may be invented for the note that was passed over. With one, a later pull could take
  // "mine" for text that had been in step with the cloud.
  EXPECT_FALSE(base_of(different));
  EXPECT_EQ(
      log.lines_starting("warning Skipping pull: local file has unsaved edits that differ from cloud note_id=" + different)
          .size(),
      1U);
}

TEST_F(FfiCloudBulkPull, SyncFlagAndEqualVersionsCostNoContentRequest) {
  // Behind the cloud by one edit, so without the flag this note would be fetched and rewritten.
  const std::string off = lagging_note("Off", "base\n", "theirs\n");
  const std::string level = note_in(root_, "Level", "level\n");
  push(level);
  // Edited after the push while the cloud stayed put. The versions are equal, and that alone
  // decides: the pull does not fetch the text and the local edit waits for a push.
  write_file(notes_ / "Level.md", cloud_tree_note_file(level, "edited here\n"));
  // The flag is turned off in the cloud's row by the other device. The local file's block does not
  // mention it, so the pull must be reading it from the cloud.
  ASSERT_TRUE(other().set_note_sync({.note_id = off, .sync = false}));
  emulator_.journal().clear();
  LogCapture log;
  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 2}));
  EXPECT_EQ(content_requests(off), 0U);
  EXPECT_EQ(content_requests(level), 0U);
  EXPECT_TRUE(log.has("debug Skipping local-only note (sync: false) note_id=" + off + " note_name=Off"));
  EXPECT_EQ(read_file(notes_ / "Off.md"), cloud_tree_note_file(off, "base\n"));
}

TEST_F(FfiCloudBulkPull, SealedCloudTextsAreOpenedWithTheHeldKeyOrCountedAsTheyFail) {
  const auto key = encryption::EncryptionKey::generate();
  const auto other_key = encryption::EncryptionKey::generate();
  // One text sealed with the key held later, one that is not base64, and one well-formed but
  // sealed with a different key. Each fails, or opens, at a different step.
  const std::string sealed = lagging_note("Sealed", "base\n", encryption::encrypt_to_text(key, "opened\n").value());
  const std::string garbled = lagging_note("Garbled", "base\n", "not base64!");
  const std::string foreign = lagging_note("Foreign", "base\n", encryption::encrypt_to_text(other_key, "x\n").value());
  for (const std::string& id : {sealed, garbled, foreign}) {
    // Writing sealed text does not mark the row. The flag is set separately, and it is what makes
    // the pull treat the content as sealed.
    ASSERT_TRUE(other().set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
  }

  // No key is held yet. Each note is in both counts, 3 and 3, because the locked ones are a part
  // of `skipped`. The garbled text is no failure at this point, since nothing tries to open it.
  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 3, .encrypted_skipped_vault_locked = 3}));
  EXPECT_EQ(read_file(notes_ / "Sealed.md"), cloud_tree_note_file(sealed, "base\n"));

  // The core gets a copy made from the bytes and owns it from then on.
  core_->core->hold_key(encryption::EncryptionKey(SecretBytes::copy_of(key.bytes())));
  const FfiSyncAllResult opened = pull();
  EXPECT_EQ(opened.synced, 1U);
  EXPECT_EQ(opened.failed, 2U);
  EXPECT_EQ(opened.skipped, 0U);
  // Matches the start of the line only, since the rest is the decoder's or the cipher's own
  // message, and asks for exactly one such line. With `errors.size()` at 2, no further line can
  // hide.
  auto has_line = [&](const std::string& prefix) {
    return std::ranges::count_if(opened.errors, [&](const std::string& line) { return line.starts_with(prefix); }) == 1;
  };
  EXPECT_EQ(opened.errors.size(), 2U);
  EXPECT_TRUE(has_line("Note 'Garbled' (" + garbled + "): Base64 decode failed: "));
  EXPECT_TRUE(has_line("Note 'Foreign' (" + foreign + "): Decryption failed: "));
  EXPECT_EQ(read_file(notes_ / "Sealed.md"), cloud_tree_note_file(sealed, "opened\n"));
  // A text that cannot be opened must leave the file as it was, neither emptied nor overwritten
  // with the sealed form.
  EXPECT_EQ(read_file(notes_ / "Garbled.md"), cloud_tree_note_file(garbled, "base\n"));
  EXPECT_EQ(read_file(notes_ / "Foreign.md"), cloud_tree_note_file(foreign, "base\n"));
}

TEST_F(FfiCloudBulkPull, AnEmptySealedTextIsTakenAsAnEmptyBody) {
  const std::string id = lagging_note("Empty", "base\n", "");
  // Marked as sealed with nothing in it, and no key is held. The note is still synced, not counted
  // as locked, so an empty text is recognised before the vault matters.
  ASSERT_TRUE(other().set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
  LogCapture log;
  EXPECT_EQ(pull(), (FfiSyncAllResult{.synced = 1}));
  EXPECT_TRUE(log.has("warning Note marked as encrypted but content is empty - treating as unencrypted note_id=" + id));
  EXPECT_EQ(read_file(notes_ / "Empty.md"), cloud_tree_note_file(id, ""));
}

TEST_F(FfiCloudBulkPull, FilesItCannotVouchForAreLeftAlone) {
  const fs::path outside = dir_ / "elsewhere";
  fs::create_directories(outside);
  // Outside the notes folder, with the note's own block.
  const std::string far = lagging_note("Far", "base\n", "theirs\n");
  // The file keeps a block that names the right note, so its place outside the notes folder is the
  // one thing against it.
  fs::rename(notes_ / "Far.md", outside / "Far.md");
  // This device's mapping now names another note's file.
  const std::string mine = lagging_note("Mine", "base\n", "theirs\n");
  // The neighbour's block carries its own id. Writing the cloud's text for "Mine" to that path
  // would destroy another note. The neighbour is never pushed, so it is not in the cloud's listing
  // and adds nothing to the counts.
  const std::string neighbour = note_in(root_, "Neighbour", "neighbour\n");
  // A file that is there but cannot be read as text.
  const std::string unreadable = lagging_note("Unreadable", "base\n", "theirs\n");
  // Nine bytes, two of them outside UTF-8 followed by seven plain ones. The file exists, so it
  // must not be treated like a missing one and written again.
  write_file(notes_ / "Unreadable.md", std::string("\xff\xfe binary", 9));
  on_notebook([&](local::LocalBackend& notebook) {
    // Paths are stored per device, so the changed ones must be set under the id this device is
    // registered with. They are changed after the pushes, which needed the real files.
    const std::string device(other_unknown_id);
    ASSERT_TRUE(notebook.set_note_path({.device_id = device, .note_id = far, .local_path = (outside / "Far.md").string()}));
    ASSERT_TRUE(
        notebook.set_note_path({.device_id = device, .note_id = mine, .local_path = (notes_ / "Neighbour.md").string()}));
  });
  LogCapture log;

  EXPECT_EQ(pull(), (FfiSyncAllResult{.skipped = 3}));
  EXPECT_EQ(read_file(outside / "Far.md"), cloud_tree_note_file(far, "base\n"));
  EXPECT_EQ(read_file(notes_ / "Neighbour.md"), cloud_tree_note_file(neighbour, "neighbour\n"));
  EXPECT_EQ(read_file(notes_ / "Unreadable.md"), std::string("\xff\xfe binary", 9));
  EXPECT_EQ(log.lines_starting("warning Skipping pull: the note's file lies outside the notes folders note_id=" + far)
                .size(),
            1U);
  EXPECT_EQ(log.lines_starting("warning Skipping pull: local file cannot be read note_id=" + unreadable).size(), 1U);
  // A skipped note must stay behind the cloud. If its version were raised, later pulls would find
  // it level and pass over the text it still lacks.
  for (const std::string& id : {far, mine, unreadable}) EXPECT_LT(local_note(id).version_number, cloud_version(id));
}

TEST_F(FfiCloudBulkPull, AFileThatIsGoneIsWrittenAgainWithTheNotesId) {
  const std::string id = lagging_note("Gone", "base\n", "theirs\n");
  // A missing file differs from an edited one: there is no local text to lose, so the cloud's body
  // may be written although nothing matches the base.
  fs::remove(notes_ / "Gone.md");
  EXPECT_EQ(pull(), (FfiSyncAllResult{.synced = 1}));
  // The old block went with the file, so a new one is made. The test asks for the id and the body
  // in it and leaves the rest of the block open.
  const std::string written = read_file(notes_ / "Gone.md");
  EXPECT_NE(written.find(id), std::string::npos) << written;
  EXPECT_NE(written.find("theirs\n"), std::string::npos) << written;
  EXPECT_EQ(local_note(id).version_number, cloud_version(id));
}

TEST_F(FfiCloudBulkPull, ADisconnectInTheNotePassEndsTheCallAndEarlierNotesStayWritten) {
  std::vector<std::string> ids;
  // Three notes are needed: one written before the disconnect, one possibly in flight, and one
  // that must not be reached.
  for (const char* name : {"One", "Two", "Three"}) ids.push_back(lagging_note(name, "base\n", "theirs\n"));
  // The second content fetch waits at the cloud, so that the disconnect
  // lands while the pass is still running: it takes the slot before that
  // fetch, or waits for it and the next note finds the slot empty.
  emulator_.add_fault({.method = "GET",
                       .path = "/rest/v1/notes",
                       .nth = 3,
                       .kind = cloud::Fault::Kind::delay,
                       .delay = std::chrono::milliseconds(1500)});
  LogCapture log;
  // The pull runs on its own thread so that this one can take the client away in the middle of it.
  auto run = std::async(std::launch::async, [this] { return pull_call(); });
  // Holds the disconnect back until one note has been written. Earlier than that, the call could
  // fail with nothing written and the test would not show that finished notes stay.
  while (log.lines_starting("info Updated existing note from cloud").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  core_->core->disconnect_cloud();
  // The call fails as a whole and returns no counts, so what was done has to be read from the
  // files.
  expect_failure(run.get(), FfiErrorKind::NetworkError, "Supabase disconnected during pull");
  const std::string first = log.lines_starting("info Updated existing note from cloud").front();
  // Counts files instead of naming them, because the order of the pass is not assumed. If the
  // disconnect gets in before the second fetch, 1 file is written; if it waits for that fetch, 2
  // are. A third would mean that the pass went on without a client.
  std::size_t written = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string name = i == 0 ? "One" : i == 1 ? "Two" : "Three";
    if (read_file(notes_ / (name + ".md")) == cloud_tree_note_file(ids[i], "theirs\n")) ++written;
  }
  EXPECT_GE(written, 1U) << first;
  EXPECT_LT(written, 3U);
}

}  // namespace
}  // namespace mw::test
