#pragma once

// The import page: a recovery key saved earlier, pasted, and a new
// password typed twice. The key goes to the provider without the white
// space and line breaks around it (those inside stay); the password must
// hold at least twelve characters and match its confirmation as canonical
// equivalents. Success shows a confirmation whose Done emits `completed`
// and then `dismissed`; a failure shows the error's fixed sentence, or the
// import's own sentence for a key that opens none of the notes, and keeps
// every field.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/settings/encryption/encryption_controller.hpp"

namespace mw::views::settings {

class RecoveryKeyImportController : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(QString recoveryKey READ recovery_key WRITE set_recovery_key NOTIFY recoveryKeyChanged)
  Q_PROPERTY(QString newPassword READ new_password WRITE set_new_password NOTIFY newPasswordChanged)
  Q_PROPERTY(QString confirmPassword READ confirm_password WRITE set_confirm_password NOTIFY confirmPasswordChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(bool isSuccess READ is_success NOTIFY isSuccessChanged)
  Q_PROPERTY(bool canImport READ can_import NOTIFY canImportChanged)
  // "Password must be at least 12 characters." shows.
  Q_PROPERTY(bool showLengthWarning READ show_length_warning NOTIFY newPasswordChanged)
  // "Passwords do not match." shows.
  Q_PROPERTY(bool showMismatch READ show_mismatch NOTIFY canImportChanged)
  Q_PROPERTY(QString importText READ import_text NOTIFY isLoadingChanged)

 public:
  using EncryptionController::EncryptionController;
  ~RecoveryKeyImportController() override;

  [[nodiscard]] QString recovery_key() const { return recovery_key_; }
  void set_recovery_key(const QString& key);
  [[nodiscard]] QString new_password() const { return new_password_; }
  void set_new_password(const QString& password);
  [[nodiscard]] QString confirm_password() const { return confirm_password_; }
  void set_confirm_password(const QString& password);
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool is_success() const noexcept { return is_success_; }
  // The key, trimmed, holds something; the password is long enough and
  // matches. A running import is the import button's own business.
  [[nodiscard]] bool can_import() const;
  [[nodiscard]] bool show_length_warning() const;
  [[nodiscard]] bool show_mismatch() const;
  [[nodiscard]] QString import_text() const;

  // Does nothing unless canImport holds and nothing runs.
  Q_INVOKABLE void importKey();
  // From the success state: `completed`, then `dismissed`.
  Q_INVOKABLE void done();

 signals:
  void recoveryKeyChanged();
  void newPasswordChanged();
  void confirmPasswordChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void isSuccessChanged();
  void canImportChanged();
  void completed();
  void dismissed();

 private:
  static QCoro::Task<void> import_run(QPointer<RecoveryKeyImportController> self);
  void take_import(state::ProviderResult<void> imported);
  // Sets one field through `apply`, with the notices of what it changed.
  template <class Apply>
  void change_field(Apply apply);
  void set_is_loading(bool loading);
  void set_error_message(std::optional<QString> message);

  QString recovery_key_;
  QString new_password_;
  QString confirm_password_;
  bool is_loading_ = false;
  std::optional<QString> error_message_;
  bool is_success_ = false;
};

}  // namespace mw::views::settings
