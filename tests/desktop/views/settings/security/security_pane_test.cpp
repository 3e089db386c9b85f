// The Security pane, over the application state and the real core in a
// temporary home, and over a scripted vault for what the core will not do
// on demand (a lock that fails). "Locked" shows only when the vault reads
// locked; a refused password shows the vault's answer and leaves the field
// empty; a sheet closed without finishing reads nothing again.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"
#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"
#include "desktop/views/settings/security/security_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/settings/encryption/fake_encryption_provider.hpp"

namespace mw::views::settings {
namespace security_pane_tests {

namespace fs = std::filesystem;

// Shared by the set-up helper and the tests, so a later unlock gives the very passphrase the vault
// was set up with.
constexpr const char* vault_password = "a long vault passphrase";

// Long enough for an Argon2 derivation on a loaded machine.
bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

// Status line and button text compared as one value, so a mismatch prints both, as in "Locked /
// Unlock". A status beside the wrong action then fails a single check.
struct Shown {
  std::string status;
  std::string action;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.status << " / " << s.action; }
};
// Converts to std::string so that a failed comparison prints readable text.
Shown shown(const SecurityPaneController& pane) {
  return {pane.status_text().toStdString(), pane.action_text().toStdString()};
}

// Runs the pane over the real core, so each step is checked twice: in what the pane shows and in
// what the vault itself answers.
class SecurityPaneCoreTest : public test::StartedStateHome {
 protected:
  // ASSERT macros need a void function, so a missing data directory is recorded with EXPECT and an
  // empty path is returned. Nothing exists at an empty path, so the caller's check fails instead
  // of an empty optional being read.
  fs::path key_file() const {
    const auto data_dir = paths().home_data_dir();
    EXPECT_TRUE(data_dir);
    return data_dir ? *data_dir / "keys.enc" : fs::path();
  }
  // Asks the vault rather than the pane, giving the tests a second source to hold the pane's text
  // against.
  bool core_unlocked() { return test::wait(state_->vault().is_unlocked()); }

  // Needs a vault not yet configured, for only then does the pane's action open the set-up sheet.
  // A failed ASSERT in here leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  void set_up(SecurityPaneController& pane) {
    pane.performAction();
    EncryptionSetupSheetController* sheet = pane.setup_sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->set_password(QString::fromUtf8(vault_password));
    sheet->set_confirm_password(QString::fromUtf8(vault_password));
    sheet->setUp();
    // Read before the event loop turns again, so the work has begun but its outcome has not been
    // delivered.
    ASSERT_TRUE(sheet->is_loading()) << sheet->error_message().toStdString();
    // The vault has the password: the fields let it go while it works.
    QTest::qWait(0);
    // The set-up may have finished during that turn and taken its sheet with it. The pane is asked
    // afresh because the pointer kept above could be stale by now.
    if (pane.setup_sheet() != nullptr) {
      EXPECT_TRUE(pane.setup_sheet()->password().isEmpty());
      EXPECT_TRUE(pane.setup_sheet()->confirm_password().isEmpty());
    }
    // A closed sheet means the set-up succeeded; a failed one stays open with its error. The
    // pane's status may follow later, so callers wait for it separately.
    ASSERT_TRUE(settles([&] { return !pane.show_setup_sheet(); })) << "the set-up never finished";
  }
};

// Walks one pane through not configured, unlocked and locked, then lets a second pane read the
// final state from the vault.
TEST_F(SecurityPaneCoreTest, SetUpThenLockShowsWhatTheVaultSays) {
  SecurityPaneController pane({.encryption = state_->vault()});
  EXPECT_EQ(shown(pane), (Shown{"Not Configured", "Set Up Encryption"}));
  EXPECT_EQ(pane.footer_text().toStdString(),
            "End-to-end encryption protects your notes with AES-256-GCM. Only you can decrypt your content. "
            "Encryption is not automatic \u2014 you must set it up below to protect your cloud-synced notes.");
  pane.appear();
  // The text should stay as it was, so there is no change to wait for. A fixed pause gives the
  // first read time to arrive.
  QTest::qWait(50);
  EXPECT_EQ(shown(pane), (Shown{"Not Configured", "Set Up Encryption"}));
  EXPECT_EQ(pane.status_color_role(), QStringLiteral("textSecondary"));

  ASSERT_NO_FATAL_FAILURE(set_up(pane));
  ASSERT_TRUE(settles([&] { return pane.is_encryption_enabled(); }));
  EXPECT_EQ(shown(pane), (Shown{"Unlocked", "Lock"}));
  EXPECT_EQ(pane.status_color_role(), QStringLiteral("success"));
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_TRUE(core_unlocked());

  pane.performAction();
  ASSERT_TRUE(settles([&] { return !pane.is_unlocked(); }));
  EXPECT_EQ(shown(pane), (Shown{"Locked", "Unlock"}));
  EXPECT_EQ(pane.status_color_role(), QStringLiteral("warning"));
  EXPECT_FALSE(pane.has_lock_error());
  EXPECT_FALSE(core_unlocked());
  // Locking ends the unlocked state but keeps the key file, without which there would be nothing
  // to unlock later.
  EXPECT_TRUE(fs::exists(key_file()));

  // A pane made on the next entry reads the same.
  SecurityPaneController next({.encryption = state_->vault()});
  next.appear();
  // Waits for the vault to read as configured. Waiting for "not unlocked" would prove nothing, as
  // that also holds with no encryption set up.
  ASSERT_TRUE(settles([&] { return next.is_encryption_enabled(); }));
  EXPECT_EQ(shown(next), (Shown{"Locked", "Unlock"}));
}

