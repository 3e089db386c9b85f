// The encryption page's controller over a scripted vault: what it shows
// before and after each check, which actions each state offers, and what a
// lock, a reset and overlapping checks leave on screen.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <string>

#include "desktop/views/settings/encryption/encryption_settings_controller.hpp"
#include "tests/desktop/views/settings/encryption/fake_encryption_provider.hpp"

namespace mw::views::settings {
namespace {

using test::FakeEncryptionProvider;

// The fake vault is scripted by each test: setVault gives its state, fail and succeed the outcome
// of an action, and hold keeps requests unanswered until they are released. It counts what it is
// asked, which lets a test prove that something was not read. A full check asks two questions in
// turn, whether a key is set up and whether it is open.
class EncryptionSettingsControllerTest : public ::testing::Test {
 protected:
  EncryptionSettingsControllerTest() { page.set_provider(&vault); }

  // Runs the page's check to its end.
  void check() {
    // A full check adds two reads, also when no key is set up: from 0 the first check ends at 2
    // and the second at 4. hold must be off, or the wait below never ends well.
    const int reads = vault.status_reads;
    page.checkStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault.status_reads == reads + 2 && vault.held_count() == 0; }, 30000));
    // The counts show that the vault was asked, not that the page has taken in the answer; this
    // delivers one that is still queued.
    QCoreApplication::processEvents();
  }
  void settle() {
    // Handling one event can queue another, hence several rounds. It serves tests that expect
    // nothing to happen and so have no condition to wait for.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Declared before the page, which holds a pointer to it, so that it is destroyed after the page.
  FakeEncryptionProvider vault;
  EncryptionSettingsController page;
};

TEST_F(EncryptionSettingsControllerTest, ShowsNoStatusNorActionUntilTheFirstCheckHasAnswered) {
  vault.setVault(true, true);
  // Set before the check starts, so its first question stays unanswered and the page can be looked
  // at in between.
  vault.hold = true;
  page.checkStatus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault.held_count() == 1; }, 30000));

  EXPECT_FALSE(page.has_checked_status());
  EXPECT_EQ(page.status_text(), "");
  EXPECT_FALSE(page.show_key_management());
  EXPECT_FALSE(page.offers_import());
  page.performAction();
  EXPECT_FALSE(page.show_setup_sheet()) << "no action before the status is known";
  EXPECT_EQ(vault.count("lock"), 0);

  // Switched off before the release: the first answer leads the check to its second question,
  // which would otherwise be held as well.
  vault.hold = false;
  vault.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.has_checked_status(); }, 30000));
  EXPECT_EQ(page.status_text(), "Unlocked");
}

TEST_F(EncryptionSettingsControllerTest, EachStateShowsItsStatusColourActionAndSections) {
  struct Case {
    bool configured;
    bool unlocked;
    const char* status;
    const char* colour;
    // The symbol belongs to the action, not to the state: a locked vault shows "lock.open" beside
    // "Unlock".
    const char* symbol;
    const char* action;
    bool key_management;
    bool import;
  };
  const Case cases[] = {
      {false, false, "Not Configured", "textSecondary", "lock.badge.clock", "Set Up Encryption", false, true},
      {true, false, "Locked", "warning", "lock.open", "Unlock", true, false},
      {true, true, "Unlocked", "success", "lock", "Lock", true, false},
  };
  // The same page goes through all the rows, so each one also shows that nothing of the row before
  // is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    vault.setVault(c.configured, c.unlocked);
    check();
    EXPECT_TRUE(page.has_checked_status());
    EXPECT_EQ(page.status_text(), c.status);
    EXPECT_EQ(page.status_color_role(), c.colour);
    EXPECT_EQ(page.action_symbol(), c.symbol);
    EXPECT_EQ(page.action_text(), c.action);
    EXPECT_EQ(page.show_key_management(), c.key_management);
    // The vault refuses an import over a key that exists.
    EXPECT_EQ(page.offers_import(), c.import);
  }
}

TEST_F(EncryptionSettingsControllerTest, StatusReadsThatFailShowNotConfigured) {
  // The vault is scripted as open, so "Not Configured" can only come from the failed reads.
  vault.setVault(true, true);
  vault.status_fails = true;
  check();
  EXPECT_EQ(page.status_text(), "Not Configured");
  EXPECT_EQ(page.action_text(), "Set Up Encryption");
}

