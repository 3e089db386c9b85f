// A conflict of a sealed note resolved on the device that holds the key,
// each way, with the vault locked and unlocked: locked, the resolution
// waits for the unlock and says so, changing nothing; unlocked, the
// resolved text is made here of the opened sides, sealed again in the
// cloud under the key's hash, and written to the file in plain text. No
// file ever takes a ciphertext as its text, and no push sends one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/encryption/account_key.hpp"
#include "core/encryption/key_file.hpp"
#include "core/security/integrity.hpp"
#include "tests/core/ffi/sealed_account.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiConflictResolution;
using ffi::FfiSyncResult;

// One row of the table at INSTANTIATE_TEST_SUITE_P. A locked row runs everything an unlocked one
// does, after a first attempt that has to be refused. The body is the text expected in A's file
// and, once opened, in the cloud, without the metadata block.
struct ResolutionCase {
  const char* name;
  FfiConflictResolution resolution;
  bool locked;
  const char* body;  // what the note holds once resolved
};

// A changes line three, B changes line one, and line two stays the same between them, so a
// three-way merge against the base has no overlap. The base's "first line" shows that B changed
// it, its "third line" that A did, and merged_text takes both changes.
constexpr std::string_view base_text = "first line\nsecond line\nthird line\n";
constexpr std::string_view a_text = "first line\nsecond line\nthird line by A\n";
constexpr std::string_view b_text = "first line by B\nsecond line\nthird line\n";
constexpr std::string_view merged_text = "first line by B\nsecond line\nthird line by A\n";

// The common ground of the suites below: device A started on its own notes folder, and readers for
// what its file, its conflict list and its key hold. Device B is not started here; a test starts
// it with start_b() once the account is in the state B should find.
class SealedResolutionTest : public SealedAccountTest {
 protected:
  // The folders are made from a_notes_ and b_notes_ as they stand now, so a derived fixture that
  // wants another folder has to set the member before it calls this.
  // FfiCloudSealedLocalConflictOrders does so.
  void SetUp() override {
    fs::create_directories(a_notes_);
    fs::create_directories(b_notes_);
    start_a();
  }
  // The note's body in A's file (its metadata block left out).
  std::string a_body() {
    // The search starts at 4 to pass over the opening marker, which is four characters long. In
    // "---\nid: x\n---\ntext" the closing marker is found at 10 and the body starts at 14. A file
    // with no block, or with one that is not closed, comes back whole.
    const std::string whole = read_file(a_notes_ / "plan.md");
    const auto end = whole.find("---\n", 4);
    return whole.starts_with("---\n") && end != std::string::npos ? whole.substr(end + 4) : whole;
  }
  // A failed listing records a failure and gives an empty list, since its bytes hold an error and
  // not conflicts. A check that the list is empty can then pass, but the test as a whole still
  // fails.
  std::vector<ffi::FfiConflictInfo> conflicts() {
    const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(core()));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    return listed.code == 0 ? listed.value<std::vector<ffi::FfiConflictInfo>>() : std::vector<ffi::FfiConflictInfo>{};
  }
  // Builds the key from the recovery key that A exports, so that the test can work out the
  // expected keyed hash itself and not take it from the row it checks. The encryption has to be
  // set up first.
  encryption::EncryptionKey a_key() {
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    auto bytes = encryption::parse_recovery_key(exported.bytes);
    return encryption::EncryptionKey(bytes ? std::move(*bytes) : SecretBytes());
  }
};

// The single TEST_F at the end of the file uses this fixture too. It has no parameter, so
// GetParam() may be called from the TEST_P body but not from SetUp or a helper that both share.
class FfiCloudSealedResolution : public SealedResolutionTest, public ::testing::WithParamInterface<ResolutionCase> {};

