/*
 * Checks EncryptionService against a core whose vault lives in a temporary directory. Both work on
 * the same vault: it is set up and unlocked through the core, while the service seals, opens,
 * locks and reports the state it finds. Tests begin with set_up_vault unless a missing vault is
 * their subject, and the two sides are compared by letting one open what the other sealed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/services/encryption_service.hpp"
#include "tests/desktop/services/core_homes.hpp"

namespace mw::services {
namespace {

using Sealing = EncryptionErrorKind;

constexpr const char* vault_password = "a long vault password";

template <class T>
std::string failure_text(const EncryptionResult<T>& result) {
  return result ? std::string("succeeded") : result.error().description();
}

// A home of its own: the vault needs no cloud.
class EncryptionServiceTest : public ::testing::Test {
 protected:
  // Takes the home as an argument so that a second vault can be made beside the first. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  void set_up_vault(test_support::CoreHome& home) {
    auto made = test_support::wait(home.core.setup_encryption(SecretString(vault_password)));
    ASSERT_TRUE(made) << made.error().description();
  }

  // Members are built in this order and destroyed in reverse, so the variable is unset before the
  // core home exists and until after it is gone. The service comes last because it is given the
  // home's core and paths.
  test::ScopedEnv no_session_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::ManualClock clock_;
  test::TempDir config_;
  test_support::CoreHome home_{clock_, config_.path()};
  EncryptionService service_{home_.core, home_.paths};
};

TEST_F(EncryptionServiceTest, WithoutAVaultNothingIsConfiguredOrUnlocked) {
  ASSERT_TRUE(service_.key_file_path());
  EXPECT_EQ(*service_.key_file_path(), *home_.paths.home_data_dir() / "keys.enc");
  EXPECT_FALSE(service_.is_configured());
  EXPECT_FALSE(service_.is_unlocked());
  auto sealed = test_support::wait(service_.encrypt("note"));
  ASSERT_FALSE(sealed);
  // A vault that was never made is reported just like a locked one.
  EXPECT_EQ(sealed.error(), (EncryptionError{Sealing::vault_locked, {}}));
  EXPECT_EQ(sealed.error().description(), "Encryption is locked");
  // With an open vault the same text gives decryption_failed, so the lock is checked before the
  // content is looked at.
  EXPECT_EQ(test_support::wait(service_.decrypt("AAAA")).error().kind, Sealing::vault_locked);

  // Any file where the key file goes counts, even an empty one.
  std::filesystem::create_directories(service_.key_file_path()->parent_path());
  std::ofstream(*service_.key_file_path()).close();
  EXPECT_TRUE(service_.is_configured());
}

TEST_F(EncryptionServiceTest, WhatOneSealsTheOtherOpens) {
  set_up_vault(home_);
  EXPECT_TRUE(service_.is_configured());
  EXPECT_TRUE(service_.is_unlocked());

  // Holds characters of two, three and four bytes in UTF-8, so the round trip also covers text
  // beyond ASCII.
  const std::string text = "Grüße, vault — 🗝";
  auto first = test_support::wait(service_.encrypt(text));
  auto second = test_support::wait(service_.encrypt(text));
  ASSERT_TRUE(first && second) << failure_text(first);
  EXPECT_NE(*first, *second) << "a fresh nonce every time";
  auto opened_by_core = test_support::wait(home_.core.decrypt_content(*first));
  ASSERT_TRUE(opened_by_core) << opened_by_core.error().description();
  EXPECT_EQ(*opened_by_core, text);

  auto sealed_by_core = test_support::wait(home_.core.encrypt_content(text));
  ASSERT_TRUE(sealed_by_core) << sealed_by_core.error().description();
  auto opened = test_support::wait(service_.decrypt(*sealed_by_core));
  ASSERT_TRUE(opened) << failure_text(opened);
  EXPECT_EQ(*opened, text);
}

TEST_F(EncryptionServiceTest, LockingIsTheCoresAndSoIsUnlocking) {
  set_up_vault(home_);
  ASSERT_TRUE(test_support::wait(service_.lock()));
  EXPECT_FALSE(service_.is_unlocked());
  EXPECT_EQ(test_support::wait(service_.encrypt("note")).error().kind, Sealing::vault_locked);

  // The service's own password calls point to the core's and change nothing.
  for (const auto& refused : {service_.setup(SecretString(vault_password)),
                              service_.unlock(SecretString(vault_password))}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Sealing::encryption_failed);
    EXPECT_NE(refused.error().description().find("core"), std::string::npos) << refused.error().description();
  }
  // The password given above was the right one, so staying locked shows that the refused calls had
  // no effect.
  EXPECT_FALSE(service_.is_unlocked());

  auto unlocked = test_support::wait(home_.core.unlock_vault(SecretString(vault_password)));
  ASSERT_TRUE(unlocked) << unlocked.error().description();
  // The service was not told of the unlocking; it sees the core's state by itself.
  EXPECT_TRUE(service_.is_unlocked());
  EXPECT_TRUE(test_support::wait(service_.encrypt("note")));
}

TEST_F(EncryptionServiceTest, ContentIsRefusedPastTheLimitOrWhenItIsNoText) {
  set_up_vault(home_);
  // An empty `refusal` means that the text must be sealed and opened again; otherwise the error
  // must match in kind and message.
  struct Case {
    const char* name;
    std::string text;
    std::optional<EncryptionError> refusal;
  };
  // The limit counts bytes and is inclusive: a text of exactly that size passes and one byte more
  // is refused. In "caf\xe9" the last byte would open a three-byte UTF-8 sequence, but nothing
  // follows it.
  const Case cases[] = {
      {"exactly the limit", std::string(max_sealed_content, 'a'), std::nullopt},
      {"one byte over", std::string(max_sealed_content + 1, 'a'), EncryptionError{Sealing::content_too_large, {}}},
      {"no UTF-8", "caf\xe9", EncryptionError{Sealing::encryption_failed, "Invalid UTF-8 content"}},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sealed = test_support::wait(service_.encrypt(c.text));
    if (c.refusal) {
      ASSERT_FALSE(sealed);
      EXPECT_EQ(sealed.error(), *c.refusal);
    } else {
      ASSERT_TRUE(sealed) << failure_text(sealed);
      auto opened = test_support::wait(service_.decrypt(*sealed));
      ASSERT_TRUE(opened) << failure_text(opened);
      // Comparing sizes keeps a failure from printing the whole of a very large text.
      EXPECT_EQ(opened->size(), c.text.size());
    }
  }
  EXPECT_EQ(EncryptionError{Sealing::content_too_large}.description(), "Content too large (max 10 MiB)");
}

TEST_F(EncryptionServiceTest, ContentOfAnotherVaultOrDamagedContentDoesNotOpen) {
  set_up_vault(home_);
  test::TempDir other_config;
  test_support::CoreHome other(clock_, other_config.path());
  // Both vaults get the same password, so the refusal below shows that the password alone does not
  // decide the key.
  set_up_vault(other);
  auto theirs = test_support::wait(other.core.encrypt_content("their note"));
  ASSERT_TRUE(theirs) << theirs.error().description();

  // One text properly sealed under another key and two that were never sealed; all three must end
  // in the same error kind.
  for (const std::string& sealed : {*theirs, std::string("not sealed at all"), std::string("AAAA")}) {
    SCOPED_TRACE(sealed);
    auto opened = test_support::wait(service_.decrypt(sealed));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, Sealing::decryption_failed);
    EXPECT_FALSE(opened.error().message.empty());
  }
  EXPECT_TRUE(service_.is_unlocked()) << "a failed opening leaves the vault open";
}

}  // namespace
}  // namespace mw::services
