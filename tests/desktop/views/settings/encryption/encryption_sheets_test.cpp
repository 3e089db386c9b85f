// The set-up and unlock sheets' controllers over a scripted vault: which
// entries can be sent, what reaches the vault, and what the user reads
// after each answer, with the vault held mid-call where the sheet's look
// while it waits matters.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"
#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"
#include "tests/desktop/views/settings/encryption/fake_encryption_provider.hpp"

namespace mw::test {
namespace {

using models::MarblewickError;
using models::MarblewickErrorKind;
using views::settings::EncryptionSetupSheetController;
using views::settings::EncryptionUnlockSheetController;

// The vault's refusal of the password, as the core sends it.
MarblewickError wrong_password() { return {MarblewickErrorKind::encryption, "wrong password"}; }

// The fake records each argument as a std::string, so expected values are turned into bytes the
// same way. The conversion does not normalise: a composed é gives c3 a9 and a decomposed one 65 cc
// 81, which keeps the two spellings distinct in comparisons.
std::string utf8(const QString& text) { return text.toStdString(); }

class SetupSheetTest : public ::testing::Test {
 protected:
  SetupSheetTest() { sheet_->set_provider(&vault_); }

  // Goes through the same two setters the fields would use, the password first. Between the two
  // calls the sheet briefly holds the new password beside the old confirmation, which matters to a
  // test that counts change signals.
  void enter(const QString& password, const QString& confirmation) {
    sheet_->set_password(password);
    sheet_->set_confirm_password(confirmation);
  }