// B edits and pushes first, so A's later push, made from the older version, meets the conflict. A
// locked row tries the resolution once and has to find everything as it was; then both kinds of
// row resolve the same conflict and check the file, the cloud row, a further push and B's copy.
TEST_P(FfiCloudSealedResolution, NoCiphertextInAnyFileOrPushWhicheverWayAndWhateverTheVault) {
  const ResolutionCase& c = GetParam();
  // The set-up comes before the note's first push, so the cloud's copy is sealed from the start
  // and resolving the conflict needs the key.
  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  start_b();
  // B has to hold the key before its start-up sync, because the note it takes there is sealed. Its
  // edit then builds on the version A pushed, which is why its own push succeeds.
  expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))));
  start_up_sync(Device::B);
  write(Device::B, plan, std::string(b_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
  write(Device::A, plan, std::string(a_text));
  // A has not taken B's edit, so its push is still based on the first version. The conflict comes
  // back as a value of the sync result and not as an error code.
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  const auto met = conflicts();
  ASSERT_EQ(met.size(), 1U);
  // The cloud's ciphertext as the conflict left it. It serves three checks: the cloud still holds
  // it while the resolution waits, it is not in A's file afterwards, and it is not inside a text
  // that was pushed.
  const std::string sealed_before = cloud_row("notes", plan)["content"].get<std::string>();

  if (c.locked) {
    expect_done(finish_void(mw_core_lock_vault(core())));
    // The refused attempt uses the same conflict id as the later one, so it must leave the
    // conflict open as well as leave the texts alone. The error's kind is checked because a plain
    // failure would not tell the caller that unlocking is what is needed.
    const Finished waits = finish_void(mw_core_resolve_conflict(core(), text(met.front().id), value(c.resolution)));
    ASSERT_NE(waits.code, 0) << "resolved without opening its sides";
    EXPECT_EQ(waits.error().kind, ffi::FfiErrorKind::VaultLocked) << waits.error().display();
    EXPECT_EQ(a_body(), a_text) << "the file changed while the resolution waits";
    EXPECT_EQ(cloud_row("notes", plan)["content"], sealed_before);
    EXPECT_EQ(emulator_.rows("conflicts").front()["resolved"], false);
    expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  }
  // The journal is emptied after the set-up, the pushes and any refused attempt, so the loop
  // further down reads the requests of the resolution and of what follows it.
  emulator_.journal().clear();
  expect_done(finish_void(mw_core_resolve_conflict(core(), text(met.front().id), value(c.resolution))));

  EXPECT_EQ(a_body(), c.body);
  const auto row = cloud_row("notes", plan);
  EXPECT_EQ(row["is_encrypted"], true);
  EXPECT_EQ(opened(Device::A, row["content"].get<std::string>()), c.body) << row.dump();
  const auto key = a_key();
  // The keyed hash depends on the key as well as the text. The next check rules out the plain
  // hash, which anyone could compute from the text alone and which would link the sealed row to
  // its words.
  EXPECT_EQ(row["content_hash"], encryption::keyed_content_hash(key, c.body)) << "the hash is the key's";
  EXPECT_NE(row["content_hash"], security::compute_content_hash(c.body)) << "a plain hash of the text";
  EXPECT_EQ(emulator_.rows("conflicts").front()["resolved"], true);
  EXPECT_TRUE(conflicts().empty());

  // A line typed after it goes up sealed, with no ciphertext inside.
  write(Device::A, plan, std::string(c.body) + "typed after the resolution\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  EXPECT_EQ(opened(Device::A, cloud_row("notes", plan)["content"].get<std::string>()),
            std::string(c.body) + "typed after the resolution\n");
  EXPECT_FALSE(read_file(a_notes_ / "plan.md").contains(sealed_before));
  // Every note text that went up opens to plain text: none holds a sealed
  // text as its words.
  for (const auto& request : emulator_.journal().requests()) {
    // Requests that carry no note text are passed over. The parse is told not to throw, so a body
    // that is not JSON gives a discarded value, fails is_object() and is skipped as well.
    if (request.method != "PATCH" || request.path != "/rest/v1/notes") continue;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("content")) continue;
    const std::string text = opened(Device::A, body["content"].get<std::string>());
    // None of the texts this test writes starts with "<", so a result that does stands for a
    // content that could not be opened. The check after it catches the other case, a text that
    // opens but has the old ciphertext among its words.
    EXPECT_FALSE(text.starts_with("<")) << "a note text that does not open: " << request.body;
    EXPECT_FALSE(text.contains(sealed_before)) << text;
  }
  // B takes the resolution as the text, plain in its file.
  start_up_sync(Device::B);
  // The last typed line is looked for because it was pushed after the resolution: finding it shows
  // that B took the newest text and did not stop at an earlier one.
  EXPECT_NE(read(Device::B, plan).find("typed after the resolution"), std::string::npos);
  // Each leftover is added as a failure of its own and does not stop the loop, so one run names
  // them all.
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
}

// The views' data() can serve as C strings here because each view covers a whole string literal,
// which ends in a null. Since A is the device that resolves, keepLocal expects A's text and
// keepRemote B's. The names become parts of test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, FfiCloudSealedResolution,
    ::testing::Values(ResolutionCase{"keep_local_unlocked", FfiConflictResolution::keepLocal, false, a_text.data()},
                      ResolutionCase{"keep_local_locked", FfiConflictResolution::keepLocal, true, a_text.data()},
                      ResolutionCase{"keep_remote_unlocked", FfiConflictResolution::keepRemote, false, b_text.data()},
                      ResolutionCase{"keep_remote_locked", FfiConflictResolution::keepRemote, true, b_text.data()},
                      ResolutionCase{"merge_unlocked", FfiConflictResolution::autoMerge, false, merged_text.data()},
                      ResolutionCase{"merge_locked", FfiConflictResolution::autoMerge, true, merged_text.data()}),
    [](const auto& info) { return std::string(info.param.name); });

