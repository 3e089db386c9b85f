// One key per account, in every order a set-up can come in, with a second
// device beside the first: the account's key is recorded in the cloud at
// its set-up (a check value sealed under it), a second set-up is refused
// whether it is made signed in or signed out, a device holding another key
// is told at its sign-in and sends nothing under it, and nothing of either
// device's texts is ever readable in any table or request body.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/encryption/account_key.hpp"
#include "core/encryption/key_file.hpp"
#include "core/ffi/ffi_error.hpp"
#include "tests/core/ffi/sealed_account.hpp"
#include "tests/support/cloud/schema.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiAccountKey;
using ffi::FfiSyncResult;

// How the account's key came to be: A set it up signed in, or signed out
// and then signed in; on an account that held no note then; or on one
// whose notes were sealed before keys were recorded (no row, sealed notes).
enum class Order { signed_in, signed_out_then_sign_in, empty_account, sealed_before_rows };

struct OrderCase {
  const char* name;
  Order order;
};

class FfiCloudAccountKey : public SealedAccountTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  void SetUp() override {
    fs::create_directories(a_notes_);
    fs::create_directories(b_notes_);
    start_a();
  }

  FfiAccountKey key_state(MwCore* handle) {
    const Finished state = sync_call(mw_core_get_account_key_state, handle);
    EXPECT_EQ(state.code, 0) << state.error().display();
    return state.value<FfiAccountKey>();
  }
  // A's key, as its recovery key gives it.
  encryption::EncryptionKey a_key() {
    const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
    EXPECT_EQ(exported.code, 0) << exported.error().display();
    auto bytes = encryption::parse_recovery_key(exported.bytes);
    EXPECT_TRUE(bytes) << bytes.error().display();
    return encryption::EncryptionKey(bytes ? std::move(*bytes) : SecretBytes());
  }
  void forget_recorded_keys() {
    emulator_.with_db([](cloud::Database& db) {
      cloud::TableData& keys = db.data(*cloud::find_table("account_keys"));
      std::vector<cloud::TableData::Seq> all;
      for (const auto& [seq, row] : keys.rows()) all.push_back(seq);
      for (const auto seq : all) keys.erase(seq);
    });
  }
  // A's key set up in the order of the case; A's note pushed sealed.
  std::string set_up_a(Order order) {
    std::string plan;
    if (order != Order::empty_account) {
      plan = note(Device::A, a_notes_, a_root_, "plan", "plan words of A\n");
      EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
    }
    if (order == Order::signed_out_then_sign_in) {
      expect_done(finish_void(mw_core_disconnect_supabase(core())));
      expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
      EXPECT_TRUE(emulator_.rows("account_keys").empty()) << "recorded without a client";
      expect_done(connect_through_entry(core(), session(3600)));
      // A disconnect locks the vault.
      expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
    } else {
      expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
    }
    start_up_sync(Device::A);
    if (order == Order::sealed_before_rows) forget_recorded_keys();
    return plan;
  }
};