TEST_F(EncryptionSettingsControllerTest, TheActionOpensTheSheetItsStateNeedsAndACompletionChecksAgain) {
  vault.setVault(false, false);
  check();
  page.performAction();
  EXPECT_TRUE(page.show_setup_sheet());
  EXPECT_FALSE(page.show_unlock_sheet());

  // Closed without completing: nothing is read.
  const int reads = vault.status_reads;
  page.closeSheets();
  // Gives a check started by the closing time to reach the vault, so that the unchanged count
  // below means something.
  settle();
  EXPECT_FALSE(page.show_setup_sheet());
  EXPECT_EQ(vault.status_reads, reads);

  page.performAction();
  vault.setVault(true, true);  // what the sheet's set-up did
  page.setupCompleted();
  EXPECT_FALSE(page.show_setup_sheet());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Unlocked"; }, 30000));

  // Back to locked first: the page must offer the unlock, and the wait for "Unlocked" further down
  // must not be met by the old text.
  vault.setVault(true, false);
  check();
  page.performAction();
  EXPECT_TRUE(page.show_unlock_sheet());
  vault.setVault(true, true);
  page.unlockCompleted();
  EXPECT_FALSE(page.show_unlock_sheet());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Unlocked"; }, 30000));
}

TEST_F(EncryptionSettingsControllerTest, ALockThatWorksShowsLockedWithoutAskingWhetherAKeyIsSetUp) {
  vault.setVault(true, true);
  check();
  // The count stands at 2 here and must be 3 after the lock, where a full check would bring it to
  // 4.
  const int reads = vault.status_reads;
  // With the vault open, the action locks at once and opens no sheet.
  page.performAction();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Locked"; }, 30000));
  EXPECT_EQ(vault.count("lock"), 1);
  EXPECT_EQ(vault.status_reads, reads + 1) << "only whether the vault is still open is read";
  EXPECT_FALSE(page.has_lock_error());
}

TEST_F(EncryptionSettingsControllerTest, ALockThatFailsKeepsUnlockedAndSaysWhy) {
  vault.setVault(true, true);
  check();
  vault.fail("lock", {models::MarblewickErrorKind::internal, "the key could not be let go"});
  QSignalSpy errors(&page, &EncryptionSettingsController::lockErrorChanged);
  page.lock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.has_lock_error(); }, 30000));
  EXPECT_EQ(page.status_text(), "Unlocked");
  EXPECT_TRUE(page.is_unlocked());
  // The sentence follows from the kind of error; the text given to fail() above does not appear in
  // it.
  EXPECT_EQ(page.lock_error(), "Something went wrong on our end. Please try again later.");

  // The next lock that works clears it.
  vault.succeed("lock");
  page.lock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Locked"; }, 30000));
  EXPECT_FALSE(page.has_lock_error());
}

TEST_F(EncryptionSettingsControllerTest, ALockThatFailsOnAVaultThatIsLockedAnywayShowsLocked) {
  vault.setVault(true, true);
  check();
  vault.fail("lock", {models::MarblewickErrorKind::internal, "late"});
  // Only this field is changed, so a key is still set up. The vault's own answer outweighs the
  // failed lock: it is closed as asked, and no error is shown.
  vault.unlocked = false;  // locked by another window meanwhile
  page.lock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Locked"; }, 30000));
  EXPECT_FALSE(page.has_lock_error());
}

TEST_F(EncryptionSettingsControllerTest, AResetAsksFirstThenShowsNotConfiguredWithoutAQuery) {
  vault.setVault(true, false);
  check();
  page.requestReset();
  EXPECT_TRUE(page.show_reset_confirmation());
  EXPECT_EQ(vault.count("reset"), 0);

  // Cancelled: nothing changes.
  page.set_show_reset_confirmation(false);
  EXPECT_EQ(vault.count("reset"), 0);
  EXPECT_EQ(page.status_text(), "Locked");

  page.requestReset();
  // Holds the reset itself, so the page can be looked at while it runs.
  vault.hold = true;
  // Compared again at the end: the page must arrive at "Not Configured" without a single read.
  const int reads = vault.status_reads;
  page.reset();
  EXPECT_FALSE(page.show_reset_confirmation());
  EXPECT_TRUE(page.is_resetting());
  page.requestReset();
  EXPECT_FALSE(page.show_reset_confirmation()) << "no second reset while one runs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault.held_count() == 1; }, 30000));
  vault.hold = false;
  vault.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.is_resetting(); }, 30000));
  EXPECT_EQ(page.status_text(), "Not Configured");
  EXPECT_EQ(page.action_text(), "Set Up Encryption");
  EXPECT_FALSE(page.show_key_management());
  EXPECT_TRUE(page.offers_import());
  EXPECT_EQ(vault.status_reads, reads);
  EXPECT_EQ(vault.count("reset"), 1);
}

