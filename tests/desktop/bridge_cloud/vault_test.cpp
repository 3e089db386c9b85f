// The vault through the application's core object: the password and the
// recovery key cross as secrets, and a text sealed before the key was lost
// opens again after the recovery key is imported.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/security/secret_string.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::bridge {
namespace {

using ffi::FfiEncryptionStatus;
using ffi::FfiErrorKind;
using test::wait;

// Both passwords are searched for in the log at the end, so they have to be texts that would not
// turn up there by chance.
constexpr const char* kVaultPassword = "correct horse battery";
constexpr const char* kNewVaultPassword = "a new password here";

// The notebook is never opened here: the encryption calls work on the core without it.
class BridgeCloudVault : public test::CoreHome {
 protected:
  // The first flag tells that encryption is set up, the second that the vault is open: {true,
  // true} after the set-up, {true, false} once locked, {false, false} after a reset.
  FfiEncryptionStatus status() {
    auto found = wait(core_.get_encryption_status_in_worker());
    EXPECT_TRUE(found) << found.error().description();
    return found ? *found : FfiEncryptionStatus{};
  }
  static void expect_kind(const CallError& error, FfiErrorKind kind) {
    ASSERT_NE(error.core_error(), nullptr) << error.description();
    EXPECT_EQ(error.core_error()->kind, kind) << error.description();
  }
};

// One sealed text is carried through the whole sequence, so each step depends on the state the one
// before has left.
TEST_F(BridgeCloudVault, SetUpLockUnlockAndRecoverThroughTheRecoveryKey) {
  // Has to exist before the first password crosses, so that the search at the end covers the whole
  // sequence.
  test::LogCapture log;
  auto set_up = wait(core_.setup_encryption(SecretString(kVaultPassword)));
  ASSERT_TRUE(set_up) << set_up.error().description();
  EXPECT_EQ(status(), (FfiEncryptionStatus{true, true}));
  auto sealed = wait(core_.encrypt_content("sealed before the loss"));
  ASSERT_TRUE(sealed) << sealed.error().description();
  // Without this an encryption that returned its input unchanged would pass the round trips below.
  EXPECT_EQ(sealed->find("sealed before the loss"), std::string::npos);

  ASSERT_TRUE(wait(core_.lock_vault()));
  EXPECT_EQ(status(), (FfiEncryptionStatus{true, false}));
  // A locked vault and a wrong password are different kinds, VaultLocked here and EncryptionError
  // below, so a caller can tell them apart.
  auto locked_read = wait(core_.decrypt_content(*sealed));
  ASSERT_FALSE(locked_read);
  expect_kind(locked_read.error(), FfiErrorKind::VaultLocked);

  auto wrong = wait(core_.unlock_vault(SecretString(std::string("not the password at all"))));
  ASSERT_FALSE(wrong);
  expect_kind(wrong.error(), FfiErrorKind::EncryptionError);
  auto unlocked = wait(core_.unlock_vault(SecretString(kVaultPassword)));
  ASSERT_TRUE(unlocked) << unlocked.error().description();
  auto opened = wait(core_.decrypt_content(*sealed));
  ASSERT_TRUE(opened) << opened.error().description();
  EXPECT_EQ(*opened, "sealed before the loss");

  // Has to come before the reset, which leaves no key to export. The password is passed although
  // the vault is open at this point.
  auto recovery = wait(core_.export_recovery_key_in_worker(SecretString(kVaultPassword)));
  ASSERT_TRUE(recovery) << recovery.error().description();
  ASSERT_FALSE(recovery->empty());

  // The key file gone: nothing opens the sealed text until the key is back.
  ASSERT_TRUE(wait(core_.reset_encryption()));
  EXPECT_EQ(status(), (FfiEncryptionStatus{false, false}));
  // The import sets a new password and leaves the vault open, so the sealed text can be read
  // without an unlock in between.
  auto imported = wait(core_.import_recovery_key(SecretString(*recovery), SecretString(kNewVaultPassword)));
  ASSERT_TRUE(imported) << imported.error().description();
  EXPECT_EQ(status(), (FfiEncryptionStatus{true, true}));
  auto recovered = wait(core_.decrypt_content(*sealed));
  ASSERT_TRUE(recovered) << recovered.error().description();
  EXPECT_EQ(*recovered, "sealed before the loss");

  // The new password is the one the key file now opens with.
  ASSERT_TRUE(wait(core_.lock_vault()));
  // The old password must fail, and that failure must not keep the new one from working on the
  // next line.
  EXPECT_FALSE(wait(core_.unlock_vault(SecretString(kVaultPassword))));
  ASSERT_TRUE(wait(core_.unlock_vault(SecretString(kNewVaultPassword))));

  // Searched after the last call that took a secret, so a leak from any earlier step would show.
  for (const std::string& secret : {std::string(kVaultPassword), std::string(kNewVaultPassword), *recovery}) {
    EXPECT_EQ(log.text().find(secret), std::string::npos) << "a secret reached the log";
  }
}

}  // namespace
}  // namespace mw::bridge
