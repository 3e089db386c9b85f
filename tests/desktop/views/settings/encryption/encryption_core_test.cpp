// The encryption page, its sheets and its recovery-key pages over the
// application state and the real core in a temporary home: the whole life
// of a vault as the user lives it (set up, a sealed note, lock, unlock,
// export, reset, import), a key that opens none of the sealed notes
// refused with no key file left behind, and a set-up over a key file that
// is already there refused without touching it.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/encryption/key_file.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_settings_controller.hpp"
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"
#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"
#include "desktop/views/settings/encryption/recovery_key_export_controller.hpp"
#include "desktop/views/settings/encryption/recovery_key_import_controller.hpp"
#include "tests/desktop/state/sealed_note.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace encryption_core_tests {

namespace fs = std::filesystem;

// The key file is protected by vault_password after a set-up and by import_password after an
// import. Because the two differ, a test can tell from an unlock which of them the file answers
// to.
constexpr const char* vault_password = "a long vault passphrase";
constexpr const char* import_password = "another long passphrase";
// Looked for in two places: in the note's file on disk, where finding it would mean the note is
// not sealed, and in the text the core returns, where finding it means the note was opened.
constexpr const char* secret_line = "the secret plan";

// An empty part is found in every text, so a check that something is absent needs a part known to
// be non-empty.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Long enough for an Argon2 derivation on a loaded machine.
bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

// Each helper builds a fresh controller over the same vault, so what one step leaves for the next
// passes through the vault and its key file, not through a sheet. No sheet is connected to the
// page, so the page has to be told of each completion. set_up_through_the_sheet does that itself;
// after an unlock or an import the test makes the call.
class EncryptionCoreTest : public test::StartedStateHome {
 protected:
  // Every controller on the state, as the settings screen hands it on.
  template <class Controller>
  std::unique_ptr<Controller> on_state() {
    auto controller = std::make_unique<Controller>();
    // A pointer to the state's own vault, so a lock made through one controller is met by the
    // others.
    controller->set_provider(&state_->vault());
    return controller;
  }

  // A note sealed under the vault's key, which must be open.
  std::string sealed_note(const std::string& body) {
    auto created = test::wait(state_->create_untitled_note(root_id()));
    // An ASSERT can only be used in a function that returns void, so a failed creation is recorded
    // here and the helper then leaves with an empty id.
    EXPECT_TRUE(created) << created.error().description();
    if (!created) return {};
    EXPECT_TRUE(test::seal_note(*state_, created->id, body));
    // Built from the name the note got when it was created. A second call replaces the path, so
    // note_file_ stands for the note sealed last.
    note_file_ = *state_->notes_folder() / (created->name + ".md");
    return created->id;
  }
  // The note's text through the core, or why it does not open.
  std::string note_text(const std::string& id) {
    auto text = test::wait(state_->core().get_note_content(id));
    // A failure comes back as text too, so callers can search the result either way: a locked
    // vault gives "<unreadable: ...>", in which the secret line is not found.
    return text ? *text : "<unreadable: " + text.error().description() + ">";
  }

  fs::path key_file() const {
    const auto data_dir = paths().home_data_dir();
    EXPECT_TRUE(data_dir);
    // An empty path does not exist, which would satisfy a check that the key file is gone. The
    // EXPECT above has recorded the failure by then, so the test fails all the same.
    return data_dir ? *data_dir / "keys.enc" : fs::path();
  }

  // The page's status after a check has answered.
  struct Status {
    // The tests meet three pairs: {false, false} with no key set up, {true, false} when locked and
    // {true, true} when open.
    bool enabled = false;
    bool unlocked = false;
    friend bool operator==(const Status&, const Status&) = default;
    // Lets a failed EXPECT_EQ print both statuses in words. As a friend defined in the class it is
    // found through its argument's type.
    friend std::ostream& operator<<(std::ostream& out, const Status& s) {
      return out << "enabled " << s.enabled << ", unlocked " << s.unlocked;
    }
  };
  static Status status_of(const EncryptionSettingsController& page) {
    return {page.is_encryption_enabled(), page.is_unlocked()};
  }
  // The page checked again until it shows `expected` (or the wait ends).
  static Status settled_status(EncryptionSettingsController& page, Status expected) {
    // This starts no check itself: the caller must have started one, by checkStatus, a lock or a
    // completion, and the wait runs the event loop so that the answer can arrive.
    // has_checked_status() is asked as well because {false, false} could otherwise match a page
    // that has had no answer. The wait's own result is dropped: after a timeout the caller
    // compares the status as it stands.
    settles([&] { return page.has_checked_status() && status_of(page) == expected; });
    return status_of(page);
  }

