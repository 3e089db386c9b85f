// One device signed out of an account and into another, through the C
// entries, with the notes and the key file of the first left on it: no row
// of the second account holds a word of the first, none of the first's
// notes goes up under the second (plain or sealed), the first's key is
// never recorded as the second's, and the device says how many notes of
// the other account stay on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "core/ffi/ffi_error.hpp"
#include "tests/core/ffi/sealed_account.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiSyncResult;

constexpr const char* second_email = "second@example.com";
constexpr const char* second_password = "passphrase456";

struct SwitchCase {
  const char* name;
  bool first_encrypted;  // the first account's notes are sealed
  bool key_here;         // the device holds the first account's key, unlocked
  bool held_note;        // a note of the first waits on the device, never sent
};

class FfiAccountSwitch : public SealedAccountTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  void SetUp() override {
    fs::create_directories(a_notes_);
    second_id_ = emulator_.auth().add_user(second_email, second_password);
  }

  AuthTokens second_session() {
    auto signed_in = emulator_.auth().sign_in(second_email, second_password);
    EXPECT_TRUE(signed_in);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return AuthTokens{.access_token = SecretString(signed_in->access_token),
                      .refresh_token = SecretString(signed_in->refresh_token),
                      .user_id = signed_in->user_id,
                      .email = signed_in->email,
                      .expires_at = static_cast<std::uint64_t>(now + 3600)};
  }
  // Every text cell of the second account's rows that holds a word the
  // first account's notes had.
  std::vector<std::string> first_words_in_second() {
    std::vector<std::string> found;
    for (const std::string_view table : {"notes", "note_versions", "account_keys", "conflicts"}) {
      for (const auto& row : emulator_.rows(table)) {
        if (!row.contains("user_id") || row["user_id"] != second_id_) continue;
        for (const auto& [column, cell] : row.items()) {
          if (!cell.is_string()) continue;
          for (const std::string& words : texts_ever_) {
            if (cell.get<std::string>().find(words) != std::string::npos) {
              found.push_back(std::string(table) + "." + column + " holds \"" + words + "\"");
            }
          }
        }
      }
    }
    return found;
  }
  std::size_t second_rows(std::string_view table) {
    return static_cast<std::size_t>(std::ranges::count_if(
        emulator_.rows(table), [&](const auto& row) { return row.contains("user_id") && row["user_id"] == second_id_; }));
  }

  std::string second_id_;
};

TEST_P(FfiAccountSwitch, NothingOfTheFirstAccountReachesTheSecond) {
  const SwitchCase c = GetParam();
  start_a();
  const std::string sent = note(Device::A, a_notes_, a_root_, "sent", "words the first account synced\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), sent).value));
  if (c.first_encrypted) {
    expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
    start_up_sync(Device::A);
    ASSERT_EQ(emulator_.rows("account_keys").size(), 1u);
    if (!c.key_here) {
      // The key file leaves this device: it holds the account's notes
      // without their key, as a second device does.
      core_->core->disconnect_cloud();
      MwCallStatus status{};
      mw_core_free(core_, &status);
      fs::remove(dir_ / "home" / ".marblewick" / "keys.enc");
      fs::remove(dir_ / "home" / ".marblewick" / "keys.enc.account");
      core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
      start_a();
    }
  }
  std::string held;
  if (c.held_note) {
    held = note(Device::A, a_notes_, a_root_, "held", "words held for the first account\n");
    const auto pushed = push(core(), held);
    if (c.first_encrypted && !c.key_here) {
      EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(pushed.value)) << "sent without the key";
    }
  }

  // Signed out, then into the second account, and the pass a sign-in runs.
  expect_done(finish_void(mw_core_sign_out(core())));
  expect_done(connect_through_entry(core(), second_session()));
  if (c.first_encrypted && c.key_here) expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  start_up_sync(Device::A);
  const auto all = sync_all(core(), &mw_core_sync_all_notes_to_cloud);

  for (const std::string& leftover : first_words_in_second()) ADD_FAILURE() << leftover;
  EXPECT_EQ(second_rows("account_keys"), 0u) << "the first account's key was recorded as the second's";
  const std::size_t others = c.held_note ? 2 : 1;
  const std::string told = std::to_string(others) + (others == 1 ? " note of another account stays on this device"
                                                                  : " notes of another account stay on this device");
  EXPECT_NE(std::ranges::find(all.errors, told), all.errors.end()) << "not told: " << told;
  // The first account's notes stay here as they were.
  EXPECT_NE(read(Device::A, sent).find("words the first account synced"), std::string::npos);
  if (c.held_note) {
    EXPECT_NE(read(Device::A, held).find("words held for the first account"), std::string::npos);
  }

  // A note written under the second account is the second's.
  const Finished root = finish_buffer(mw_core_get_root_directory(core()));
  ASSERT_EQ(root.code, 0) << root.error().display();
  const std::string mine =
      note(Device::A, a_notes_, root.value<ffi::FfiDirectory>().id, "second's", "words of the second account\n");
  const auto pushed = push(core(), mine);
  if (!(c.first_encrypted && c.key_here)) {
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed.value));
    EXPECT_EQ(cloud_row("notes", mine)["user_id"], second_id_);
    EXPECT_EQ(cloud_row("notes", mine)["is_encrypted"], false) << "sealed under a key the second never set up";
  } else {
    // The key held here is the first's: nothing goes up under it.
    EXPECT_EQ(cloud_row("notes", mine), nullptr) << cloud_row("notes", mine).dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, FfiAccountSwitch,
    ::testing::Values(SwitchCase{"plain", false, false, false}, SwitchCase{"plain_held", false, false, true},
                      SwitchCase{"sealed_no_key", true, false, false}, SwitchCase{"sealed_no_key_held", true, false, true},
                      SwitchCase{"sealed_key_here", true, true, false}, SwitchCase{"sealed_key_here_held", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::test
