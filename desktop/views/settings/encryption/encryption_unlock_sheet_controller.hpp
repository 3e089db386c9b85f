#pragma once

// The unlock sheet: the password, sent as typed (spaces and all). Success
// emits `completed` once and leaves the sheet in its working look for its
// presenter to close. The vault's refusal of the password reads "Incorrect
// password"; any other failure (a key file that cannot be read or is
// damaged) shows that error's own description, since retyping the password
// would not mend it. Editing does not clear the message; the next attempt
// does.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "desktop/views/settings/encryption/encryption_controller.hpp"

namespace mw::views::settings {

class EncryptionUnlockSheetController : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(QString password READ password WRITE set_password NOTIFY passwordChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(bool canUnlock READ can_unlock NOTIFY canUnlockChanged)
  Q_PROPERTY(bool canCancel READ can_cancel NOTIFY isLoadingChanged)
  Q_PROPERTY(QString unlockText READ unlock_text NOTIFY isLoadingChanged)

 public:
  static constexpr const char* incorrect_password = "Incorrect password";

  using EncryptionController::EncryptionController;
  ~EncryptionUnlockSheetController() override;

  [[nodiscard]] QString password() const { return password_; }
  void set_password(const QString& password);
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool can_unlock() const noexcept { return !password_.isEmpty() && !is_loading_; }
  [[nodiscard]] bool can_cancel() const noexcept { return !is_loading_; }
  [[nodiscard]] QString unlock_text() const;

  // Does nothing while Unlock is disabled.
  Q_INVOKABLE void unlock();
  // Emits `dismissed` unless an unlock runs.
  Q_INVOKABLE void cancel();

 signals:
  void passwordChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void canUnlockChanged();
  void completed();
  void dismissed();

 private:
  static QCoro::Task<void> unlock_run(QPointer<EncryptionUnlockSheetController> self);
  void set_is_loading(bool loading);
  void set_error_message(std::optional<QString> message);

  QString password_;
  bool is_loading_ = false;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::settings