  // A failed ASSERT in here ends this helper only; the calling test goes on with its next line.
  void set_up_through_the_sheet(EncryptionSettingsController& page, const QString& password) {
    // Opens the set-up sheet only when a check has answered that no key is set up, so the caller
    // must have let a check finish first.
    page.performAction();
    ASSERT_TRUE(page.show_setup_sheet());
    auto sheet = on_state<EncryptionSetupSheetController>();
    // A count rather than a flag, so that a signal sent twice before the check below fails it.
    int completions = 0;
    QObject::connect(sheet.get(), &EncryptionSetupSheetController::completed, [&] { ++completions; });
    sheet->set_password(password);
    sheet->set_confirm_password(password);
    ASSERT_TRUE(sheet->can_set_up());
    sheet->setUp();
    // Either outcome ends the wait, so a refusal fails at once with its message instead of using
    // up the 30 seconds.
    ASSERT_TRUE(settles([&] { return completions > 0 || sheet->has_error(); })) << "the set-up never answered";
    ASSERT_EQ(completions, 1) << sheet->error_message().toStdString();
    // Closes the page's sheet and starts a new check. The helper does not wait for it; callers do
    // so with settled_status.
    page.setupCompleted();
  }

  // The unlock sheet's answer to `password`: empty when it unlocked.
  std::optional<QString> unlock_through_the_sheet(const QString& password) {
    auto sheet = on_state<EncryptionUnlockSheetController>();
    int completions = 0;
    QObject::connect(sheet.get(), &EncryptionUnlockSheetController::completed, [&] { ++completions; });
    sheet->set_password(password);
    sheet->unlock();
    EXPECT_TRUE(settles([&] { return completions > 0 || sheet->has_error(); })) << "the unlock never answered";
    // Anything but one completion without an error returns the message, even an empty one. An
    // optional that holds an empty string is still not equal to nullopt, so a timeout cannot pass
    // for an unlock.
    if (completions == 1 && !sheet->has_error()) return std::nullopt;
    return sheet->error_message();
  }

  // The import page's answer: empty when it succeeded and Done was pressed.
  std::optional<QString> import_through_the_page(const QString& pasted, const QString& password) {
    auto importing = on_state<RecoveryKeyImportController>();
    int completions = 0;
    QObject::connect(importing.get(), &RecoveryKeyImportController::completed, [&] { ++completions; });
    importing->set_recovery_key(pasted);
    importing->set_new_password(password);
    importing->set_confirm_password(password);
    EXPECT_TRUE(importing->can_import());
    importing->importKey();
    // Success is what is waited for, not the completed signal, which is counted only after done()
    // below has been called.
    EXPECT_TRUE(settles([&] { return importing->is_success() || importing->has_error(); }))
        << "the import never answered";
    if (!importing->is_success()) return importing->error_message();
    importing->done();
    EXPECT_EQ(completions, 1);
    return std::nullopt;
  }

  fs::path note_file_;
};