TEST_P(FfiCloudAccountKey, OneKeyForTheAccountAndNothingReadableWhateverTheOrder) {
  const Order order = GetParam().order;
  // On the empty account no note of A's tells B of the key until the end.
  std::string plan = set_up_a(order);
  ASSERT_FALSE(HasFailure());
  if (order == Order::empty_account) {
    ASSERT_TRUE(emulator_.rows("notes").empty());
  }
  EXPECT_EQ(key_state(core()), FfiAccountKey::Held);
  start_b();
  start_up_sync(Device::B);
  const Finished b_root = finish_buffer(mw_core_get_root_directory(b()));
  ASSERT_EQ(b_root.code, 0) << b_root.error().display();
  const std::string b_root_id = b_root.value<ffi::FfiDirectory>().id;

  // B, signed in, holds no key: the account has one, so B's set-up is
  // refused and B's note waits.
  EXPECT_EQ(key_state(b()), FfiAccountKey::Missing);
  const Finished refused = finish_void(mw_core_setup_encryption(b(), text(b_password)));
  ASSERT_NE(refused.code, 0) << "B set up a second key";
  EXPECT_EQ(refused.error().message, ffi::another_key_refusal_text);
  const std::string waits = note(Device::B, b_notes_, b_root_id, "waits", "words B made without a key\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), waits).value));
  (void)sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(cloud_row("notes", waits), nullptr) << cloud_row("notes", waits).dump();

  // B signed out sets a key up (nothing can refuse it then); its sign-in
  // tells it that key is not the account's, and nothing goes up under it.
  expect_done(finish_void(mw_core_disconnect_supabase(b())));
  expect_done(finish_void(mw_core_setup_encryption(b(), text(b_password))));
  expect_done(connect_through_entry(b(), session(3600)));
  expect_done(finish_void(mw_core_unlock_vault(b(), text(b_password))));
  EXPECT_EQ(key_state(b()), FfiAccountKey::OtherKey);
  const std::string other = note(Device::B, b_notes_, b_root_id, "other", "words B sealed under its own key\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), other).value));
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), waits).value));
  start_up_sync(Device::B);
  EXPECT_EQ(cloud_row("notes", other), nullptr) << cloud_row("notes", other).dump();
  EXPECT_EQ(cloud_row("notes", waits), nullptr) << cloud_row("notes", waits).dump();
  // Its own notes stay here, as they were.
  EXPECT_NE(read(Device::B, other).find("words B sealed under its own key"), std::string::npos);
  EXPECT_NE(read(Device::B, waits).find("words B made without a key"), std::string::npos);

  // A's next sync (which asks again) records the key where no row was.
  if (order == Order::empty_account) {
    plan = note(Device::A, a_notes_, a_root_, "plan", "plan words of A\n");
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  }
  start_up_sync(Device::A);
  const auto recorded = emulator_.rows("account_keys");
  ASSERT_EQ(recorded.size(), 1U) << "one key for the account";
  EXPECT_TRUE(encryption::opens_key_check(a_key(), recorded.front()["key_check"].get<std::string>()))
      << "the account's key is A's";
  for (const auto& row : emulator_.rows("notes")) {
    EXPECT_EQ(row["is_encrypted"], true) << row.dump();
    EXPECT_EQ(opened(Device::A, row["content"].get<std::string>()), "plan words of A\n") << row.dump();
  }
  EXPECT_EQ(cloud_row("notes", plan)["is_encrypted"], true);
  for (const std::string& leftover : plain_leftovers()) {
    // A's own note went up plain before any key in the orders that push first.
    if (order != Order::empty_account && leftover.find("plan words of A") != std::string::npos) continue;
    ADD_FAILURE() << leftover;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, FfiCloudAccountKey,
                         ::testing::Values(OrderCase{"signed_in", Order::signed_in},
                                           OrderCase{"signed_out_then_sign_in", Order::signed_out_then_sign_in},
                                           OrderCase{"empty_account", Order::empty_account},
                                           OrderCase{"sealed_before_rows", Order::sealed_before_rows}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two devices set up at once on an account with no key: the key the cloud
// records first is the account's. The other device found no key when it
// asked, made one, and learns of the first as it records its own: its
// set-up is refused and its key file goes, so that it can import the
// account's key.
TEST_F(FfiCloudAccountKey, ASetUpThatLosesTheRaceToRecordItsKeyIsRefusedAndLeavesNoKey) {
  const auto first = encryption::EncryptionKey::generate();
  auto check = encryption::seal_key_check(first);
  ASSERT_TRUE(check) << check.error().display();
  emulator_.seed("account_keys",
                 nlohmann::json::array({nlohmann::json{{"user_id", session(3600).user_id}, {"key_check", *check}}}));
  // Asked before the other's row was there.
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/account_keys", .nth = 1, .status = 200, .body = "[]"});

  const Finished refused = finish_void(mw_core_setup_encryption(core(), text(a_password)));
  ASSERT_NE(refused.code, 0) << "a second key was set up";
  EXPECT_EQ(refused.error().message, ffi::another_key_refusal_text);
  const Finished status = sync_call(mw_core_get_encryption_status, core());
  ASSERT_EQ(status.code, 0);
  EXPECT_FALSE(status.value<ffi::FfiEncryptionStatus>().is_configured) << "the losing key stayed";
  ASSERT_EQ(emulator_.rows("account_keys").size(), 1U);
  EXPECT_EQ(emulator_.rows("account_keys").front()["key_check"], *check);
}

// A hosted project made before keys were recorded has no "account_keys"
// table: a plain account still syncs, a set-up still seals, and a second
// device's set-up is refused by the sealed notes the first one sent.
TEST_F(FfiCloudAccountKey, ACloudWithoutTheKeysTableSyncsAndTellsTheKeyBySealedNotes) {
  const std::string body = R"({"code":"42P01","message":"relation \"public.account_keys\" does not exist"})";
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/account_keys", .status = 404, .body = body});
  emulator_.add_fault({.method = "POST", .path = "/rest/v1/account_keys", .status = 404, .body = body});

  const std::string plain = note(Device::A, a_notes_, a_root_, "plain", "plain words of A\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plain).value));
  EXPECT_EQ(cloud_row("notes", plain)["is_encrypted"], false);

  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  start_up_sync(Device::A);
  EXPECT_EQ(key_state(core()), FfiAccountKey::Held);
  EXPECT_EQ(cloud_row("notes", plain)["is_encrypted"], true);
  EXPECT_EQ(opened(Device::A, cloud_row("notes", plain)["content"].get<std::string>()), "plain words of A\n");

  start_b();
  start_up_sync(Device::B);
  EXPECT_EQ(key_state(b()), FfiAccountKey::Missing);
  const Finished refused = finish_void(mw_core_setup_encryption(b(), text(b_password)));
  ASSERT_NE(refused.code, 0) << "B set up a second key";
  EXPECT_EQ(refused.error().message, ffi::another_key_refusal_text);
  EXPECT_TRUE(emulator_.rows("account_keys").empty());
}

}  // namespace
}  // namespace mw::test