// A note both devices had in step while the account was plain, sealed by
// the set-up before the edits or after their conflict: the conflict keeps
// the text it started from, so Merge makes the plain note's merge.
class FfiCloudSealedConflictBase : public SealedResolutionTest, public ::testing::WithParamInterface<bool> {};

// The first push and B's first sync happen while the account is plain, so both devices agree on
// base_text before anything is sealed. The parameter only moves the set-up: before the two edits,
// or after the conflict they make.
TEST_P(FfiCloudSealedConflictBase, AConflictOfANoteSealedByTheSetUpKeepsItsBase) {
  const bool set_up_first = GetParam();
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  start_b();
  start_up_sync(Device::B);
  // A fatal assertion inside the lambda leaves the lambda and not the test, so the steps after the
  // call still run. The key goes to B before its sync, which may already meet sealed rows.
  const auto set_up = [&] {
    expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    ASSERT_EQ(exported.code, 0) << exported.error().display();
    expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))));
    start_up_sync(Device::B);
  };
  if (set_up_first) set_up();
  write(Device::B, plan, std::string(b_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
  write(Device::A, plan, std::string(a_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  // Here the conflict was stored while the account was plain, and the set-up and the sync run over
  // it. The sync's own result is dropped; what counts is the stored base, which is opened below.
  if (!set_up_first) {
    set_up();
    (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  }
  const auto met = conflicts();
  ASSERT_EQ(met.size(), 1U);
  const auto stored = emulator_.rows("conflicts").front();
  // The base decides the merge: without it the two texts differ in lines one and three, and
  // nothing shows which side changed which. So it is checked before the resolution uses it.
  EXPECT_EQ(opened(Device::A, stored["base_content"].get<std::string>()), base_text) << stored.dump();

  expect_done(finish_void(mw_core_resolve_conflict(core(), text(met.front().id), value(FfiConflictResolution::autoMerge))));
  EXPECT_EQ(a_body(), merged_text);
  EXPECT_EQ(opened(Device::A, cloud_row("notes", plan)["content"].get<std::string>()), merged_text);
  EXPECT_TRUE(conflicts().empty());
  // The next push is the resolution's own text: no conflict again.
  EXPECT_FALSE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
}

INSTANTIATE_TEST_SUITE_P(SetUpOrders, FfiCloudSealedConflictBase, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "set_up_before_the_edits" : "set_up_after_the_conflict"; });

// The ways a user comes to a sealed note's conflict: the set-up made
// signed in or signed out (its seal finished by the next sync), before the
// edits, after their conflict or over an edit not yet pushed; a note made
// after the set-up; the other device editing while it has no key yet, or
// pulling over an edit it has not pushed; a conflict after an earlier one
// was merged; the other device pushing twice; a restart between the
// conflict and the merge; the merge made on either device. Each is merged
// locked, which waits, then unlocked, which makes the plain note's merge;
// the next push of the merge is no conflict.
enum class Order {
  // These values take effect at different points of the test: before the note is made, in the
  // switch, while the edits are made, after the conflict, or at the choice of the merging device.
  // A new value needs its place there and a row in the instantiation, or it does not run.
  set_up_signed_out_first,
  set_up_signed_out_after_the_conflict,
  other_device_edits_without_the_key,
  after_an_earlier_merge,
  other_device_pushes_twice,
  restart_before_the_merge,
  other_device_pulls_over_its_unpushed_edit,
  note_made_after_the_set_up,
  set_up_over_an_unpushed_edit,
  set_up_signed_out_over_an_unpushed_edit,
  merged_on_the_device_whose_edit_went_up,
};

struct OrderCase {
  const char* name;
  Order order;
};

class FfiCloudSealedConflictOrders : public SealedResolutionTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  // The same cut as a_body(), but for either device, with the file found by the note's id and not
  // by a fixed name.
  std::string body(Device device, const std::string& id) {
    const std::string whole = read(device, id);
    const auto end = whole.find("---\n", 4);
    return whole.starts_with("---\n") && end != std::string::npos ? whole.substr(end + 4) : whole;
  }
  std::vector<ffi::FfiConflictInfo> conflicts_on(Device device) {
    const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(on(device)));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    return listed.code == 0 ? listed.value<std::vector<ffi::FfiConflictInfo>>() : std::vector<ffi::FfiConflictInfo>{};
  }
  std::string exported_key() {
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    EXPECT_EQ(exported.code, 0) << exported.error().display();
    return exported.bytes;
  }
  // A is disconnected first, so the set-up cannot reach the cloud's copies. They are sealed after
  // the reconnection, by the start-up sync, which therefore has to be the last step.
  void set_up_signed_out() {
    expect_done(finish_void(mw_core_disconnect_supabase(core())));
    ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
    expect_done(connect_through_entry(core(), session(3600)));
    start_up_sync(Device::A);
  }
  // A must have set up its encryption already, as the key comes from A's export. The import
  // precedes the sync so that B can open what the sync brings.
  void give_b_the_key() {
    expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported_key()), text(b_password))));
    start_up_sync(Device::B);
  }
  // The conflict met on `device`, merged there: locked, it waits and
  // changes nothing; unlocked, it holds `merged`.
  void merge_on(Device device, const std::string& id, std::string_view base, std::string_view merged) {
    const auto met = conflicts_on(device);
    ASSERT_EQ(met.size(), 1U);
    const auto stored = emulator_.rows("conflicts");
    // After an earlier merge the table also holds that merge's resolved row, so the open one is
    // searched for and not taken from the front.
    const auto open = std::ranges::find_if(stored, [](const auto& row) { return row["resolved"] == false; });
    ASSERT_NE(open, stored.end());
    // The text is opened with A's copy of the key whichever device merges, since B imported the
    // same key under a password of its own.
    EXPECT_EQ(opened(Device::A, (*open)["base_content"].get<std::string>()), base) << open->dump();
    const std::string before = body(device, id);
    const std::string sealed_before = cloud_row("notes", id)["content"].get<std::string>();

    expect_done(finish_void(mw_core_lock_vault(on(device))));
    const Finished waits =
        finish_void(mw_core_resolve_conflict(on(device), text(met.front().id), value(FfiConflictResolution::autoMerge)));
    ASSERT_NE(waits.code, 0) << "merged without opening its sides";
    EXPECT_EQ(waits.error().kind, ffi::FfiErrorKind::VaultLocked) << waits.error().display();
    EXPECT_EQ(cloud_row("notes", id)["content"], sealed_before);
    expect_done(finish_void(mw_core_unlock_vault(on(device), text(device == Device::A ? a_password : b_password))));
    // The body is read after the unlock, so this also shows that unlocking does not carry out the
    // waiting merge by itself: it takes the second call below.
    EXPECT_EQ(body(device, id), before) << "the file changed while the merge waits";

    expect_done(
        finish_void(mw_core_resolve_conflict(on(device), text(met.front().id), value(FfiConflictResolution::autoMerge))));
    EXPECT_EQ(body(device, id), merged);
    EXPECT_EQ(cloud_row("notes", id)["is_encrypted"], true);
    EXPECT_EQ(opened(Device::A, cloud_row("notes", id)["content"].get<std::string>()), merged);
    EXPECT_TRUE(conflicts_on(device).empty());
    // The push comes before the last listing on purpose. A merge that left the note on an old
    // version would have its own text meet the cloud's here, and the listing would show the new
    // conflict.
    EXPECT_FALSE(std::holds_alternative<FfiSyncResult::Conflict>(push(on(device), id).value));
    EXPECT_TRUE(conflicts_on(device).empty()) << "the merge's own push made another conflict";
  }
};

