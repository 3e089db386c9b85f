#pragma once

// The recovery-key page: the password proves the user may see the key,
// and the provider both checks it and hands the key over (a second or so
// of key derivation off the GUI thread). The key is held as a secret,
// shown whole in a selectable box, and Copy puts exactly it on the
// clipboard as plain text; "Copied!" shows for two seconds from a copy, a
// later copy neither cancelling nor extending it. Nothing is kept once
// the page goes.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/security/secret_string.hpp"
#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/settings/encryption/encryption_controller.hpp"

namespace mw::views::settings {

class RecoveryKeyExportController : public EncryptionController {
  Q_OBJECT
  Q_PROPERTY(QString password READ password WRITE set_password NOTIFY passwordChanged)
  // Empty until an export succeeded; then the page shows the key for good.
  Q_PROPERTY(QString recoveryKey READ recovery_key NOTIFY recoveryKeyChanged)
  Q_PROPERTY(bool hasKey READ has_key NOTIFY recoveryKeyChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(bool canExport READ can_export NOTIFY canExportChanged)
  Q_PROPERTY(QString exportText READ export_text NOTIFY isLoadingChanged)
  Q_PROPERTY(bool showCopiedFeedback READ show_copied_feedback NOTIFY showCopiedFeedbackChanged)
  Q_PROPERTY(QString copyText READ copy_text NOTIFY showCopiedFeedbackChanged)
  Q_PROPERTY(QString copySymbol READ copy_symbol NOTIFY showCopiedFeedbackChanged)

 public:
  // Writes one plain text to the clipboard, clearing what it held.
  using CopyText = std::function<void(const QString& text)>;

  static constexpr std::chrono::milliseconds copied_feedback{2000};

  // The application's clipboard and timers until told otherwise.
  explicit RecoveryKeyExportController(QObject* parent = nullptr);
  ~RecoveryKeyExportController() override;

  void set_timers(kit::ViewTimers& timers) { timers_ = &timers; }
  void set_clipboard(CopyText copy) { copy_ = std::move(copy); }

  [[nodiscard]] QString password() const { return password_; }
  void set_password(const QString& password);
  [[nodiscard]] QString recovery_key() const;
  [[nodiscard]] bool has_key() const noexcept { return recovery_key_.has_value(); }
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool can_export() const noexcept { return !password_.isEmpty() && !is_loading_; }
  [[nodiscard]] QString export_text() const;
  [[nodiscard]] bool show_copied_feedback() const noexcept { return show_copied_feedback_; }
  [[nodiscard]] QString copy_text() const;
  [[nodiscard]] QString copy_symbol() const;

  // Does nothing while Export is disabled.
  Q_INVOKABLE void exportKey();
  // Does nothing before there is a key.
  Q_INVOKABLE void copyKey();

 signals:
  void passwordChanged();
  void recoveryKeyChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void canExportChanged();
  void showCopiedFeedbackChanged();

 private:
  static QCoro::Task<void> export_run(QPointer<RecoveryKeyExportController> self);
  void set_is_loading(bool loading);
  void set_error_message(std::optional<QString> message);
  void set_show_copied_feedback(bool show);
  void take_export(state::ProviderResult<SecretString> exported);

  kit::ViewTimers* timers_;
  CopyText copy_;
  QString password_;
  std::optional<SecretString> recovery_key_;
  bool is_loading_ = false;
  std::optional<QString> error_message_;
  bool show_copied_feedback_ = false;
  // One per copy whose two seconds still run; the first to end ends the
  // feedback.
  std::vector<kit::TimerHandle> feedback_timers_;
};

}  // namespace mw::views::settings
