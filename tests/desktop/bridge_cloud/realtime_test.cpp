// Realtime changes through the application's core object: the cloud's row
// of a note, as the emulator holds it after the other device's push, handed
// over as JSON text exactly as the application re-encodes it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/security/secret_string.hpp"
#include "tests/desktop/bridge_support/cloud_home.hpp"
#include "tests/support/files.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;

using ffi::FfiSyncResult;
using test::read_file;
using test::wait;

constexpr const char* kSealingPassword = "correct horse battery";

class BridgeCloudRealtime : public test::CloudHome {
 protected:
  void SetUp() override {
    open_connected();
    other_ = &second_device();
    auto root = wait(other_->core.get_root_directory());
    ASSERT_TRUE(root) << root.error().description();
    fs::create_directories(other_->notes_folder());
    auto made = wait(other_->core.create_note(root->id, "Brief", (other_->notes_folder() / "Brief.md").string()));
    ASSERT_TRUE(made) << made.error().description();
    id_ = made->id;
    push_from_other("first words\n");
    auto pulled = wait(core_.pull_all_notes_from_cloud());
    ASSERT_TRUE(pulled) << pulled.error().description();
    ASSERT_EQ(pulled->synced, 1U);
    file_ = config_dir() / "notes" / "Brief.md";
    ASSERT_NE(read_file(file_).find("first words"), std::string::npos);
  }

  void push_from_other(const std::string& body) {
    ASSERT_TRUE(wait(other_->core.update_note_content(id_, body)));
    auto pushed = wait(other_->core.sync_note_to_cloud(id_));
    ASSERT_TRUE(pushed) << pushed.error().description();
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed->value));
  }

  CoreResult<void> applied(const std::string& event, const std::string& table, const std::string& payload) {
    return wait(core_.process_realtime_event(event, table, payload));
  }

  test::CloudDevice* other_ = nullptr;
  std::string id_;
  fs::path file_;
};

TEST_F(BridgeCloudRealtime, TheOtherDevicesRowUpdatesThisDevicesFile) {
  push_from_other("first words\nthe laptop's line\n");
  nlohmann::ordered_json row = cloud_note(id_);
  ASSERT_FALSE(row.is_null());
  // Text the binding must carry as it is: a name beyond ASCII, and a key
  // the core does not read.
  row["name"] = "Brief — café ☕";
  row["shared_with_nobody"] = {{"nested", true}};

  const auto done = applied("UPDATE", "notes", row.dump());
  ASSERT_TRUE(done) << done.error().description();
  EXPECT_NE(read_file(file_).find("the laptop's line"), std::string::npos);
  auto here = wait(core_.get_note(id_));
  ASSERT_TRUE(here) << here.error().description();
  EXPECT_EQ(here->name, "Brief — café ☕");
  EXPECT_EQ(here->version_number, row["version_number"].get<std::int64_t>());

  // Routed by the exact table name: another table's name is no note change.
  nlohmann::ordered_json later = row;
  later["content"] = "not for this table\n";
  later["version_number"] = row["version_number"].get<std::int64_t>() + 1;
  for (const std::string table : {"Notes", "notes ", "note"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(applied("UPDATE", table, later.dump()));
  }
  EXPECT_EQ(read_file(file_).find("not for this table"), std::string::npos);

  // A row the core cannot read comes back as the core's refusal.
  const auto refused = applied("UPDATE", "notes", "{\"id\": 7}");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().core_error(), nullptr) << refused.error().description();
}

TEST_F(BridgeCloudRealtime, ASealedRowNeverReachesTheFileUntilTheKeyIsHere) {
  // The other device seals the text with its vault's key.
  ASSERT_TRUE(wait(other_->core.setup_encryption(SecretString(kSealingPassword))));
  auto sealed = wait(other_->core.encrypt_content("sealed words\n"));
  ASSERT_TRUE(sealed) << sealed.error().description();
  nlohmann::ordered_json row = cloud_note(id_);
  ASSERT_FALSE(row.is_null());
  row["content"] = *sealed;
  row["is_encrypted"] = true;
  row["version_number"] = row["version_number"].get<std::int64_t>() + 1;
  const std::string before = read_file(file_);

  // No key here: the file keeps its text, neither the ciphertext nor a
  // guess at the clear text.
  ASSERT_TRUE(applied("UPDATE", "notes", row.dump()));
  EXPECT_EQ(read_file(file_), before);

  // The same key brought over through its recovery key: the row opens.
  auto recovery = wait(other_->core.export_recovery_key_in_worker(SecretString(kSealingPassword)));
  ASSERT_TRUE(recovery) << recovery.error().description();
  ASSERT_TRUE(wait(core_.import_recovery_key(SecretString(*recovery), SecretString(kSealingPassword))));
  ASSERT_TRUE(applied("UPDATE", "notes", row.dump()));
  const std::string opened = read_file(file_);
  EXPECT_NE(opened.find("sealed words"), std::string::npos);
  EXPECT_EQ(opened.find(*sealed), std::string::npos);
}

}  // namespace
}  // namespace mw::bridge