// The test runs in fixed stages: the note in step on both devices, the set-up where the order
// wants it, the edits that collide, a late set-up or a restart, and the merge. All orders end in
// the same merged_text, so a difference comes from the path taken.
TEST_P(FfiCloudSealedConflictOrders, MergeMakesThePlainNotesMergeWhicheverWayTheConflictCame) {
  const Order order = GetParam().order;
  if (order == Order::note_made_after_the_set_up) {
    expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  }
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  start_b();
  if (order == Order::note_made_after_the_set_up) {
    give_b_the_key();
  } else {
    start_up_sync(Device::B);
  }
  // The merge is made on the device whose push met the conflict, which is A unless a branch below
  // says B. One order picks B although A met it.
  Device merges = Device::A;

  // Orders that only break here have their set-up in another stage. The switch has no default, so
  // a compiler that warns of unhandled enumerators points out a new order.
  switch (order) {
    case Order::set_up_signed_out_first:
      set_up_signed_out();
      give_b_the_key();
      break;
    case Order::set_up_signed_out_after_the_conflict:
      break;
    case Order::other_device_edits_without_the_key:
      expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
      break;
    case Order::after_an_earlier_merge:
    case Order::other_device_pushes_twice:
    case Order::restart_before_the_merge:
    case Order::merged_on_the_device_whose_edit_went_up:
    case Order::other_device_pulls_over_its_unpushed_edit:
      expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
      give_b_the_key();
      break;
    case Order::note_made_after_the_set_up:
    case Order::set_up_over_an_unpushed_edit:
    case Order::set_up_signed_out_over_an_unpushed_edit:
      break;
  }

  if (order == Order::other_device_edits_without_the_key) {
    // B's edit waits for the key while A's goes up; B meets it once keyed.
    write(Device::B, plan, std::string(b_text));
    // B has no key yet and the account is already sealed, so its edit must not go up. Were it to
    // succeed, A's push below would be the one to meet a conflict.
    EXPECT_FALSE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
    write(Device::A, plan, std::string(a_text));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
    // Only the import is done, without the start-up sync that give_b_the_key() adds, so that B's
    // own push is the step that meets A's edit.
    expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported_key()), text(b_password))));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(b(), plan).value));
    merges = Device::B;
  } else if (order == Order::other_device_pulls_over_its_unpushed_edit) {
    // The pull that starts B keeps B's edit, and B's push meets A's.
    write(Device::B, plan, std::string(b_text));
    write(Device::A, plan, std::string(a_text));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
    (void)sync_all(b(), &mw_core_pull_all_notes_from_cloud);
    EXPECT_EQ(body(Device::B, plan), b_text) << "the pull wrote over an edit not yet pushed";
    // The pull must leave B's edit based on the old version as well as keep its words. Had it only
    // taken over the cloud's version number, this push would succeed and write over A's edit.
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(b(), plan).value));
    merges = Device::B;
  } else if (order == Order::set_up_over_an_unpushed_edit || order == Order::set_up_signed_out_over_an_unpushed_edit) {
    // B's edit went up plain; A's waits, and the set-up's pass sends it.
    write(Device::B, plan, std::string(b_text));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
    write(Device::A, plan, std::string(a_text));
    // No push of A is called in this branch: its waiting edit meets B's during the set-up or the
    // sync after it. That a conflict came of it is checked in merge_on(), which asks for exactly
    // one.
    if (order == Order::set_up_over_an_unpushed_edit) {
      expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
      start_up_sync(Device::A);
    } else {
      set_up_signed_out();
    }
    give_b_the_key();
  } else {
    if (order == Order::other_device_pushes_twice) {
      // With two pushes the cloud is two edits ahead of A. The base must still be base_text, the
      // last text A and B shared, and not B's text in between.
      write(Device::B, plan, "first line by B, at first\nsecond line\nthird line\n");
      ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
    }
    write(Device::B, plan, std::string(b_text));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
    write(Device::A, plan, std::string(a_text));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  }
  if (order == Order::set_up_signed_out_after_the_conflict) {
    set_up_signed_out();
    give_b_the_key();
  }
  if (order == Order::restart_before_the_merge) {
    // The vault is unlocked before the start-up sync, so the sync runs with the key at hand. The
    // conflict has to outlast the restart, as merge_on() looks for it afterwards.
    restart_a();
    expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
    start_up_sync(Device::A);
  }
  // B's own push succeeded, so B has to list a conflict that A's push met, and merge it from its
  // side.
  if (order == Order::merged_on_the_device_whose_edit_went_up) merges = Device::B;
  const std::string_view merged = merged_text;
  merge_on(merges, plan, base_text, merged);

  if (order == Order::after_an_earlier_merge) {
    // The second round starts from the first merge: B changes line two and A adds a fourth line,
    // with line three unchanged between them. B syncs first, or its edit would be based on the
    // text before the merge.
    constexpr std::string_view b_again = "first line by B\nsecond line by B\nthird line by A\n";
    constexpr std::string_view a_again = "first line by B\nsecond line\nthird line by A\nfourth line by A\n";
    start_up_sync(Device::B);
    write(Device::B, plan, std::string(b_again));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
    write(Device::A, plan, std::string(a_again));
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
    // The base expected is now the first merge's result. With base_text as the base, lines one and
    // three would count as changed on both sides.
    merge_on(Device::A, plan, merged, "first line by B\nsecond line by B\nthird line by A\nfourth line by A\n");
  }
  // The other device takes the merge as the note's text.
  const Device other = merges == Device::A ? Device::B : Device::A;
  // The cloud's copy is opened with the key of the device that did not merge. When that device is
  // B, its file is compared too, after a sync.
  EXPECT_EQ(opened(other, cloud_row("notes", plan)["content"].get<std::string>()), body(merges, plan));
  if (other == Device::B) {
    start_up_sync(other);
    EXPECT_EQ(body(other, plan), body(merges, plan));
  }
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FfiCloudSealedConflictOrders,
    ::testing::Values(OrderCase{"set_up_signed_out_first", Order::set_up_signed_out_first},
                      OrderCase{"set_up_signed_out_after_the_conflict", Order::set_up_signed_out_after_the_conflict},
                      OrderCase{"other_device_edits_without_the_key", Order::other_device_edits_without_the_key},
                      OrderCase{"after_an_earlier_merge", Order::after_an_earlier_merge},
                      OrderCase{"other_device_pushes_twice", Order::other_device_pushes_twice},
                      OrderCase{"restart_before_the_merge", Order::restart_before_the_merge},
                      OrderCase{"other_device_pulls_over_its_unpushed_edit",
                                Order::other_device_pulls_over_its_unpushed_edit},
                      OrderCase{"note_made_after_the_set_up", Order::note_made_after_the_set_up},
                      OrderCase{"set_up_over_an_unpushed_edit", Order::set_up_over_an_unpushed_edit},
                      OrderCase{"set_up_signed_out_over_an_unpushed_edit",
                                Order::set_up_signed_out_over_an_unpushed_edit},
                      OrderCase{"merged_on_the_device_whose_edit_went_up",
                                Order::merged_on_the_device_whose_edit_went_up}),
    [](const auto& info) { return std::string(info.param.name); });

