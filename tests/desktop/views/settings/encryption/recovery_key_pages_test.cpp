// The recovery-key pages' controllers over a scripted vault: the export
// waits off the GUI thread, shows the mapped sentence or the key, copies
// exactly the key and shows "Copied!" for two seconds from the first copy;
// the import sends the trimmed key, holds the new password to its rules,
// tells a key that opens no note from other failures, and hands back in
// order on Done.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/error/error.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/recovery_key_export_controller.hpp"
#include "desktop/views/settings/encryption/recovery_key_import_controller.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/settings/encryption/fake_encryption_provider.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace {

using namespace std::chrono_literals;
using test::FakeEncryptionProvider;

// Runs the GUI thread's events until `done` holds, for at most `limit`.
template <class Done>
bool settle(Done done, std::chrono::milliseconds limit = 10s) {
  // Uses the steady clock, so a change of the system time neither shortens nor stretches the wait.
  // The loop tests `done` before the time, so a condition that already holds gives true even when
  // the limit has passed.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // Handles pending events for up to 5 ms and does not sleep when there are none, so the loop
    // polls. A handler that blocks for longer can carry the wait past its limit.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The text comes from the core's own error, so this stays the refusal the core words even if the
// wording changes.
models::MarblewickError wrong_password() {
  return {models::MarblewickErrorKind::encryption, Error::wrong_password().display()};
}

QString sentence_for(const models::MarblewickError& error) {
  return QString::fromUtf8(kit::UserFriendlyError::message(error));
}

// ---- export ---------------------------------------------------------------

class RecoveryKeyExportTest : public ::testing::Test {
 protected:
  // Each outside effect of the page is replaced: the vault is scripted, time moves when a test
  // advances it, and copied text lands in `copies` instead of on the clipboard. Tests that build a
  // new page have to set again what they need.
  RecoveryKeyExportTest() {
    page = std::make_unique<RecoveryKeyExportController>();
    page->set_provider(&vault);
    page->set_timers(timers);
    page->set_clipboard([this](const QString& text) { copies.push_back(text); });
  }

  // Typed, exported, and waited for.
  void export_with(const QString& password) {
    page->set_password(password);
    page->exportKey();
    // A failed ASSERT returns from this helper alone; the calling test goes on and its later
    // checks may fail as a consequence.
    ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
  }

  FakeEncryptionProvider vault;
  test::ManualClock clock;
  test::ManualViewTimers timers{clock};
  std::vector<QString> copies;
  // Declared last so that it is destroyed first, while the vault, the timers and the `copies` that
  // its clipboard function writes to still exist.
  std::unique_ptr<RecoveryKeyExportController> page;
};

TEST_F(RecoveryKeyExportTest, TheGuiThreadKeepsRunningWhileTheVaultDerivesTheKey) {
  // The fake sleeps this long on a worker thread before it answers. If the page waited for the
  // answer by blocking, the ticker below would not run in the meantime.
  vault.delay = 300ms;
  int ticks_while_exporting = 0;
  bool ticked_elsewhere = false;
  QTimer ticker;
  // With an interval of 0 the timer fires on each pass of the event loop, so the number of ticks
  // measures how freely the GUI thread runs.
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ticked_elsewhere = true;
    // Counts just the ticks that fall within the export, so those before it starts or after it
    // ends cannot make up the number.
    if (page->is_loading()) ++ticks_while_exporting;
  });
  ticker.start();

  page->set_password(QStringLiteral("p"));
  page->exportKey();
  // While it runs: the progress label, no second export, the hint.
  EXPECT_TRUE(page->is_loading());
  EXPECT_EQ(page->export_text(), QStringLiteral("Exporting..."));
  EXPECT_FALSE(page->can_export());
  EXPECT_FALSE(page->has_error());
  // Pressed again while the first export runs. It must be ignored, which the single recorded call
  // below confirms.
  page->exportKey();
  ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
  ticker.stop();

  // A blocked GUI thread would have let the timer fire once at most.
  EXPECT_GE(ticks_while_exporting, 10);
  EXPECT_FALSE(ticked_elsewhere);
  EXPECT_EQ(vault.count("export"), 1);
  // A one-character password goes to the vault: the page has no length rule.
  EXPECT_EQ(vault.last("export")->arguments, std::vector<std::string>{"p"});
  EXPECT_TRUE(page->has_key());
  EXPECT_EQ(page->export_text(), QStringLiteral("Export Recovery Key"));
}