TEST_F(SecurityPaneCoreTest, AWrongPasswordShowsTheVaultsAnswerAndClearsTheField) {
  SecurityPaneController pane({.encryption = state_->vault()});
  ASSERT_NO_FATAL_FAILURE(set_up(pane));
  // Both flags must be true before the lock; otherwise the wait for "not unlocked" below could
  // pass before any lock had happened.
  ASSERT_TRUE(settles([&] { return pane.is_encryption_enabled() && pane.is_unlocked(); }));
  pane.lockEncryption();
  ASSERT_TRUE(settles([&] { return !pane.is_unlocked(); }));

  pane.performAction();
  EncryptionUnlockSheetController* sheet = pane.unlock_sheet();
  ASSERT_NE(sheet, nullptr);
  sheet->set_password(QStringLiteral("not the passphrase"));
  sheet->unlock();
  // A refused attempt leaves the sheet open, so this pointer stays good for the second try.
  ASSERT_TRUE(settles([&] { return sheet->has_error(); })) << "the unlock never answered";
  EXPECT_EQ(sheet->error_message(), QStringLiteral("Incorrect password"));
  EXPECT_TRUE(sheet->password().isEmpty());
  // Follows from the emptied field: a new password has to be typed before another attempt.
  EXPECT_FALSE(sheet->can_unlock());
  // The sheet stays for another try; the pane and the vault are as they were.
  EXPECT_EQ(pane.unlock_sheet(), sheet);
  EXPECT_EQ(shown(pane), (Shown{"Locked", "Unlock"}));
  EXPECT_FALSE(core_unlocked());

  sheet->set_password(QString::fromUtf8(vault_password));
  sheet->unlock();
  // The message reads the sheet only if the wait fails, and then the sheet is still open. After a
  // successful unlock the pointer must not be used.
  ASSERT_TRUE(settles([&] { return !pane.show_unlock_sheet(); })) << sheet->error_message().toStdString();
  ASSERT_TRUE(settles([&] { return pane.is_unlocked(); }));
  EXPECT_EQ(shown(pane), (Shown{"Unlocked", "Lock"}));
  EXPECT_TRUE(core_unlocked());
}

// Each test gets a new scripted vault, so call counts start afresh. As a fixture member it
// outlives the pane that each test body makes.
class SecurityPaneTest : public ::testing::Test {
 protected:
  test::FakeEncryptionProvider vault_;
};

TEST_F(SecurityPaneTest, AFailedLockKeepsUnlockedWithItsReasonUntilALockWorks) {
  // The first flag is "configured", the second "unlocked"; (true, false) gives a vault that shows
  // as Locked.
  vault_.setVault(true, true);
  SecurityPaneController pane({.encryption = vault_});
  pane.appear();
  ASSERT_TRUE(settles([&] { return pane.is_encryption_enabled(); }));
  ASSERT_EQ(shown(pane), (Shown{"Unlocked", "Lock"}));

  const models::MarblewickError refusal{models::MarblewickErrorKind::internal, "the key could not be let go"};
  vault_.fail("lock", refusal);
  // Opening the pane has already read the status, so the check below compares with this count
  // instead of a fixed number.
  const int reads = vault_.status_reads;
  pane.performAction();
  ASSERT_TRUE(settles([&] { return pane.has_lock_error(); }));
  // One press makes one call: a failed lock is not tried again by itself.
  EXPECT_EQ(vault_.count("lock"), 1);
  EXPECT_GT(vault_.status_reads, reads) << "the vault was not asked after the lock";
  EXPECT_EQ(shown(pane), (Shown{"Unlocked", "Lock"}));
  // The expected text comes from the same error through the same wording function. The next check
  // rules out both sides being empty.
  EXPECT_EQ(pane.lock_error().toStdString(), std::string(kit::UserFriendlyError::message(refusal)));
  EXPECT_FALSE(pane.lock_error().isEmpty());

  vault_.succeed("lock");
  pane.lockEncryption();
  ASSERT_TRUE(settles([&] { return !pane.is_unlocked(); }));
  EXPECT_EQ(shown(pane), (Shown{"Locked", "Unlock"}));
  EXPECT_FALSE(pane.has_lock_error());
}