// A conflict this notebook holds itself, of a sealed note: the desktop
// saves over the version it read while the note moved on here (a pull of
// the other device's edit, a save of another program's, the push that
// renumbered the note, the set-up's seal in between). Merged locked and
// unlocked it makes the plain note's merge, and the note's next push is no
// conflict. The same orders of a plain note merge alike.
enum class Sealing { before_the_note, between_the_read_and_the_change, never };
// What happens to the note between the desktop's read and its save. The rows with none rely on
// read_before_a_push, where a push alone moves the version on and the text stays the same.
enum class Change { pull_of_the_other_devices_edit, save_here_then_push, save_here_unpushed, none };

// The two flags are false by default, so a row may leave them out. They are given by position:
// "true" alone means read_before_a_push, while "false, true" means saved_locked only.
struct LocalOrderCase {
  const char* name;
  Sealing sealing;
  Change change;
  // The desktop read the note at a version of this notebook's own, which
  // the next push renumbered to the cloud's.
  bool read_before_a_push = false;
  // The desktop's save is made with the vault locked.
  bool saved_locked = false;
};

class FfiCloudSealedLocalConflictOrders : public SealedResolutionTest,
                                          public ::testing::WithParamInterface<LocalOrderCase> {
 protected:
  // A's notes in its notes folder, where a pull writes the cloud's text.
  void SetUp() override {
    // The folder has to be changed before the base SetUp, which creates it and starts A.
    a_notes_ = dir_ / "config" / "notes";
    SealedResolutionTest::SetUp();
  }
  void set_up_and_key_b() {
    expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
    // When the set-up comes before the note, B has not been started yet. It is then given the key
    // in the test body, right after start_b().
    if (b_ == nullptr) return;
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    ASSERT_EQ(exported.code, 0) << exported.error().display();
    expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))));
    start_up_sync(Device::B);
  }
  // The counterpart of a_body(): the block up to and including its closing marker, so that block
  // and body together make the whole file. A file with no block gives an empty string.
  std::string block_of(const std::string& id) {
    const std::string whole = read(Device::A, id);
    const auto end = whole.find("---\n", 4);
    return whole.starts_with("---\n") && end != std::string::npos ? whole.substr(0, end + 4) : "";
  }
};