  // Declared before the sheet so that it is destroyed after it. The sheet is given this object's
  // address, and the vault's destructor resumes calls still held, by which time the sheet is
  // already gone.
  FakeEncryptionProvider vault_;
  std::unique_ptr<EncryptionSetupSheetController> sheet_ = std::make_unique<EncryptionSetupSheetController>();
};

TEST_F(SetupSheetTest, StartsEmptyWithSetUpOffAndCancelOn) {
  EXPECT_EQ(sheet_->password(), QString());
  EXPECT_EQ(sheet_->confirm_password(), QString());
  EXPECT_FALSE(sheet_->is_loading());
  EXPECT_FALSE(sheet_->has_error());
  EXPECT_FALSE(sheet_->can_set_up());
  EXPECT_TRUE(sheet_->can_cancel());
  EXPECT_EQ(sheet_->set_up_text(), QStringLiteral("Set Up"));
}

TEST_F(SetupSheetTest, EmptyOrDifferentEntriesKeepSetUpOffAndSendNothing) {
  struct Case {
    const char* name;
    QString password;
    QString confirmation;
  };
  // The rows run on one sheet, each replacing the entries of the row before. The last two show
  // that the comparison heeds case and does not trim: "correct horse" and "correct horse " do not
  // match.
  const std::vector<Case> cases{
      {"both empty", {}, {}},
      {"confirmation empty", QStringLiteral("correct horse"), {}},
      {"password empty", {}, QStringLiteral("correct horse")},
      {"one letter apart", QStringLiteral("correct horse"), QStringLiteral("correct horsE")},
      {"a trailing space", QStringLiteral("correct horse"), QStringLiteral("correct horse ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter(c.password, c.confirmation);
    EXPECT_FALSE(sheet_->can_set_up());
    // Called although the button is off, since setUp has to refuse on its own. The checks follow
    // with no turn of the event loop, so they hold the moment it returns.
    sheet_->setUp();
    EXPECT_EQ(vault_.count("setup"), 0);
    EXPECT_FALSE(sheet_->has_error()) << "a disabled button shows nothing";
    EXPECT_FALSE(sheet_->is_loading());
  }
  // Set Up comes on as soon as the confirmation matches.
  QSignalSpy can_set_up(sheet_.get(), &EncryptionSetupSheetController::canSetUpChanged);
  // The last row left "correct horse" as the password, so here just the confirmation changes and
  // the button flips once. A spy made before the loop could also have counted the fourth row,
  // where both fields match for a moment before the confirmation is replaced.
  enter(QStringLiteral("correct horse"), QStringLiteral("correct horse"));
  EXPECT_TRUE(sheet_->can_set_up());
  EXPECT_EQ(can_set_up.count(), 1);
}

// Length is counted in the characters a person sees: a precomposed and a
// decomposed accent, a flag and an emoji with a skin tone are one each.
TEST_F(SetupSheetTest, NeedsEightCharactersAsTheUserSeesThem) {
  struct Case {
    const char* name;
    QString password;
    bool sent;
  };
  // Counting code points would let short entries through. Six letters and the family are 13 code
  // points (four people, three joiners) but seven characters, so they are refused; seven letters
  // and the flag are nine code points but eight characters, so they are sent.
  const std::vector<Case> cases{
      {"one letter", QStringLiteral("a"), false},
      {"seven letters", QStringLiteral("abcdefg"), false},
      {"eight letters", QStringLiteral("abcdefgh"), true},
      {"seven with a combining accent (eight code units)", QStringLiteral("abcdefe\u0301"), false},
      {"eight with a combining accent", QStringLiteral("abcdefge\u0301"), true},
      {"six letters and a toned thumb (eight code units)", QStringLiteral("abcdef\U0001F44D\U0001F3FD"), false},
      {"seven letters and a toned thumb", QStringLiteral("abcdefg\U0001F44D\U0001F3FD"), true},
      {"six letters and a family of four",
       QStringLiteral("abcdef\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), false},
      {"seven letters and a flag", QStringLiteral("abcdefg\U0001F1E9\U0001F1EA"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own sheet because one that has succeeded stays loading and would ignore
    // the next setUp. The vault is shared between the rows.
    auto sheet = std::make_unique<EncryptionSetupSheetController>();
    sheet->set_provider(&vault_);
    // Clears the recorded calls, so the counts below belong to this row. It leaves failures,
    // `hold` and the vault's state as they are; the fake's set-up succeeds on a vault that is
    // already configured.
    vault_.forget();
    sheet->set_password(c.password);
    sheet->set_confirm_password(c.password);
    ASSERT_TRUE(sheet->can_set_up()) << "a short password is refused on Set Up, not by disabling it";
    sheet->setUp();
    if (c.sent) {
      // Nothing runs the event loop between setUp and this check, so the call must be recorded
      // before setUp returns. The fake records it ahead of its first wait. The assertion also
      // guards the pointer from `last` below, which is null when no call was made.
      ASSERT_EQ(vault_.count("setup"), 1);
      EXPECT_EQ(vault_.last("setup")->arguments, std::vector<std::string>{utf8(c.password)});
      EXPECT_FALSE(sheet->has_error());
    } else {
      EXPECT_EQ(vault_.count("setup"), 0);
      EXPECT_EQ(sheet->error_message(), QStringLiteral("Password must be at least 8 characters"));
      EXPECT_FALSE(sheet->is_loading());
      EXPECT_TRUE(sheet->can_set_up()) << "the user may correct it and try again";
    }
  }
}

TEST_F(SetupSheetTest, EntriesThatDifferOnlyInNormalisationMatchAndTheFirstIsSent) {
  const QString composed = QStringLiteral("caf\u00E9 cr\u00E8me");
  const QString decomposed = QStringLiteral("cafe\u0301 cre\u0300me");
  // QString compares code units, so this proves that the two literals really are different strings
  // (10 and 12 units). If they were equal, the rest of the test would pass without showing
  // anything about normalisation.
  ASSERT_NE(composed, decomposed);
  // Both orders are needed. A sheet that composed the text before sending it would still pass with
  // the composed entry first, and fail just when the decomposed one is first.
  for (const bool composed_first : {true, false}) {
    SCOPED_TRACE(composed_first ? "composed first" : "decomposed first");
    vault_.forget();
    auto sheet = std::make_unique<EncryptionSetupSheetController>();
    sheet->set_provider(&vault_);
    const QString& first = composed_first ? composed : decomposed;
    sheet->set_password(first);
    sheet->set_confirm_password(composed_first ? decomposed : composed);
    EXPECT_TRUE(sheet->can_set_up());
    sheet->setUp();
    ASSERT_EQ(vault_.count("setup"), 1);
    // Unchanged, as typed: the vault derives its key from these bytes.
    EXPECT_EQ(vault_.last("setup")->arguments, std::vector<std::string>{utf8(first)});
  }
}

TEST_F(SetupSheetTest, SuccessCompletesOnceAndKeepsTheWorkingLook) {
  QSignalSpy completed(sheet_.get(), &EncryptionSetupSheetController::completed);
  QSignalSpy dismissed(sheet_.get(), &EncryptionSetupSheetController::dismissed);
  // With `hold` off and no delay the fake answers without waiting, and there would be no moment at
  // which to look at the working state.
  vault_.hold = true;
  enter(QStringLiteral("correct horse"), QStringLiteral("correct horse"));
  sheet_->setUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
  EXPECT_TRUE(sheet_->is_loading());
  EXPECT_EQ(sheet_->set_up_text(), QStringLiteral("Setting Up..."));
  EXPECT_FALSE(sheet_->can_set_up());
  EXPECT_FALSE(sheet_->can_cancel());
  // Both calls must do nothing while the first is running: a second set-up would raise the count
  // to 2, and a cancel would be heard by the spy.
  sheet_->setUp();
  sheet_->cancel();
  EXPECT_EQ(vault_.count("setup"), 1);
  EXPECT_EQ(dismissed.count(), 0);
  // Edits while the vault works reach neither the vault nor the running call.
  sheet_->set_password(QStringLiteral("changed my mind"));
  EXPECT_EQ(sheet_->password(), QStringLiteral("changed my mind"));

  // Only queues the held call to go on at a later turn of the event loop, so nothing has changed
  // yet when this returns. The wait below supplies those turns.
  vault_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }));
  // The wait above ends at the first signal. These further 20 ms give a second one time to arrive,
  // so that the count of 1 means once and not merely at least once.
  QTest::qWait(20);
  EXPECT_EQ(completed.count(), 1);
  EXPECT_EQ(vault_.last("setup")->arguments, std::vector<std::string>{"correct horse"});
  EXPECT_TRUE(vault_.configured && vault_.unlocked);
  EXPECT_TRUE(sheet_->is_loading()) << "its presenter closes it";
  EXPECT_FALSE(sheet_->can_cancel());
  EXPECT_EQ(sheet_->set_up_text(), QStringLiteral("Setting Up..."));
  EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(SetupSheetTest, AFailureShowsItsSentenceAndTheNextAttemptClearsIt) {
  struct Case {
    const char* name;
    MarblewickError error;
  };
  // One error of the encryption kind and one internal, so the checks below do not rest on a single
  // branch of the mapping.
  const std::vector<Case> cases{
      {"a key file already there", {MarblewickErrorKind::encryption, "key file already exists"}},
      {"a disk that cannot be written", {MarblewickErrorKind::internal, "io error: No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault_.forget();
    // The row before ended with `hold` on. Left so, this row's first attempt would wait at the
    // gate and the loading state would not end.
    vault_.hold = false;
    vault_.fail("setup", c.error);
    auto sheet = std::make_unique<EncryptionSetupSheetController>();
    sheet->set_provider(&vault_);
    QSignalSpy completed(sheet.get(), &EncryptionSetupSheetController::completed);
    sheet->set_password(QStringLiteral("correct horse"));
    sheet->set_confirm_password(QStringLiteral("correct horse"));
    sheet->setUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->is_loading(); }));
    // Taken from the same mapping the sheet should use, so a change of wording does not break the
    // test. The comparison with the error's description below catches a mapping that merely passes
    // the raw text through.
    const QString sentence = QString::fromUtf8(kit::UserFriendlyError::message(c.error));
    EXPECT_EQ(sheet->error_message(), sentence);
    EXPECT_NE(sheet->error_message(), QString::fromStdString(c.error.description())) << "never the error's own text";
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(sheet->password(), QStringLiteral("correct horse"));
    EXPECT_EQ(sheet->confirm_password(), QStringLiteral("correct horse"));
    EXPECT_TRUE(sheet->can_set_up());
    EXPECT_TRUE(sheet->can_cancel());
    EXPECT_EQ(sheet->set_up_text(), QStringLiteral("Set Up"));

    // Editing keeps the message; the next attempt that passes the checks
    // clears it as it starts.
    sheet->set_confirm_password(QStringLiteral("correct hors"));
    EXPECT_EQ(sheet->error_message(), sentence);
    sheet->set_confirm_password(QStringLiteral("correct horse"));
    // Must come before the release: the fake looks for a failure after the gate, when the call
    // goes on, and not when the call is made.
    vault_.succeed("setup");
    vault_.hold = true;
    sheet->setUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
    EXPECT_FALSE(sheet->has_error());
    EXPECT_TRUE(sheet->is_loading());
    vault_.release();
    // The spy has listened since before the failed attempt, so a count of 1 covers both attempts
    // and the failure added nothing to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }));
    EXPECT_FALSE(sheet->has_error());
  }
}

// The refusal of a second key on the account says where the key comes
// from, as the vault words it.
TEST_F(SetupSheetTest, ASecondKeysRefusalPointsToTheRecoveryKey) {
  vault_.fail("setup", state::another_key_error());
  sheet_->set_password(QStringLiteral("correct horse"));
  sheet_->set_confirm_password(QStringLiteral("correct horse"));
  sheet_->setUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->is_loading(); }));
  // The length is passed along with the data, so the conversion does not depend on a terminating
  // null.
  EXPECT_EQ(sheet_->error_message(), QString::fromUtf8(ffi::another_key_refusal_text.data(),
                                                        static_cast<qsizetype>(ffi::another_key_refusal_text.size())));
  // Checked apart from the shared text: if that were reworded without these words, the comparison
  // above would still pass and this one would fail.
  EXPECT_TRUE(sheet_->error_message().contains(QStringLiteral("Import Recovery Key")));
}

TEST_F(SetupSheetTest, AShortPasswordReplacesAnEarlierFailure) {
  vault_.fail("setup", {MarblewickErrorKind::internal, "io error: No space left on device"});
  enter(QStringLiteral("correct horse"), QStringLiteral("correct horse"));
  sheet_->setUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->is_loading(); }));
  ASSERT_TRUE(sheet_->has_error());
  // Five characters that match, so the length check is the one that answers. Its sentence takes
  // the place of the disk failure's, and the count of 1 below is the first attempt alone.
  enter(QStringLiteral("short"), QStringLiteral("short"));
  sheet_->setUp();
  EXPECT_EQ(sheet_->error_message(), QStringLiteral("Password must be at least 8 characters"));
  EXPECT_EQ(vault_.count("setup"), 1);
}