// One note and one recovery key go through every stage. The reset removes the key file but leaves
// the note sealed, and the import brings the same key back under another password, which is why
// the old note opens again.
TEST_F(EncryptionCoreTest, AVaultSetUpLockedUnlockedExportedResetAndImportedOpensItsNoteAgain) {
  auto page = on_state<EncryptionSettingsController>();
  page->checkStatus();
  EXPECT_EQ(settled_status(*page, {false, false}), (Status{false, false}));
  EXPECT_TRUE(page->offers_import());
  EXPECT_FALSE(page->show_key_management());

  set_up_through_the_sheet(*page, QString::fromUtf8(vault_password));
  EXPECT_EQ(settled_status(*page, {true, true}), (Status{true, true}));
  EXPECT_TRUE(page->show_key_management());
  EXPECT_FALSE(page->offers_import());
  const std::string note = sealed_note(std::string("# Sealed\n\n") + secret_line + "\n");
  // Read from disk, past the core. Were the line there in the clear, finding it later through the
  // core would prove nothing about the key.
  ASSERT_FALSE(holds(test::read_file(note_file_), secret_line)) << "the file holds the sealed text";

  page->lock();
  EXPECT_EQ(settled_status(*page, {true, false}), (Status{true, false}));
  EXPECT_FALSE(page->has_lock_error()) << page->lock_error().toStdString();
  EXPECT_FALSE(holds(note_text(note), secret_line)) << "a locked vault opens nothing";

  // The wrong password comes first, so the next line also shows that a refused attempt does not
  // stop the right one from working.
  EXPECT_EQ(unlock_through_the_sheet(QStringLiteral("not the passphrase")), QStringLiteral("Incorrect password"));
  EXPECT_EQ(unlock_through_the_sheet(QString::fromUtf8(vault_password)), std::nullopt);
  // The unlock went through a sheet the page knows nothing of; this makes it read the vault's
  // state again.
  page->unlockCompleted();
  EXPECT_EQ(settled_status(*page, {true, true}), (Status{true, true}));
  EXPECT_TRUE(holds(note_text(note), secret_line)) << note_text(note);

  // The key, and exactly it on the clipboard; never in a log.
  test::LogCapture core_log;
  // The timers are built on the clock, and both are declared before the controller that uses them,
  // so they outlive it. Nothing here moves the clock.
  test::ManualClock clock;
  test::ManualViewTimers timers(clock);
  auto exporting = std::make_unique<RecoveryKeyExportController>();
  exporting->set_provider(&state_->vault());
  exporting->set_timers(timers);
  std::vector<QString> copied;
  exporting->set_clipboard([&copied](const QString& text) { copied.push_back(text); });
  exporting->set_password(QString::fromUtf8(vault_password));
  exporting->exportKey();
  ASSERT_TRUE(settles([&] { return exporting->has_key() || exporting->has_error(); }));
  ASSERT_TRUE(exporting->has_key()) << exporting->error_message().toStdString();
  // A copy of its own, needed for the import after the export controller is gone.
  const QString key = exporting->recovery_key();
  ASSERT_TRUE(encryption::parse_recovery_key(key.toStdString())) << "the core reads back what it exported";
  exporting->copyKey();
  // Comparing the whole list checks both the text and that it was copied exactly once.
  EXPECT_EQ(copied, std::vector<QString>{key});
  EXPECT_FALSE(holds(core_log.text(), key.toStdString())) << "the key is never logged";
  exporting.reset();

  page->requestReset();
  ASSERT_TRUE(page->show_reset_confirmation());
  page->reset();
  // reset() has marked itself as running by the time it returns, so this wait cannot end before
  // the reset has begun.
  ASSERT_TRUE(settles([&] { return !page->is_resetting(); }));
  EXPECT_FALSE(page->has_reset_error()) << page->reset_error().toStdString();
  // Read straight away, with no settled_status: a reset that works sets this status itself and
  // asks the vault nothing.
  EXPECT_EQ(status_of(*page), (Status{false, false}));
  EXPECT_TRUE(page->offers_import()) << "after a reset the import is where it works";
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_FALSE(holds(note_text(note), secret_line)) << "no key, no text";

  // Pasted with the line breaks and spaces a copy picks up around it.
  EXPECT_EQ(import_through_the_page(QStringLiteral("\n  ") + key + QStringLiteral(" \n\n"),
                                    QString::fromUtf8(import_password)),
            std::nullopt);
  page->importCompleted();
  EXPECT_EQ(settled_status(*page, {true, true}), (Status{true, true}));
  EXPECT_TRUE(holds(note_text(note), secret_line)) << note_text(note);
  EXPECT_FALSE(holds(core_log.text(), key.toStdString())) << "the key is never logged";

  // The new password is the key file's from now on.
  page->lock();
  EXPECT_EQ(settled_status(*page, {true, false}), (Status{true, false}));
  // The notes' key is the same as before the reset; only the password that opens the key file has
  // changed.
  EXPECT_EQ(unlock_through_the_sheet(QString::fromUtf8(vault_password)), QStringLiteral("Incorrect password"));
  EXPECT_EQ(unlock_through_the_sheet(QString::fromUtf8(import_password)), std::nullopt);
  EXPECT_TRUE(holds(note_text(note), secret_line));
}

