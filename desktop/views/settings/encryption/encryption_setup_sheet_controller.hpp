#pragma once

// The set-up sheet: a password typed twice. Set Up checks that the two
// match (as canonical equivalents) and hold at least eight characters, then
// hands the password to the provider; success emits `completed` once and
// leaves the sheet in its working look for its presenter to close. A
// failure shows the error's fixed sentence and keeps both fields.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "desktop/views/settings/encryption/encryption_controller.hpp"

namespace mw::views::settings {

class EncryptionSetupSheetController : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(QString password READ password WRITE set_password NOTIFY passwordChanged)
  Q_PROPERTY(QString confirmPassword READ confirm_password WRITE set_confirm_password NOTIFY confirmPasswordChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  // Both fields hold the same text, not empty, and nothing is running.
  Q_PROPERTY(bool canSetUp READ can_set_up NOTIFY canSetUpChanged)
  Q_PROPERTY(bool canCancel READ can_cancel NOTIFY isLoadingChanged)
  Q_PROPERTY(QString setUpText READ set_up_text NOTIFY isLoadingChanged)

 public:
  using EncryptionController::EncryptionController;
  ~EncryptionSetupSheetController() override;

  [[nodiscard]] QString password() const { return password_; }
  void set_password(const QString& password);
  [[nodiscard]] QString confirm_password() const { return confirm_password_; }
  void set_confirm_password(const QString& password);
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool can_set_up() const;
  [[nodiscard]] bool can_cancel() const noexcept { return !is_loading_; }
  [[nodiscard]] QString set_up_text() const;

  // Does nothing while Set Up is disabled.
  Q_INVOKABLE void setUp();
  // Emits `dismissed` unless a set-up runs.
  Q_INVOKABLE void cancel();

 signals:
  void passwordChanged();
  void confirmPasswordChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void canSetUpChanged();
  void completed();
  void dismissed();

 private:
  static QCoro::Task<void> set_up_run(QPointer<EncryptionSetupSheetController> self);
  void set_is_loading(bool loading);
  void set_error_message(std::optional<QString> message);

  QString password_;
  QString confirm_password_;
  bool is_loading_ = false;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::settings