TEST_F(SetupSheetTest, CancelDismissesWithoutTouchingTheVault) {
  QSignalSpy dismissed(sheet_.get(), &EncryptionSetupSheetController::dismissed);
  QSignalSpy completed(sheet_.get(), &EncryptionSetupSheetController::completed);
  enter(QStringLiteral("correct horse"), QStringLiteral("correct horse"));
  sheet_->cancel();
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_EQ(completed.count(), 0);
  // Looks at the whole record and not just at "setup", so a call of another recorded operation
  // would fail the test too.
  EXPECT_TRUE(vault_.calls.empty());
  EXPECT_EQ(sheet_->password(), QStringLiteral("correct horse"));
}

TEST_F(SetupSheetTest, WithoutAProviderTheFailureIsShownAndTheSheetStaysUsable) {
  // A sheet of its own, because the fixture's already has the vault. The missing provider is
  // reported through the same error message as a vault failure, and the loading state has to end
  // as well, or the user could neither retry nor cancel.
  EncryptionSetupSheetController sheet;
  sheet.set_password(QStringLiteral("correct horse"));
  sheet.set_confirm_password(QStringLiteral("correct horse"));
  sheet.setUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.is_loading(); }));
  EXPECT_EQ(sheet.error_message(),
            QString::fromUtf8(kit::UserFriendlyError::message(EncryptionSetupSheetController::no_provider())));
  EXPECT_TRUE(sheet.can_set_up());
}