// The desktop's save carries the version it read, and the note has moved on since. The test takes
// that reading, moves the note as the case says, saves a_text over it, and merges the conflict,
// which must come out the same for sealed and plain notes.
TEST_P(FfiCloudSealedLocalConflictOrders, MergeOfTheDesktopsStaleSaveMakesThePlainNotesMerge) {
  const LocalOrderCase& c = GetParam();
  const bool sealed = c.sealing != Sealing::never;
  if (c.sealing == Sealing::before_the_note) set_up_and_key_b();
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan",
                                c.read_before_a_push ? std::string("a draft\n") : std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  if (c.read_before_a_push) {
    // Two saves here are not pushed yet, so the version read below is one this notebook counted by
    // itself. The second save brings the text to base_text, which makes the later push change the
    // number and not the words.
    write(Device::A, plan, "a second draft\n");
    write(Device::A, plan, std::string(base_text));
  }
  if (c.change == Change::pull_of_the_other_devices_edit) {
    start_b();
    if (c.sealing == Sealing::before_the_note) {
      const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
      ASSERT_EQ(exported.code, 0) << exported.error().display();
      expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))));
    }
    start_up_sync(Device::B);
  }

  // The desktop opens the note: its text and the version it read.
  const std::string block = block_of(plan);
  const Finished read_at = finish_i64(mw_core_get_note_version_number(core(), text(plan)));
  ASSERT_EQ(read_at.code, 0) << read_at.error().display();
  if (c.read_before_a_push) {
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
    // B took the draft at its first sync, so it needs the newly pushed text before it edits.
    // Otherwise its push would meet a conflict of its own.
    if (c.change == Change::pull_of_the_other_devices_edit) start_up_sync(Device::B);
  }
  if (c.sealing == Sealing::between_the_read_and_the_change) {
    set_up_and_key_b();
    start_up_sync(Device::A);
  }

  // Each change that alters the text writes b_text, so the rows share one expected merge and
  // differ only in how the note came to hold it.
  switch (c.change) {
    case Change::pull_of_the_other_devices_edit:
      write(Device::B, plan, std::string(b_text));
      ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
      (void)sync_all(core(), &mw_core_pull_all_notes_from_cloud);
      break;
    case Change::save_here_then_push:
      write(Device::A, plan, std::string(b_text));
      ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
      break;
    case Change::save_here_unpushed:
      write(Device::A, plan, std::string(b_text));
      break;
    case Change::none:
      break;
  }
  // The text the desktop's save meets.
  const std::string_view theirs = c.change == Change::none ? base_text : b_text;
  // When nothing changed the text, the note still holds the base, and a merge of base_text and
  // a_text is simply a_text. Otherwise B's line one and A's line three both go in.
  const std::string_view merged_body = c.change == Change::none ? a_text : merged_text;
  // The result of the pull above was dropped, so this is where it shows whether the file really
  // holds the text that the save is to meet.
  ASSERT_EQ(a_body(), theirs);

  // The desktop's text goes in through the versioned save and not through write(), so it is added
  // to the fixture's list by hand.
  texts_ever_.emplace_back(a_text);
  if (c.saved_locked) expect_done(finish_void(mw_core_lock_vault(core())));
  const Finished saved = finish_buffer(
      mw_core_update_note_content_versioned(core(), text(plan), text(block + std::string(a_text)), read_at.number));
  ASSERT_EQ(saved.code, 0) << saved.error().display();
  // The result is kept in a local because get_if gives a pointer into it. The call's code is 0
  // even for a conflict, so the conflict is told by the variant's alternative.
  const auto result = saved.value<ffi::FfiUpdateResult>();
  const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&result.value);
  ASSERT_NE(conflict, nullptr) << "a save over a version the note left is a conflict";
  const std::string conflict_id = conflict->conflict.id;
  // The base carries the metadata block before the words, so only its end is compared.
  EXPECT_EQ(conflict->conflict.base_content.ends_with(base_text), true) << conflict->conflict.base_content;

  if (c.saved_locked) expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));

  // Stays true while the conflict waits. If the locked attempt already merged from sides held in
  // plain, the conflict is closed and must not be resolved a second time.
  bool open = true;
  if (sealed) {
    // Locked, the merge either waits for the key, changing nothing, or is
    // made of the plain sides this notebook holds.
    expect_done(finish_void(mw_core_lock_vault(core())));
    const Finished locked =
        finish_void(mw_core_resolve_conflict(core(), text(conflict_id), value(FfiConflictResolution::autoMerge)));
    if (locked.code != 0) {
      EXPECT_EQ(locked.error().kind, ffi::FfiErrorKind::VaultLocked) << locked.error().display();
      EXPECT_EQ(a_body(), theirs) << "the file changed while the merge waits";
    } else {
      EXPECT_EQ(a_body(), merged_body);
      open = false;
    }
    expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  }
  if (open) {
    const Finished merged =
        finish_void(mw_core_resolve_conflict(core(), text(conflict_id), value(FfiConflictResolution::autoMerge)));
    ASSERT_EQ(merged.code, 0) << merged.error().display();
  }
  EXPECT_EQ(a_body(), merged_body);
  EXPECT_TRUE(conflicts().empty());

  const FfiSyncResult pushed = push(core(), plan);
  // Success is asked for here, not just the absence of a conflict: the merge was made in this
  // notebook and its text still has to reach the cloud.
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed.value)) << "the merge's push made a conflict";
  EXPECT_TRUE(conflicts().empty());
  const auto row = cloud_row("notes", plan);
  EXPECT_EQ(row["is_encrypted"], sealed);
  // In a plain account the row holds the words themselves and is compared directly. Leftovers are
  // looked for in sealed accounts only, because a plain one is meant to keep plain text in the
  // cloud.
  EXPECT_EQ(sealed ? opened(Device::A, row["content"].get<std::string>()) : row["content"].get<std::string>(),
            merged_body);
  if (sealed) {
    for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
  }
}