TEST_F(RecoveryKeyExportTest, AFailureShowsItsSentenceInsteadOfTheHintUntilTheNextExport) {
  const std::vector<models::MarblewickError> failures = {
      wrong_password(),
      {models::MarblewickErrorKind::internal, "key file: read failed at /home/someone/.marblewick/keys.enc"},
      EncryptionController::no_provider(),
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.description());
    // A new page for each failure, so no message or key is left from the row before. It gets no
    // timers or clipboard, as nothing is copied here.
    page = std::make_unique<RecoveryKeyExportController>();
    page->set_provider(&vault);
    vault.fail("export", failure);
    export_with(QStringLiteral("wrong horse"));

    EXPECT_TRUE(page->has_error());
    EXPECT_EQ(page->error_message(), sentence_for(failure));
    EXPECT_FALSE(page->error_message().isEmpty());
    // A string contains the empty string by definition, so without this test an error with no
    // payload would fail the check below.
    if (!failure.payload.empty()) {
      EXPECT_FALSE(page->error_message().contains(QString::fromStdString(failure.payload)));
    }
    EXPECT_FALSE(page->has_key());
    EXPECT_TRUE(page->recovery_key().isEmpty());
    EXPECT_EQ(page->password(), QStringLiteral("wrong horse"));
    EXPECT_TRUE(page->can_export());

    // Typing leaves the sentence; the next export clears it as it starts.
    page->set_password(QStringLiteral("right horse"));
    EXPECT_TRUE(page->has_error());
    // Stops the next export at the gate, so that the cleared message is seen before an answer
    // could have changed anything.
    vault.hold = true;
    page->exportKey();
    EXPECT_FALSE(page->has_error());
    vault.hold = false;
    // Has to happen before the held call goes on, because the fake looks up the failure after the
    // gate. Release merely queues that step, so clearing first leaves no doubt about the order.
    vault.failures.clear();
    vault.release();
    ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
    EXPECT_TRUE(page->has_key());
  }
}

TEST_F(RecoveryKeyExportTest, TheExportedKeyIsShownAsItCameAndReachesNoLog) {
  // The double space and the line break are there to show that the page does not tidy the key: it
  // is compared whole, character for character.
  vault.exported_key = "mw-recovery  a1b2\nC3D4-e5f6-ZZZZ-0000-ffff-1234-5678-9abc-def0";
  test::LogCapture logs;
  test::LoggerCapture sentences(kit::user_friendly_error_log());
  QSignalSpy shown(page.get(), &RecoveryKeyExportController::recoveryKeyChanged);

  export_with(QStringLiteral("correct horse battery"));
  // Copied while the logs are still being captured, so a line written by the copying would be
  // found as well.
  page->copyKey();

  EXPECT_EQ(shown.count(), 1);
  EXPECT_TRUE(page->has_key());
  EXPECT_EQ(page->recovery_key(), QString::fromStdString(vault.exported_key));
  EXPECT_FALSE(page->has_error());
  // Looks for a fragment of the key and one of the password rather than the whole values, so a
  // line holding just a part of either is caught too.
  for (const std::string& line : logs.lines()) {
    EXPECT_EQ(line.find("a1b2"), std::string::npos) << line;
    EXPECT_EQ(line.find("battery"), std::string::npos) << line;
  }
  EXPECT_TRUE(sentences.lines_containing("a1b2").empty());
}

