#pragma once

// The Security pane: whether at-rest encryption is set up and open, and the
// one action that fits (Set Up Encryption, Unlock, Lock). Setting up and
// unlocking happen in the encryption sheets, each made afresh for its
// showing and closed by the pane, which then reads the vault again.
//
// A lock is followed by a fresh read of the vault: "Locked" shows only when
// the vault says so, and a lock that left it open keeps "Unlocked" with the
// reason. A password leaves its sheet's field once the vault has it: the
// sheet is cleared as soon as its call starts, so a refused password must
// be typed again rather than lingering in the view.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/settings/encryption/encryption_controller.hpp"
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"
#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"
#include "desktop/views/settings/encryption/vault_status.hpp"

namespace mw::views::settings {

struct SecurityPaneParts {
  // A QObject that is an EncryptionDataProvider: the application state's
  // vault, or a test's. Another object counts as none.
  QObject& encryption;
};

class SecurityPaneController final : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(bool isEncryptionEnabled READ is_encryption_enabled NOTIFY statusChanged)
  Q_PROPERTY(bool isUnlocked READ is_unlocked NOTIFY statusChanged)
  Q_PROPERTY(QString statusText READ status_text NOTIFY statusChanged)
  // The theme colour of the status: "textSecondary", "success" or "warning".
  Q_PROPERTY(QString statusColorRole READ status_color_role NOTIFY statusChanged)
  Q_PROPERTY(QString actionText READ action_text NOTIFY statusChanged)
  Q_PROPERTY(QString lockError READ lock_error NOTIFY lockErrorChanged)
  Q_PROPERTY(bool hasLockError READ has_lock_error NOTIFY lockErrorChanged)
  // The sheet being shown, an EncryptionSetupSheetController or an
  // EncryptionUnlockSheetController; null while it is closed.
  Q_PROPERTY(QObject* setupSheet READ setup_sheet_object NOTIFY sheetsChanged)
  Q_PROPERTY(QObject* unlockSheet READ unlock_sheet_object NOTIFY sheetsChanged)
  Q_PROPERTY(bool showSetupSheet READ show_setup_sheet NOTIFY sheetsChanged)
  Q_PROPERTY(bool showUnlockSheet READ show_unlock_sheet NOTIFY sheetsChanged)
  Q_PROPERTY(QString footerText READ footer_text CONSTANT)

 public:
  static constexpr const char* footer =
      "End-to-end encryption protects your notes with AES-256-GCM. Only you can decrypt your content. Encryption is "
      "not automatic \u2014 you must set it up below to protect your cloud-synced notes.";

  explicit SecurityPaneController(SecurityPaneParts parts, QObject* parent = nullptr);
  ~SecurityPaneController() override;

  [[nodiscard]] bool is_encryption_enabled() const noexcept { return is_encryption_enabled_; }
  [[nodiscard]] bool is_unlocked() const noexcept { return is_unlocked_; }
  [[nodiscard]] QString status_text() const;
  [[nodiscard]] QString status_color_role() const;
  [[nodiscard]] QString action_text() const;
  [[nodiscard]] QString lock_error() const { return lock_error_.value_or(QString()); }
  [[nodiscard]] bool has_lock_error() const noexcept { return lock_error_.has_value(); }
  [[nodiscard]] EncryptionSetupSheetController* setup_sheet() const { return setup_sheet_.data(); }
  [[nodiscard]] EncryptionUnlockSheetController* unlock_sheet() const { return unlock_sheet_.data(); }
  [[nodiscard]] QObject* setup_sheet_object() const;
  [[nodiscard]] QObject* unlock_sheet_object() const;
  [[nodiscard]] bool show_setup_sheet() const noexcept { return !setup_sheet_.isNull(); }
  [[nodiscard]] bool show_unlock_sheet() const noexcept { return !unlock_sheet_.isNull(); }
  [[nodiscard]] static QString footer_text() { return QString::fromUtf8(footer); }

  // The pane's appearance work: the vault's status read once.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void loadEncryptionStatus();
  // The button: the set-up sheet, the unlock sheet, or a lock.
  Q_INVOKABLE void performAction();
  Q_INVOKABLE void lockEncryption();
  // A sheet closed without completing: the status stays as it was.
  Q_INVOKABLE void closeSheets();

  // The answers of the tasks the invokables start.
  void take_status(VaultStatus status);
  void take_lock_outcome(LockOutcome outcome);

 signals:
  void statusChanged();
  void lockErrorChanged();
  void sheetsChanged();

 private:
  [[nodiscard]] VaultStatus status() const noexcept {
    return {.configured = is_encryption_enabled_, .unlocked = is_unlocked_};
  }
  void open_setup_sheet();
  void open_unlock_sheet();
  void sheet_completed();
  void set_lock_error(std::optional<QString> error);

  bool is_encryption_enabled_ = false;
  bool is_unlocked_ = false;
  std::optional<QString> lock_error_;
  QPointer<EncryptionSetupSheetController> setup_sheet_;
  QPointer<EncryptionUnlockSheetController> unlock_sheet_;
};

}  // namespace mw::views::settings