TEST_F(SetupSheetTest, ASheetClosedMidCallIsLeftAlone) {
  vault_.hold = true;
  enter(QStringLiteral("correct horse"), QStringLiteral("correct horse"));
  sheet_->setUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
  // The order is the point: the sheet goes while the call is held, and the release follows.
  // Whatever the sheet left waiting for the answer must not touch the destroyed object when it
  // comes.
  sheet_.reset();
  vault_.release();
  // The vault finishes its work; the answer finds no sheet and goes nowhere.
  EXPECT_TRUE(QTest::qWaitFor([&] { return vault_.configured; }));
  QTest::qWait(20);
}

class UnlockSheetTest : public ::testing::Test {
 protected:
  UnlockSheetTest() {
    // Configured but locked. The fake's unlock keeps `configured` as it finds it and sets
    // `unlocked`, so the tests can read success from that one flag.
    vault_.setVault(true, false);
    sheet_->set_provider(&vault_);
  }

  FakeEncryptionProvider vault_;
  std::unique_ptr<EncryptionUnlockSheetController> sheet_ = std::make_unique<EncryptionUnlockSheetController>();
};

TEST_F(UnlockSheetTest, AnEmptyFieldKeepsUnlockOffAndSendsNothing) {
  EXPECT_EQ(sheet_->unlock_text(), QStringLiteral("Unlock"));
  EXPECT_FALSE(sheet_->can_unlock());
  EXPECT_TRUE(sheet_->can_cancel());
  sheet_->unlock();
  EXPECT_EQ(vault_.count("unlock"), 0);
  EXPECT_FALSE(sheet_->is_loading());
  QSignalSpy can_unlock(sheet_.get(), &EncryptionUnlockSheetController::canUnlockChanged);
  // A single character is enough here: unlike set-up, unlocking has no minimum length. Going on
  // and then off again makes the two signals counted below.
  sheet_->set_password(QStringLiteral("x"));
  EXPECT_TRUE(sheet_->can_unlock());
  sheet_->set_password(QString());
  EXPECT_FALSE(sheet_->can_unlock());
  EXPECT_EQ(can_unlock.count(), 2);
}