TEST_F(RecoveryKeyExportTest, NothingIsAskedOrCopiedWithoutWhatItNeeds) {
  // Neither call has what it needs: no password has been typed and no key exported. Both must
  // refuse on their own, without a vault call, a copy or a feedback timer.
  page->exportKey();
  page->copyKey();
  EXPECT_EQ(vault.count("export"), 0);
  EXPECT_FALSE(page->is_loading());
  EXPECT_FALSE(page->can_export());
  EXPECT_TRUE(copies.empty());
  EXPECT_FALSE(page->show_copied_feedback());
  EXPECT_EQ(timers.active_count(), 0U);
}

TEST_F(RecoveryKeyExportTest, CopyPutsExactlyTheKeyOnTheClipboardAsPlainTextAlone) {
  // The bytes c3 a9 are é in UTF-8. Read one byte at a time they would become two characters, so
  // the comparison below also checks that the key is decoded correctly.
  vault.exported_key = "mw-recovery-Zq9x-\xc3\xa9t\xc3\xa9-0001";
  // The application's own clipboard, holding rich text beforehand.
  page = std::make_unique<RecoveryKeyExportController>();
  // This page gets no clipboard function, unlike the fixture's, so copying goes to the
  // application's real clipboard.
  page->set_provider(&vault);
  page->set_timers(timers);
  auto* before = new QMimeData;
  before->setHtml(QStringLiteral("<b>old</b>"));
  before->setText(QStringLiteral("old"));
  // The clipboard takes ownership of `before`, which is why the test does not delete it.
  QGuiApplication::clipboard()->setMimeData(before);

  export_with(QStringLiteral("correct horse"));
  page->copyKey();

  const QMimeData* held = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(held, nullptr);
  // Plain text must be the one format left: the old HTML has to be gone, and the copy may not add
  // a rich version of the key.
  EXPECT_EQ(held->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(held->text(), QString::fromStdString(vault.exported_key));
  EXPECT_TRUE(page->show_copied_feedback());
}

TEST_F(RecoveryKeyExportTest, CopiedShowsForTwoSecondsFromTheFirstOfTwoCopies) {
  export_with(QStringLiteral("correct horse"));
  EXPECT_EQ(page->copy_text(), QStringLiteral("Copy to Clipboard"));
  EXPECT_EQ(page->copy_symbol(), QStringLiteral("doc.on.doc"));

  page->copyKey();
  EXPECT_TRUE(page->show_copied_feedback());
  EXPECT_EQ(page->copy_text(), QStringLiteral("Copied!"));
  EXPECT_EQ(page->copy_symbol(), QStringLiteral("checkmark.circle.fill"));
  // The copies are made at 0 and 1000 ms. The feedback still shows at 1999 ms and ends at 2000 ms,
  // so the second copy does not extend it, although its text does reach the clipboard.
  timers.advance(1000ms);
  page->copyKey();
  timers.advance(999ms);
  EXPECT_TRUE(page->show_copied_feedback());
  timers.advance(1ms);
  EXPECT_FALSE(page->show_copied_feedback()) << "ends 2 s after the first copy";
  EXPECT_EQ(page->copy_text(), QStringLiteral("Copy to Clipboard"));
  EXPECT_EQ(page->copy_symbol(), QStringLiteral("doc.on.doc"));
  // The second copy's timer runs out on its own without bringing it back.
  timers.advance(1500ms);
  EXPECT_FALSE(page->show_copied_feedback());
  EXPECT_EQ(timers.active_count(), 0U);
  EXPECT_EQ(copies, (std::vector<QString>{page->recovery_key(), page->recovery_key()}));

  // A copy after that shows it anew for its own two seconds.
  page->copyKey();
  timers.advance(1999ms);
  EXPECT_TRUE(page->show_copied_feedback());
  timers.advance(1ms);
  EXPECT_FALSE(page->show_copied_feedback());
}

TEST_F(RecoveryKeyExportTest, APageThatGoesTakesItsTimersAndIgnoresALateAnswer) {
  export_with(QStringLiteral("correct horse"));
  page->copyKey();
  page->copyKey();
  // Each copy starts a timer of its own, and the second does not replace the first. Both have to
  // go with the page.
  EXPECT_EQ(timers.active_count(), 2U);
  page.reset();
  EXPECT_EQ(timers.active_count(), 0U);
  // Goes beyond the two seconds, so a timer that had outlived the page would fire here on a
  // destroyed object.
  timers.advance(3s);

  // Gone while the vault still works on it.
  page = std::make_unique<RecoveryKeyExportController>();
  page->set_provider(&vault);
  vault.hold = true;
  page->set_password(QStringLiteral("correct horse"));
  page->exportKey();
  ASSERT_TRUE(settle([&] { return vault.held_count() == 1; }));
  page.reset();
  vault.release();
  // The fake raises `resumed` after the gate and just for calls that were held, so the first
  // export does not count and 1 means this call went on after its page was gone.
  EXPECT_TRUE(settle([&] { return vault.resumed == 1; })) << "the late answer came";
  EXPECT_EQ(vault.held_count(), 0);
}

// ---- import ---------------------------------------------------------------

class RecoveryKeyImportTest : public ::testing::Test {
 protected:
  RecoveryKeyImportTest() {
    page = std::make_unique<RecoveryKeyImportController>();
    page->set_provider(&vault);
  }

  void fill(const QString& key, const QString& password, const QString& confirmation) {
    page->set_recovery_key(key);
    page->set_new_password(password);
    page->set_confirm_password(confirmation);
  }
  void import_and_wait() {
    page->importKey();
    // As in the export fixture, a failed ASSERT here leaves the helper and not the test that
    // called it.
    ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
  }

  const QString key = QStringLiteral("mw-recovery-AAAA-BBBB-CCCC-DDDD");
  // Exactly the twelve characters the rule asks for, spaces included, so tests that use it stand
  // right at the limit.
  const QString twelve = QStringLiteral("twelve chars");
  FakeEncryptionProvider vault;
  std::unique_ptr<RecoveryKeyImportController> page;
};

TEST_F(RecoveryKeyImportTest, AKeyOfWhiteSpaceAloneKeepsImportOff) {
  // The last row holds blanks outside ASCII, among them the line separator, the ideographic space
  // and the no-break space. A check for ASCII blanks alone would take it for a key.
  const std::vector<QString> blanks = {
      QString(),
      QStringLiteral("   "),
      QStringLiteral(" \t\n\r\n \v\f"),
      QString::fromUtf8("\u2028\u2029\u0085\u3000\u00a0"),
  };
  for (const QString& blank : blanks) {
    SCOPED_TRACE(blank.toStdString());
    // The passwords are valid and match, so neither warning may show and the blank key is the one
    // reason why import stays off.
    fill(blank, twelve, twelve);
    EXPECT_FALSE(page->can_import());
    EXPECT_FALSE(page->show_length_warning());
    EXPECT_FALSE(page->show_mismatch());
    page->importKey();
    EXPECT_FALSE(page->is_loading());
  }
  EXPECT_EQ(vault.count("import"), 0);
  EXPECT_FALSE(page->has_error());
}

TEST_F(RecoveryKeyImportTest, TheKeyGoesWithoutTheBlanksAroundItAndThePasswordAsTyped) {
  // Blanks stand both around the key and within it. Those at the ends go; the line break, the tab
  // and the double space between the groups have to reach the vault unchanged.
  const QString pasted = QStringLiteral("\n\n  \tmw-recovery AAAA\n\tBBBB  CCCC\r\n  \n");
  const QString password = QStringLiteral("  twelve chars, spaces kept ");
  fill(pasted, password, password);
  ASSERT_TRUE(page->can_import());
  import_and_wait();

  ASSERT_EQ(vault.count("import"), 1);
  EXPECT_EQ(vault.last("import")->arguments,
            (std::vector<std::string>{"mw-recovery AAAA\n\tBBBB  CCCC", password.toStdString()}));
  EXPECT_EQ(page->recovery_key(), pasted) << "the field keeps what was pasted";
  EXPECT_TRUE(page->is_success());
}

TEST_F(RecoveryKeyImportTest, TheNewPasswordNeedsTwelveCharactersAndAMatchingConfirmation) {
  // One visible character made of five code points, three people and two joiners. Eleven of them
  // are 55 code points and still one character too few, so just a count of what the user sees
  // gives the expected result.
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const QString e_acute = QString::fromUtf8("e\u0301");
  struct Case {
    const char* name;
    QString password;
    QString confirmation;
    bool can_import;
    bool length_warning;
    bool mismatch;
  };
  // The warnings hold back until there is something to judge: an empty password brings no length
  // warning and an empty confirmation no mismatch, though both keep import off. Otherwise the two
  // are independent, and the last row shows both at once.
  const std::vector<Case> cases = {
      {"empty", QString(), QString(), false, false, false},
      {"11 characters", QStringLiteral("eleven char"), QStringLiteral("eleven char"), false, true, false},
      {"12 characters", QStringLiteral("twelve chars"), QStringLiteral("twelve chars"), true, false, false},
      {"11 emoji of several code points", family.repeated(11), family.repeated(11), false, true, false},
      {"12 emoji of several code points", family.repeated(12), family.repeated(12), true, false, false},
      {"12 decomposed accents", e_acute.repeated(12), e_acute.repeated(12), true, false, false},
      {"precomposed against decomposed", QString::fromUtf8("caf\u00e9 au lait!"),
       QString::fromUtf8("cafe\u0301 au lait!"), true, false, false},
      {"confirmation empty", twelve, QString(), false, false, false},
      {"confirmation differs", twelve, QStringLiteral("twelve charz"), false, false, true},
      {"confirmation differs in case", twelve, QStringLiteral("Twelve chars"), false, false, true},
      {"short and different", QStringLiteral("short"), QStringLiteral("other"), false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One page serves all the rows with a valid key, so each result comes from the passwords and
    // has to follow the edits in both directions.
    fill(key, c.password, c.confirmation);
    EXPECT_EQ(page->can_import(), c.can_import);
    EXPECT_EQ(page->show_length_warning(), c.length_warning);
    EXPECT_EQ(page->show_mismatch(), c.mismatch);
  }
  // Only an import the rules allow reaches the vault.
  fill(key, QStringLiteral("eleven char"), QStringLiteral("eleven char"));
  page->importKey();
  EXPECT_EQ(vault.count("import"), 0);
}

TEST_F(RecoveryKeyImportTest, WhileAnImportRunsTheButtonWaitsAndTheFieldsStayEditable) {
  fill(key, twelve, twelve);
  EXPECT_EQ(page->import_text(), QStringLiteral("Import Recovery Key"));
  vault.hold = true;
  page->importKey();
  EXPECT_TRUE(page->is_loading());
  EXPECT_EQ(page->import_text(), QStringLiteral("Importing..."));
  page->importKey();
  page->set_recovery_key(QStringLiteral("edited"));
  EXPECT_EQ(page->recovery_key(), QStringLiteral("edited"));
  // Release opens just the calls held at that moment, and `hold` stays on. Nothing waits
  // beforehand, so the test relies on importKey having brought the call to the gate before it
  // returned.
  vault.release();
  ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
  EXPECT_EQ(vault.count("import"), 1);
  EXPECT_EQ(vault.last("import")->arguments.front(), key.toStdString()) << "the key as it was when pressed";
  EXPECT_TRUE(page->is_success());
  // Unlike the set-up sheet, this page leaves its working state after a success, because it stays
  // open to show the result until Done.
  EXPECT_EQ(page->import_text(), QStringLiteral("Import Recovery Key"));
}

TEST_F(RecoveryKeyImportTest, AKeyThatOpensNoNoteSaysSoWhileOtherFailuresShowFixedSentences) {
  struct Case {
    const char* name;
    models::MarblewickError error;
    QString shown;
  };
  const models::MarblewickError exists{models::MarblewickErrorKind::encryption,
                                       "key file already exists; delete it first to import a recovery key"};
  // For this error the expected sentence is written out instead of being taken from the mapping,
  // so the test also fixes the wording for a key that is malformed.
  const models::MarblewickError malformed{models::MarblewickErrorKind::validation, "recovery key: bad base32 at 7"};
  const models::MarblewickError damaged{models::MarblewickErrorKind::decryptionFailed, "note 3f2a: tag mismatch"};
  const std::vector<Case> cases = {
      {"opens no note", state::wrong_recovery_key_error(),
       QStringLiteral("This recovery key does not open your encrypted notes.")},
      {"a key file exists", exists, sentence_for(exists)},
      {"malformed", malformed, QStringLiteral("Please check your input and try again.")},
      {"decryption failed otherwise", damaged, sentence_for(damaged)},
      {"no vault", EncryptionController::no_provider(), sentence_for(EncryptionController::no_provider())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page = std::make_unique<RecoveryKeyImportController>();
    page->set_provider(&vault);
    vault.fail("import", c.error);
    fill(key, twelve, twelve);
    import_and_wait();

    EXPECT_TRUE(page->has_error());
    EXPECT_EQ(page->error_message(), c.shown);
    // The refusal of a wrong key is left out here, as its exact sentence is checked above. An
    // empty payload is left out because every string contains it.
    if (!state::is_wrong_recovery_key(c.error) && !c.error.payload.empty()) {
      EXPECT_FALSE(page->error_message().contains(QString::fromStdString(c.error.payload)));
    }
    EXPECT_FALSE(page->is_success());
    EXPECT_EQ(page->recovery_key(), key);
    EXPECT_EQ(page->new_password(), twelve);
    EXPECT_EQ(page->confirm_password(), twelve);
    EXPECT_TRUE(page->can_import());

    // Editing keeps the message; the next attempt clears it.
    page->set_recovery_key(key + QStringLiteral("X"));
    EXPECT_TRUE(page->has_error());
    vault.failures.clear();
    vault.hold = true;
    page->importKey();
    EXPECT_FALSE(page->has_error());
    // Turned off so that the next row's import is not held. A call already at the gate still needs
    // the release, while one that had not reached it would now pass straight through, so neither
    // case can hang.
    vault.hold = false;
    vault.release();
    ASSERT_TRUE(settle([&] { return !page->is_loading(); }));
    EXPECT_TRUE(page->is_success());
  }
}

TEST_F(RecoveryKeyImportTest, DoneHandsBackCompletedThenDismissedAndOnlyAfterSuccess) {
  // Both signals write to one list, which records their order; separate spies would give two
  // counts and not show which came first.
  std::vector<std::string> heard;
  QObject::connect(page.get(), &RecoveryKeyImportController::completed, [&] { heard.emplace_back("completed"); });
  QObject::connect(page.get(), &RecoveryKeyImportController::dismissed, [&] { heard.emplace_back("dismissed"); });

  // Called before any import has succeeded, so it must neither complete nor dismiss.
  page->done();
  EXPECT_TRUE(heard.empty());

  fill(key, twelve, twelve);
  import_and_wait();
  ASSERT_TRUE(page->is_success());
  EXPECT_TRUE(heard.empty()) << "success alone does not leave the page";
  page->done();
  EXPECT_EQ(heard, (std::vector<std::string>{"completed", "dismissed"}));
}

TEST_F(RecoveryKeyImportTest, AnImportOutlivesThePageThatStartedIt) {
  fill(key, twelve, twelve);
  vault.hold = true;
  page->importKey();
  ASSERT_TRUE(settle([&] { return vault.held_count() == 1; }));
  // Destroys the page while its import waits at the gate. Closing the page must not cancel the
  // work: the vault starts out not configured, and the flag is set just when the import takes
  // effect.
  page.reset();
  vault.release();
  EXPECT_TRUE(settle([&] { return vault.configured; }, 2s)) << "the import went through";
}

}  // namespace
}  // namespace mw::views::settings
