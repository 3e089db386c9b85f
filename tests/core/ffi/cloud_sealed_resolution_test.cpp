// A conflict of a sealed note resolved on the device that holds the key,
// each way, with the vault locked and unlocked: locked, the resolution
// waits for the unlock and says so, changing nothing; unlocked, the
// resolved text is made here of the opened sides, sealed again in the
// cloud under the key's hash, and written to the file in plain text. No
// file ever takes a ciphertext as its text, and no push sends one.

#include <gtest/gtest.h>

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

struct ResolutionCase {
  const char* name;
  FfiConflictResolution resolution;
  bool locked;
  const char* body;  // what the note holds once resolved
};

constexpr std::string_view base_text = "first line\nsecond line\nthird line\n";
constexpr std::string_view a_text = "first line\nsecond line\nthird line by A\n";
constexpr std::string_view b_text = "first line by B\nsecond line\nthird line\n";
constexpr std::string_view merged_text = "first line by B\nsecond line\nthird line by A\n";

class SealedResolutionTest : public SealedAccountTest {
 protected:
  void SetUp() override {
    fs::create_directories(a_notes_);
    fs::create_directories(b_notes_);
    start_a();
  }
  // The note's body in A's file (its metadata block left out).
  std::string a_body() {
    const std::string whole = read_file(a_notes_ / "plan.md");
    const auto end = whole.find("---\n", 4);
    return whole.starts_with("---\n") && end != std::string::npos ? whole.substr(end + 4) : whole;
  }
  std::vector<ffi::FfiConflictInfo> conflicts() {
    const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(core()));
    EXPECT_EQ(listed.code, 0) << listed.error().display();
    return listed.code == 0 ? listed.value<std::vector<ffi::FfiConflictInfo>>() : std::vector<ffi::FfiConflictInfo>{};
  }
  encryption::EncryptionKey a_key() {
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    auto bytes = encryption::parse_recovery_key(exported.bytes);
    return encryption::EncryptionKey(bytes ? std::move(*bytes) : SecretBytes());
  }
};

class FfiCloudSealedResolution : public SealedResolutionTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(FfiCloudSealedResolution, NoCiphertextInAnyFileOrPushWhicheverWayAndWhateverTheVault) {
  const ResolutionCase& c = GetParam();
  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  start_b();
  expect_done(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))));
  start_up_sync(Device::B);
  write(Device::B, plan, std::string(b_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
  write(Device::A, plan, std::string(a_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  const auto met = conflicts();
  ASSERT_EQ(met.size(), 1U);
  const std::string sealed_before = cloud_row("notes", plan)["content"].get<std::string>();

  if (c.locked) {
    expect_done(finish_void(mw_core_lock_vault(core())));
    const Finished waits = finish_void(mw_core_resolve_conflict(core(), text(met.front().id), value(c.resolution)));
    ASSERT_NE(waits.code, 0) << "resolved without opening its sides";
    EXPECT_EQ(waits.error().kind, ffi::FfiErrorKind::VaultLocked) << waits.error().display();
    EXPECT_EQ(a_body(), a_text) << "the file changed while the resolution waits";
    EXPECT_EQ(cloud_row("notes", plan)["content"], sealed_before);
    EXPECT_EQ(emulator_.rows("conflicts").front()["resolved"], false);
    expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  }
  emulator_.journal().clear();
  expect_done(finish_void(mw_core_resolve_conflict(core(), text(met.front().id), value(c.resolution))));

  EXPECT_EQ(a_body(), c.body);
  const auto row = cloud_row("notes", plan);
  EXPECT_EQ(row["is_encrypted"], true);
  EXPECT_EQ(opened(Device::A, row["content"].get<std::string>()), c.body) << row.dump();
  const auto key = a_key();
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
    if (request.method != "PATCH" || request.path != "/rest/v1/notes") continue;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("content")) continue;
    const std::string text = opened(Device::A, body["content"].get<std::string>());
    EXPECT_FALSE(text.starts_with("<")) << "a note text that does not open: " << request.body;
    EXPECT_FALSE(text.contains(sealed_before)) << text;
  }
  // B takes the resolution as the text, plain in its file.
  start_up_sync(Device::B);
  EXPECT_NE(read(Device::B, plan).find("typed after the resolution"), std::string::npos);
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
}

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

TEST_P(FfiCloudSealedConflictBase, AConflictOfANoteSealedByTheSetUpKeepsItsBase) {
  const bool set_up_first = GetParam();
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  start_b();
  start_up_sync(Device::B);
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
  if (!set_up_first) {
    set_up();
    (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  }
  const auto met = conflicts();
  ASSERT_EQ(met.size(), 1U);
  const auto stored = emulator_.rows("conflicts").front();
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

// A note's file that came to hold a sealed text of the account (a
// resolution of an older build wrote one there) is never pushed with it.
TEST_F(FfiCloudSealedResolution, APushWhoseBodyHoldsASealedTextOfTheAccountIsRefused) {
  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", std::string(base_text));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  const std::string sealed = cloud_row("notes", plan)["content"].get<std::string>();
  write(Device::A, plan, sealed + "\ntyped after it\n");
  emulator_.journal().clear();
  const Finished refused = finish_buffer(mw_core_sync_note_to_cloud(core(), text(plan)));
  ASSERT_NE(refused.code, 0) << "a ciphertext went up as the note's text";
  EXPECT_EQ(refused.error().kind, ffi::FfiErrorKind::EncryptionError);
  EXPECT_EQ(cloud_row("notes", plan)["content"], sealed);
  for (const auto& request : emulator_.journal().requests()) {
    EXPECT_NE(request.method, "PATCH") << request.path << " " << request.body;
  }
}

}  // namespace
}  // namespace mw::test