// The refusal depends on a sealed note being in the home, since an imported key is judged by
// whether it opens one. The right key is then imported to show that the refusal left nothing in
// its way.
TEST_F(EncryptionCoreTest, AWellFormedKeyThatOpensNoNoteIsRefusedAndLeavesNoKeyFile) {
  auto page = on_state<EncryptionSettingsController>();
  page->checkStatus();
  // Only the waiting matters here: the set-up helper needs a page whose check has answered.
  settled_status(*page, {false, false});
  set_up_through_the_sheet(*page, QString::fromUtf8(vault_password));
  const std::string note = sealed_note(std::string("# Sealed\n\n") + secret_line + "\n");
  auto exported = test::wait(state_->vault().export_recovery_key(SecretString(vault_password)));
  ASSERT_TRUE(exported) << exported.error().description();
  // Taken before the reset, because afterwards the vault has no key left to export.
  const QString right_key = QString::fromUtf8(exported->expose());
  page->requestReset();
  page->reset();
  ASSERT_TRUE(settles([&] { return !page->is_resetting(); }));
  ASSERT_TRUE(page->offers_import());

  // 32 bytes that are no vault's key, in the recovery key's own form.
  const std::vector<std::uint8_t> other_bytes(encryption::key_length, 0xa5);
  const QString wrong_key = QString::fromUtf8(encryption::format_recovery_key(other_bytes).expose());
  // Guards the premise: the import below must fail because the key is another one, not because it
  // is badly formed.
  ASSERT_NE(wrong_key, right_key);
  test::LogCapture core_log;
  EXPECT_EQ(import_through_the_page(wrong_key, QString::fromUtf8(import_password)),
            QStringLiteral("This recovery key does not open your encrypted notes."));
  EXPECT_FALSE(fs::exists(key_file())) << "the key file written for the check is gone";
  // A refused import sends no completion, so the test asks for the check itself.
  page->checkStatus();
  EXPECT_EQ(settled_status(*page, {false, false}), (Status{false, false}));
  EXPECT_TRUE(page->offers_import()) << "the import can be tried again";
  EXPECT_FALSE(holds(note_text(note), secret_line));
  EXPECT_FALSE(holds(core_log.text(), wrong_key.toStdString())) << "the key is never logged";

  // This also depends on the refused key file being gone, as the vault takes no import over a key
  // that exists.
  EXPECT_EQ(import_through_the_page(right_key, QString::fromUtf8(import_password)), std::nullopt);
  EXPECT_TRUE(holds(note_text(note), secret_line)) << note_text(note);
}

TEST_F(EncryptionCoreTest, ASetUpOverAnExistingKeyFileShowsTheCoresRefusalAndKeepsTheFile) {
  ASSERT_TRUE(test::wait(state_->vault().setup_encryption(SecretString(vault_password))));
  const std::string note = sealed_note(std::string("# Sealed\n\n") + secret_line + "\n");
  // Locked, so the second set-up meets a closed vault with its key file in place, and the unlocks
  // at the end have something to open.
  ASSERT_TRUE(test::wait(state_->vault().lock()));
  // Taken before both attempts, the direct one and the sheet's, so the comparison at the end
  // covers the two together.
  const std::string key_file_bytes = test::read_file(key_file());

  // What the core answers a second set-up, as the sheet must show it.
  auto refusal = test::wait(state_->vault().setup_encryption(SecretString("a different passphrase")));
  ASSERT_FALSE(refusal);
  EXPECT_EQ(refusal.error().payload, "Encryption is already configured. Use unlock_vault instead.");

  auto sheet = on_state<EncryptionSetupSheetController>();
  int completions = 0;
  QObject::connect(sheet.get(), &EncryptionSetupSheetController::completed, [&] { ++completions; });
  sheet->set_password(QStringLiteral("a different passphrase"));
  sheet->set_confirm_password(QStringLiteral("a different passphrase"));
  sheet->setUp();
  ASSERT_TRUE(settles([&] { return sheet->has_error() || completions > 0; }));
  EXPECT_EQ(completions, 0);
  // The expected sentence is derived from the core's own refusal, so the test follows the wording
  // wherever it is defined. A string_view need not end in a null, hence the explicit size.
  const std::string_view sentence = kit::UserFriendlyError::message(refusal.error());
  EXPECT_EQ(sheet->error_message(), QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size())));
  EXPECT_FALSE(sheet->is_loading());
  EXPECT_EQ(sheet->password(), QStringLiteral("a different passphrase")) << "the fields are kept";

  // The key file and its password are as they were; the note opens with them.
  EXPECT_EQ(test::read_file(key_file()), key_file_bytes);
  EXPECT_EQ(unlock_through_the_sheet(QStringLiteral("a different passphrase")), QStringLiteral("Incorrect password"));
  EXPECT_EQ(unlock_through_the_sheet(QString::fromUtf8(vault_password)), std::nullopt);
  EXPECT_TRUE(holds(note_text(note), secret_line)) << note_text(note);
}

// With no sealed note there is nothing to judge a key by, so one that is merely well formed is
// accepted and its key file stays.
TEST_F(EncryptionCoreTest, WithNoSealedNoteToTryAnImportedKeyStands) {
  // A note in the clear, which says nothing of any key.
  ASSERT_TRUE(test::wait(state_->create_untitled_note(root_id())));
  const std::vector<std::uint8_t> bytes(encryption::key_length, 0x3c);
  const QString key = QString::fromUtf8(encryption::format_recovery_key(bytes).expose());
  EXPECT_EQ(import_through_the_page(key, QString::fromUtf8(import_password)), std::nullopt);
  EXPECT_TRUE(fs::exists(key_file()));
  auto page = on_state<EncryptionSettingsController>();
  page->checkStatus();
  // The import alone leaves the vault open; no unlock was made.
  EXPECT_EQ(settled_status(*page, {true, true}), (Status{true, true}));
}

}  // namespace encryption_core_tests
}  // namespace mw::views::settings
