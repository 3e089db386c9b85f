#pragma once

// The encryption page: whether at-rest encryption is set up and unlocked,
// and the one action that state offers (Set Up Encryption, Unlock, Lock),
// with export and reset once a key exists and import while none does (the
// vault takes an imported key only where no key file is). The status shows
// nothing until the first check has answered; checks overlap freely and
// the one that answers last decides.
//
// A lock is followed by a fresh read: a vault still open stays "Unlocked"
// and the lock's failure is shown, rather than a "Locked" that isn't so.

#include <QString>

#include <optional>

#include "desktop/views/settings/encryption/encryption_controller.hpp"
#include "desktop/views/settings/encryption/vault_status.hpp"

namespace mw::views::settings {

class EncryptionSettingsController : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(bool isEncryptionEnabled READ is_encryption_enabled NOTIFY statusChanged)
  Q_PROPERTY(bool isUnlocked READ is_unlocked NOTIFY statusChanged)
  Q_PROPERTY(bool hasCheckedStatus READ has_checked_status NOTIFY statusChanged)
  // Empty until the first check answered.
  Q_PROPERTY(QString statusText READ status_text NOTIFY statusChanged)
  // The theme colour of the status: "textSecondary", "warning" or "success".
  Q_PROPERTY(QString statusColorRole READ status_color_role NOTIFY statusChanged)
  Q_PROPERTY(QString actionSymbol READ action_symbol NOTIFY statusChanged)
  Q_PROPERTY(QString actionText READ action_text NOTIFY statusChanged)
  Q_PROPERTY(bool showKeyManagement READ show_key_management NOTIFY statusChanged)
  Q_PROPERTY(bool offersImport READ offers_import NOTIFY statusChanged)
  Q_PROPERTY(bool showSetupSheet READ show_setup_sheet NOTIFY sheetsChanged)
  Q_PROPERTY(bool showUnlockSheet READ show_unlock_sheet NOTIFY sheetsChanged)
  Q_PROPERTY(bool showResetConfirmation READ show_reset_confirmation WRITE set_show_reset_confirmation NOTIFY
                 sheetsChanged)
  Q_PROPERTY(bool isResetting READ is_resetting NOTIFY isResettingChanged)
  Q_PROPERTY(QString resetError READ reset_error NOTIFY resetErrorChanged)
  Q_PROPERTY(bool hasResetError READ has_reset_error NOTIFY resetErrorChanged)
  Q_PROPERTY(QString lockError READ lock_error NOTIFY lockErrorChanged)
  Q_PROPERTY(bool hasLockError READ has_lock_error NOTIFY lockErrorChanged)
  Q_PROPERTY(QString footerText READ footer_text CONSTANT)
  Q_PROPERTY(QString resetMessage READ reset_message CONSTANT)

 public:
  static constexpr const char* footer =
      "End-to-end encryption protects your notes with AES-256-GCM. Only you can decrypt your content. Encryption is "
      "not automatic \u2014 you must set it up to protect your cloud-synced notes.";
  static constexpr const char* reset_confirmation =
      "This will delete your encryption key. All encrypted notes will become unreadable until you set up encryption "
      "again or import a recovery key.";
  static constexpr const char* unknown_reset_failure = "An unknown error occurred.";

  using EncryptionController::EncryptionController;
  ~EncryptionSettingsController() override;

  [[nodiscard]] bool is_encryption_enabled() const noexcept { return is_encryption_enabled_; }
  [[nodiscard]] bool is_unlocked() const noexcept { return is_unlocked_; }
  [[nodiscard]] bool has_checked_status() const noexcept { return has_checked_status_; }
  [[nodiscard]] QString status_text() const;
  [[nodiscard]] QString status_color_role() const;
  [[nodiscard]] QString action_symbol() const;
  [[nodiscard]] QString action_text() const;
  [[nodiscard]] bool show_key_management() const noexcept { return has_checked_status_ && is_encryption_enabled_; }
  [[nodiscard]] bool offers_import() const noexcept { return has_checked_status_ && !is_encryption_enabled_; }
  [[nodiscard]] bool show_setup_sheet() const noexcept { return show_setup_sheet_; }
  [[nodiscard]] bool show_unlock_sheet() const noexcept { return show_unlock_sheet_; }
  [[nodiscard]] bool show_reset_confirmation() const noexcept { return show_reset_confirmation_; }
  void set_show_reset_confirmation(bool show);
  [[nodiscard]] bool is_resetting() const noexcept { return is_resetting_; }
  [[nodiscard]] QString reset_error() const { return reset_error_.value_or(QString()); }
  [[nodiscard]] bool has_reset_error() const noexcept { return reset_error_.has_value(); }
  [[nodiscard]] QString lock_error() const { return lock_error_.value_or(QString()); }
  [[nodiscard]] bool has_lock_error() const noexcept { return lock_error_.has_value(); }
  [[nodiscard]] static QString footer_text() { return QString::fromUtf8(footer); }
  [[nodiscard]] static QString reset_message() { return QString::fromUtf8(reset_confirmation); }

  // Reads whether a key is set up, then whether it is open.
  Q_INVOKABLE void checkStatus();
  // The status row's action: the set-up sheet, the unlock sheet, or a lock.
  Q_INVOKABLE void performAction();
  Q_INVOKABLE void lock();
  // "Reset Encryption": asks first.
  Q_INVOKABLE void requestReset();
  // The confirmation's "Reset".
  Q_INVOKABLE void reset();
  Q_INVOKABLE void dismissResetError();
  // The sheets' and the import page's completions: each closes what it
  // came from and checks the status again.
  Q_INVOKABLE void setupCompleted();
  Q_INVOKABLE void unlockCompleted();
  Q_INVOKABLE void importCompleted();
  // A sheet closed without completing: no check.
  Q_INVOKABLE void closeSheets();

  // The answers of the tasks the invokables start.
  void take_status(VaultStatus status);
  void take_lock_outcome(LockOutcome outcome);
  void take_reset_outcome(std::optional<models::MarblewickError> failure);

 signals:
  void statusChanged();
  void sheetsChanged();
  void isResettingChanged();
  void resetErrorChanged();
  void lockErrorChanged();

 private:
  [[nodiscard]] VaultStatus status() const noexcept {
    return {.configured = is_encryption_enabled_, .unlocked = is_unlocked_};
  }
  void set_lock_error(std::optional<QString> error);

  bool is_encryption_enabled_ = false;
  bool is_unlocked_ = false;
  bool has_checked_status_ = false;
  bool show_setup_sheet_ = false;
  bool show_unlock_sheet_ = false;
  bool show_reset_confirmation_ = false;
  bool is_resetting_ = false;
  std::optional<QString> reset_error_;
  std::optional<QString> lock_error_;
};

}  // namespace mw::views::settings