TEST_F(EncryptionSettingsControllerTest, AResetThatFailsKeepsTheStateAndShowsTheSentenceUntilDismissed) {
  vault.setVault(true, true);
  check();
  // The text is a file path, which must not reach the screen; the sentence shown is chosen by the
  // kind alone.
  vault.fail("reset", {models::MarblewickErrorKind::permissionDenied, "/home/x/.marblewick/keys.enc"});
  page.requestReset();
  page.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.has_reset_error(); }, 30000));
  EXPECT_FALSE(page.is_resetting());
  // A failed reset leaves the vault as it was, so the page keeps the status it had.
  EXPECT_EQ(page.status_text(), "Unlocked");
  EXPECT_EQ(page.reset_error(), "You don't have permission to perform this action.");
  EXPECT_EQ(page.reset_error().indexOf("keys.enc"), -1) << "never the error's own text";

  page.dismissResetError();
  EXPECT_FALSE(page.has_reset_error());
  // A new reset can start.
  vault.succeed("reset");
  page.requestReset();
  page.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Not Configured"; }, 30000));
}

// Two checks overlap, and the order of their answers, not of their starts, settles what is shown.
// A starts first but answers last, so its "Locked" replaces B's "Unlocked".
TEST_F(EncryptionSettingsControllerTest, TheCheckThatAnswersLastDecides) {
  vault.setVault(true, true);
  vault.hold = true;
  page.checkStatus();  // A
  page.checkStatus();  // B
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault.held_count() == 2; }, 30000));
  // Both learn that a key is set up, then wait on whether it is open.
  vault.releaseHeld(0);
  vault.releaseHeld(0);
  // Four reads are two for each check, so both are now at their last question.
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault.held_count() == 2 && vault.status_reads == 4; }, 30000));
  // B answers first, with the vault open...
  vault.releaseHeld(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Unlocked"; }, 30000));
  // ...then A, after a lock elsewhere.
  vault.unlocked = false;
  vault.hold = false;
  vault.releaseHeld(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Locked"; }, 30000));
}

TEST_F(EncryptionSettingsControllerTest, AnImportCompletionChecksAgainWithNothingChangedFirst) {
  vault.setVault(false, false);
  check();
  // Changed behind the page's back: it still shows the earlier check's result, so "Unlocked" can
  // come only from the check that importCompleted starts.
  vault.setVault(true, true);
  page.importCompleted();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.status_text() == "Unlocked"; }, 30000));
}

TEST_F(EncryptionSettingsControllerTest, APageWhoseProviderIsGoneShowsNotConfigured) {
  auto gone = std::make_unique<FakeEncryptionProvider>();
  gone->setVault(true, true);
  EncryptionSettingsController orphan;
  orphan.set_provider(gone.get());
  // The page does not own its provider and is not told here that it has gone. The check must
  // notice that by itself and still answer, or the page would stay without a status.
  gone.reset();
  orphan.checkStatus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return orphan.has_checked_status(); }, 30000));
  EXPECT_EQ(orphan.status_text(), "Not Configured");
}

TEST_F(EncryptionSettingsControllerTest, APageThatGoesWhileACheckRunsIsLeftAlone) {
  vault.setVault(true, true);
  vault.hold = true;
  // On the heap, so that it can be destroyed in the middle of its check while the vault lives on.
  auto doomed = std::make_unique<EncryptionSettingsController>();
  doomed->set_provider(&vault);
  doomed->checkStatus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault.held_count() == 1; }, 30000));
  // Its question is still held by the vault, so the answer released below arrives for a page that
  // no longer exists.
  doomed.reset();
  vault.hold = false;
  vault.release();
  settle();
  // No value is left to compare: reaching this line is the result, as touching the destroyed page
  // could crash before it.
  SUCCEED() << "the check ended without touching the page";
}

}  // namespace
}  // namespace mw::views::settings