// The rows with Sealing::never are the measure for the others: the same orders of a plain note,
// held to the same expected texts.
INSTANTIATE_TEST_SUITE_P(
    LocalOrders, FfiCloudSealedLocalConflictOrders,
    ::testing::Values(
        LocalOrderCase{"sealed_first_over_a_pull", Sealing::before_the_note, Change::pull_of_the_other_devices_edit},
        LocalOrderCase{"sealed_first_over_a_pushed_save", Sealing::before_the_note, Change::save_here_then_push},
        LocalOrderCase{"sealed_first_over_an_unpushed_save", Sealing::before_the_note, Change::save_here_unpushed},
        LocalOrderCase{"set_up_after_the_read_over_a_pull", Sealing::between_the_read_and_the_change,
                       Change::pull_of_the_other_devices_edit},
        LocalOrderCase{"set_up_after_the_read_over_a_pushed_save", Sealing::between_the_read_and_the_change,
                       Change::save_here_then_push},
        LocalOrderCase{"set_up_after_the_read_over_an_unpushed_save", Sealing::between_the_read_and_the_change,
                       Change::save_here_unpushed},
        LocalOrderCase{"set_up_after_a_read_before_a_push_over_an_unpushed_save",
                       Sealing::between_the_read_and_the_change, Change::save_here_unpushed, true},
        LocalOrderCase{"sealed_first_saved_locked_over_a_pull", Sealing::before_the_note,
                       Change::pull_of_the_other_devices_edit, false, true},
        LocalOrderCase{"set_up_after_the_read_saved_locked_over_a_pushed_save",
                       Sealing::between_the_read_and_the_change, Change::save_here_then_push, false, true},
        LocalOrderCase{"set_up_after_a_read_before_a_push_saved_locked_over_an_unpushed_save",
                       Sealing::between_the_read_and_the_change, Change::save_here_unpushed, true, true},
        LocalOrderCase{"sealed_first_read_before_a_push", Sealing::before_the_note, Change::none, true},
        LocalOrderCase{"set_up_after_a_read_before_a_push", Sealing::between_the_read_and_the_change, Change::none,
                       true},
        LocalOrderCase{"plain_read_before_a_push", Sealing::never, Change::none, true},
        LocalOrderCase{"plain_over_a_pull", Sealing::never, Change::pull_of_the_other_devices_edit},
        LocalOrderCase{"plain_over_a_pushed_save", Sealing::never, Change::save_here_then_push},
        LocalOrderCase{"plain_over_an_unpushed_save", Sealing::never, Change::save_here_unpushed},
        LocalOrderCase{"plain_read_before_a_push_over_an_unpushed_save", Sealing::never, Change::save_here_unpushed,
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// A note's file that came to hold a sealed text of the account (a
// resolution of an older build wrote one there) is never pushed with it.
TEST_F(FfiCloudSealedResolution, APushWhoseBodyHoldsASealedTextOfTheAccountIsRefused) {
  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  const std::string sealed = cloud_row("notes", plan)["content"].get<std::string>();
  // A real ciphertext of this account is used, taken from the cloud's row. The words typed after
  // it matter: the push has to notice a sealed text inside a longer body, not only a body that is
  // nothing else.
  write(Device::A, plan, sealed + "\ntyped after it\n");
  emulator_.journal().clear();
  const Finished refused = finish_buffer(mw_core_sync_note_to_cloud(core(), text(plan)));
  ASSERT_NE(refused.code, 0) << "a ciphertext went up as the note's text";
  EXPECT_EQ(refused.error().kind, ffi::FfiErrorKind::EncryptionError);
  EXPECT_EQ(cloud_row("notes", plan)["content"], sealed);
  // The row being unchanged would not show a write to another table, so no PATCH to any path is
  // allowed. The journal was emptied just before the push, which keeps the earlier, rightful ones
  // out of the count.
  for (const auto& request : emulator_.journal().requests()) {
    EXPECT_NE(request.method, "PATCH") << request.path << " " << request.body;
  }
}

}  // namespace
}  // namespace mw::test