// The call's result and the vault's state disagree here, and the state decides: no error is shown
// beside "Locked".
TEST_F(SecurityPaneTest, ALockThatFailsButLeavesTheVaultLockedShowsLocked) {
  vault_.setVault(true, true);
  SecurityPaneController pane({.encryption = vault_});
  pane.appear();
  ASSERT_TRUE(settles([&] { return pane.is_unlocked(); }));
  vault_.fail("lock", {models::MarblewickErrorKind::internal, "reported late"});
  // Holding the call opens a gap between its start and its answer, in which the test can change
  // the vault.
  vault_.hold = true;
  pane.lockEncryption();
  // The lock must have reached the vault before its state is changed; otherwise the pane would not
  // be waiting on a held call.
  ASSERT_TRUE(settles([&] { return vault_.held_count() == 1; }));
  // The key went although the call will fail.
  vault_.unlocked = false;
  // Lifted before the release, so that a call following the lock is not held in its turn.
  vault_.hold = false;
  vault_.release();
  ASSERT_TRUE(settles([&] { return !pane.is_unlocked(); }));
  EXPECT_EQ(shown(pane), (Shown{"Locked", "Unlock"}));
  EXPECT_FALSE(pane.has_lock_error());
}

TEST_F(SecurityPaneTest, ASheetClosedWithoutFinishingReadsNothingAgain) {
  SecurityPaneController pane({.encryption = vault_});
  pane.appear();
  // Lets the read started by appear() finish, so it cannot be counted later as one caused by
  // closing the sheet.
  QTest::qWait(20);
  const int reads = vault_.status_reads;

  pane.performAction();
  ASSERT_TRUE(pane.show_setup_sheet());
  EXPECT_FALSE(pane.show_unlock_sheet());
  // The sheet is reached through the pane and no pointer is kept, since cancelling makes
  // setup_sheet() null.
  pane.setup_sheet()->cancel();
  EXPECT_FALSE(pane.show_setup_sheet());
  EXPECT_EQ(pane.setup_sheet(), nullptr);
  QTest::qWait(20);
  EXPECT_EQ(vault_.status_reads, reads);
  EXPECT_EQ(vault_.count("setup"), 0);
  EXPECT_EQ(shown(pane), (Shown{"Not Configured", "Set Up Encryption"}));

  // Each showing is a fresh sheet.
  pane.performAction();
  ASSERT_NE(pane.setup_sheet(), nullptr);
  EXPECT_TRUE(pane.setup_sheet()->password().isEmpty());
}

TEST_F(SecurityPaneTest, AFailedSetUpShowsItsSentenceWithBothFieldsEmptyAndTheStatusUnchanged) {
  SecurityPaneController pane({.encryption = vault_});
  pane.appear();
  QTest::qWait(20);
  const models::MarblewickError refusal{models::MarblewickErrorKind::encryption, "a key file is already there"};
  vault_.fail("setup", refusal);
  pane.performAction();
  EncryptionSetupSheetController* sheet = pane.setup_sheet();
  ASSERT_NE(sheet, nullptr);
  sheet->set_password(QString::fromUtf8(vault_password));
  sheet->set_confirm_password(QString::fromUtf8(vault_password));
  sheet->setUp();
  // A failed set-up keeps its sheet open, so the pointer may still be read in the checks below.
  ASSERT_TRUE(settles([&] { return sheet->has_error(); }));
  // The vault got the password as typed, and the fields hold it no more.
  ASSERT_NE(vault_.last("setup"), nullptr);
  EXPECT_EQ(vault_.last("setup")->arguments.at(0), vault_password);
  EXPECT_EQ(sheet->error_message().toStdString(), std::string(kit::UserFriendlyError::message(refusal)));
  EXPECT_TRUE(sheet->password().isEmpty());
  EXPECT_TRUE(sheet->confirm_password().isEmpty());
  EXPECT_TRUE(pane.show_setup_sheet());
  EXPECT_EQ(shown(pane), (Shown{"Not Configured", "Set Up Encryption"}));
}

TEST_F(SecurityPaneTest, APasswordSentLeavesTheFieldWhileTheVaultWorks) {
  vault_.setVault(true, false);
  SecurityPaneController pane({.encryption = vault_});
  pane.appear();
  ASSERT_TRUE(settles([&] { return pane.is_encryption_enabled(); }));
  vault_.hold = true;
  pane.performAction();
  EncryptionUnlockSheetController* sheet = pane.unlock_sheet();
  ASSERT_NE(sheet, nullptr);
  // Spaces at both ends would expose any trimming on the way to the vault.
  sheet->set_password(QStringLiteral("  spaced password "));
  sheet->unlock();
  // With the answer held back, the field can be examined while the unlock is still running.
  ASSERT_TRUE(settles([&] { return vault_.held_count() == 1; }));
  QTest::qWait(0);
  EXPECT_TRUE(sheet->password().isEmpty());
  // The vault has the exact text although the field is already empty, so clearing the field did
  // not disturb the call.
  EXPECT_EQ(vault_.lastArgument("unlock", 0), QStringLiteral("  spaced password "));
  vault_.hold = false;
  vault_.release();
  // The sheet closing and the pane's new status are awaited separately, as one may come before the
  // other.
  ASSERT_TRUE(settles([&] { return !pane.show_unlock_sheet(); }));
  ASSERT_TRUE(settles([&] { return pane.is_unlocked(); }));
  EXPECT_EQ(shown(pane), (Shown{"Unlocked", "Lock"}));
}

}  // namespace security_pane_tests
}  // namespace mw::views::settings