TEST_F(UnlockSheetTest, ThePasswordIsSentAsTypedSpacesAndAll) {
  // Three spaces count as a password, so the sheet may neither trim nor treat blanks as empty. The
  // last two entries hold both spellings of é, which must reach the vault as different bytes.
  for (const QString& typed : {QStringLiteral("   "), QStringLiteral(" pass word "), QStringLiteral("\tcaf\u00E9"),
                               QStringLiteral("cafe\u0301")}) {
    SCOPED_TRACE(utf8(typed));
    // The row before left the vault unlocked, so it is locked again here.
    vault_.setVault(true, false);
    vault_.forget();
    auto sheet = std::make_unique<EncryptionUnlockSheetController>();
    sheet->set_provider(&vault_);
    QSignalSpy completed(sheet.get(), &EncryptionUnlockSheetController::completed);
    sheet->set_password(typed);
    ASSERT_TRUE(sheet->can_unlock());
    sheet->unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }));
    ASSERT_EQ(vault_.count("unlock"), 1);
    EXPECT_EQ(vault_.last("unlock")->arguments, std::vector<std::string>{utf8(typed)});
  }
}

// Only the vault's refusal of the password asks for another one; a key
// file that cannot be read or is damaged says what went wrong.
TEST_F(UnlockSheetTest, OnlyAWrongPasswordReadsIncorrectPassword) {
  struct Case {
    const char* name;
    MarblewickError error;
    QString shown;
  };
  // The kind and the text have to agree for "Incorrect password": the third row has the kind with
  // other words, the fourth the words with another kind. Unlike the set-up sheet, this one shows
  // the other errors with their own text.
  const std::vector<Case> cases{
      {"wrong password", wrong_password(), QStringLiteral("Incorrect password")},
      {"key file unreadable",
       {MarblewickErrorKind::internal, "io error: Permission denied (os error 13)"},
       QStringLiteral("Internal error: io error: Permission denied (os error 13)")},
      {"key file damaged",
       {MarblewickErrorKind::encryption, "key file corrupted or invalid format"},
       QStringLiteral("Encryption error: key file corrupted or invalid format")},
      {"the words of a wrong password under another kind",
       {MarblewickErrorKind::decryptionFailed, "wrong password"},
       QStringLiteral("Decryption failed: wrong password")},
      {"no vault yet",
       {MarblewickErrorKind::notInitialized, {}},
       QStringLiteral("marblewick has not been initialized")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the error set by the row before, as the fake keeps one failure for each operation.
    vault_.fail("unlock", c.error);
    auto sheet = std::make_unique<EncryptionUnlockSheetController>();
    sheet->set_provider(&vault_);
    QSignalSpy completed(sheet.get(), &EncryptionUnlockSheetController::completed);
    sheet->set_password(QStringLiteral("hunter22"));
    sheet->unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->is_loading(); }));
    EXPECT_EQ(sheet->error_message(), c.shown);
    EXPECT_TRUE(sheet->has_error());
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(sheet->password(), QStringLiteral("hunter22"));
    EXPECT_TRUE(sheet->can_unlock());
    EXPECT_TRUE(sheet->can_cancel());
    EXPECT_EQ(sheet->unlock_text(), QStringLiteral("Unlock"));
    EXPECT_FALSE(vault_.unlocked);
  }
}

