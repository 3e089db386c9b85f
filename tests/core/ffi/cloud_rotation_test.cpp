// A key rotation on a device whose notes the cloud holds sealed, through the
// C entries against the emulator: the cloud's copies go to the new key with
// the notebook's, so that another device importing the new recovery key
// opens every one; a rotation the cloud stops part-way is finished by the
// next call.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/cloud/journal.hpp"

namespace mw::test {
namespace {

using ffi::FfiSyncResult;

constexpr std::string_view vault_password = "correct horse battery";

class FfiCloudRotation : public CloudTreeTest {
 protected:
  ~FfiCloudRotation() override {
    MwCallStatus status{};
    if (other_ != nullptr) mw_core_free(other_, &status);
  }
  void TearDown() override {
    CloudTreeTest::TearDown();
    if (other_ != nullptr) other_->core->disconnect_cloud();
  }

  void SetUp() override {
    CloudTreeTest::SetUp();
    connect();
    ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(vault_password))).code, 0);
    for (const std::string_view name : {"plan", "diary", "recipes"}) {
      const std::string body = std::string(name) + " words\n";
      const std::string id = note_in(root_, name, body);
      const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
      ASSERT_EQ(pushed.code, 0) << pushed.error().display();
      ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed.value<FfiSyncResult>().value));
      ASSERT_EQ(cloud_row("notes", id)["is_encrypted"], true) << "pushed while the vault is open";
      notes_made_.push_back({id, body});
    }
  }

  Finished rotate() { return finish_void(mw_core_rotate_encryption_key(core(), text(vault_password))); }

  // Another device of the user: a core object in a home of its own, which
  // imports this vault's recovery key and reads the cloud's copies.
  MwCore* other() {
    if (other_ == nullptr) {
      other_ = ffi::abi::new_handle(ffi::MarblewickCore::make(user_paths(dir_ / "b-home", dir_ / "b-config")));
      other_->core->connect_cloud(signed_in_client(), std::string(cloud_email));
    }
    MwCallStatus status{};
    return mw_core_clone(other_, &status);
  }
  void import_recovery_key() {
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(vault_password));
    ASSERT_EQ(exported.code, 0) << exported.error().display();
    const Finished imported =
        finish_void(mw_core_import_recovery_key(other(), text(exported.bytes), text("another password here")));
    ASSERT_EQ(imported.code, 0) << imported.error().display();
  }
  // The other device's reading of the note: the cloud's copy, opened.
  Finished read_on_other(const std::string& id) {
    const Finished fetched = finish_buffer(mw_core_fetch_note_content_from_cloud(other(), text(id)));
    if (fetched.code != 0) return fetched;
    return finish_buffer(mw_core_decrypt_content(other(), text(fetched.bytes)));
  }
  void expect_other_reads_every_note() {
    for (const auto& [id, body] : notes_made_) {
      const Finished read = read_on_other(id);
      ASSERT_EQ(read.code, 0) << id << ": " << read.error().display();
      EXPECT_EQ(read.bytes, body);
    }
  }

  struct Made {
    std::string id;
    std::string body;
  };
  std::vector<Made> notes_made_;
  MwCore* other_ = nullptr;
};

TEST_F(FfiCloudRotation, AnotherDeviceWithTheNewRecoveryKeyReadsEveryNote) {
  std::vector<std::int64_t> versions;
  for (const auto& made : notes_made_) versions.push_back(cloud_version(made.id));
  const Finished rotated = rotate();
  ASSERT_EQ(rotated.code, 0) << rotated.error().display();
  import_recovery_key();
  expect_other_reads_every_note();

  // Only the sealing changed: versions stay, and the next push finds the
  // cloud in step and sends no text.
  emulator_.journal().clear();
  for (std::size_t at = 0; at < notes_made_.size(); ++at) {
    EXPECT_EQ(cloud_version(notes_made_[at].id), versions[at]);
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(notes_made_[at].id)));
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_EQ(cloud_version(notes_made_[at].id), versions[at]);
  }
  for (const auto& request : emulator_.journal().requests()) {
    EXPECT_EQ(request.body.find("\"content\""), std::string::npos) << request.method << " " << request.path;
  }
  expect_other_reads_every_note();
}

TEST_F(FfiCloudRotation, ARotationTheCloudStopsPartWayIsFinishedByTheNextCall) {
  // The second note's new sealing refused: the first is under the new key
  // already, the others still under the old one, which the key file keeps.
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .nth = 2, .status = 400});
  const Finished stopped = rotate();
  ASSERT_EQ(stopped.code, 1);

  const Finished finished = rotate();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  import_recovery_key();
  expect_other_reads_every_note();
}

}  // namespace
}  // namespace mw::test