TEST_F(UnlockSheetTest, ASecondAttemptClearsTheMessageAsItStarts) {
  QSignalSpy completed(sheet_.get(), &EncryptionUnlockSheetController::completed);
  vault_.fail("unlock", wrong_password());
  sheet_->set_password(QStringLiteral("hunter2"));
  sheet_->unlock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet_->has_error(); }));
  // Editing does not clear it.
  sheet_->set_password(QStringLiteral("hunter22"));
  EXPECT_EQ(sheet_->error_message(), QStringLiteral("Incorrect password"));

  vault_.succeed("unlock");
  vault_.hold = true;
  sheet_->unlock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
  EXPECT_FALSE(sheet_->has_error());
  EXPECT_EQ(sheet_->error_message(), QString());
  EXPECT_TRUE(sheet_->is_loading());
  EXPECT_EQ(sheet_->unlock_text(), QStringLiteral("Unlocking..."));
  EXPECT_FALSE(sheet_->can_unlock());
  EXPECT_FALSE(sheet_->can_cancel());
  sheet_->unlock();
  // Two calls are the refused attempt and the one now held; the extra unlock just above added
  // none.
  EXPECT_EQ(vault_.count("unlock"), 2) << "one request in flight at most";

  vault_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() > 0; }));
  QTest::qWait(20);
  EXPECT_EQ(completed.count(), 1);
  EXPECT_EQ(vault_.last("unlock")->arguments, std::vector<std::string>{"hunter22"});
  EXPECT_TRUE(vault_.unlocked);
  EXPECT_TRUE(sheet_->is_loading()) << "its presenter closes it";
  EXPECT_EQ(sheet_->unlock_text(), QStringLiteral("Unlocking..."));
  EXPECT_FALSE(sheet_->has_error());
}

TEST_F(UnlockSheetTest, CancelDismissesOnlyWhileIdle) {
  QSignalSpy dismissed(sheet_.get(), &EncryptionUnlockSheetController::dismissed);
  sheet_->set_password(QStringLiteral("hunter22"));
  vault_.hold = true;
  sheet_->unlock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
  sheet_->cancel();
  EXPECT_EQ(dismissed.count(), 0);
  // Set while the call is already waiting, and still in time, because the fake looks up failures
  // once the call has passed the gate. This ends the loading state without a success.
  vault_.fail("unlock", wrong_password());
  vault_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->is_loading(); }));
  sheet_->cancel();
  // Exactly one: the cancel made during the call was dropped, not kept back and carried out when
  // the call ended.
  EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(UnlockSheetTest, ASheetClosedMidCallIsLeftAlone) {
  vault_.hold = true;
  sheet_->set_password(QStringLiteral("hunter22"));
  sheet_->unlock();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vault_.held_count() == 1; }));
  sheet_.reset();
  vault_.release();
  // Set by the fake after the gate, so it proves that the unlock finished although the sheet that
  // asked for it was gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return vault_.unlocked; }));
  QTest::qWait(20);
}

}  // namespace
}  // namespace mw::test
