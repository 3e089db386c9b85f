/*
 * Takes a typed password to a recovery key on the clipboard. exportKey raises the loading flag and
 * starts export_run, which asks the provider for the key and passes the answer to take_export,
 * where either the key or an error message is stored. The loading flag keeps a second export from
 * starting while one runs. copyKey needs only the stored key and gives each copy a feedback timer,
 * which the destructor cancels if it is still pending.
 */
#include "desktop/views/settings/encryption/recovery_key_export_controller.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_rules.hpp"

namespace mw::views::settings {

using state::bound;

namespace {

// Plain text and nothing else, so no rich copy of the key lingers in
// another format.
void copy_to_application_clipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->clear();
  auto* data = new QMimeData;
  data->setText(text);
  // The clipboard takes ownership of data, so it is not deleted here.
  clipboard->setMimeData(data);
}

}  // namespace

// timers_ is borrowed, not owned. The destructor cancels its handles on whichever timers are set
// by then, so set_timers belongs before the first copy.
RecoveryKeyExportController::RecoveryKeyExportController(QObject* parent)
    : EncryptionController(parent), timers_(&kit::QtViewTimers::shared()), copy_(copy_to_application_clipboard) {}

RecoveryKeyExportController::~RecoveryKeyExportController() {
  // Their callbacks reach into this object.
  for (const kit::TimerHandle handle : feedback_timers_) timers_->cancel(handle);
}

void RecoveryKeyExportController::set_password(const QString& password) {
  if (password == password_) return;
  // Compared before and after, since most edits leave the answer alone: going from empty to "a"
  // enables Export, going on to "ab" changes nothing.
  const bool could_export = can_export();
  password_ = password;
  emit passwordChanged();
  if (can_export() != could_export) emit canExportChanged();
}

QString RecoveryKeyExportController::recovery_key() const {
  if (!recovery_key_) return {};
  const std::string_view key = recovery_key_->expose();
  // The size is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString RecoveryKeyExportController::export_text() const {
  return is_loading_ ? QStringLiteral("Exporting...") : QStringLiteral("Export Recovery Key");
}

QString RecoveryKeyExportController::copy_text() const {
  return show_copied_feedback_ ? QStringLiteral("Copied!") : QStringLiteral("Copy to Clipboard");
}

QString RecoveryKeyExportController::copy_symbol() const {
  return show_copied_feedback_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc");
}

void RecoveryKeyExportController::exportKey() {
  if (!can_export()) return;
  // Raised before the run starts: without a provider export_run finishes inside this call, and
  // take_export must find the flag up to lower it.
  set_is_loading(true);
  set_error_message(std::nullopt);
  (void)export_run(QPointer<RecoveryKeyExportController>(this));
}

QCoro::Task<void> RecoveryKeyExportController::export_run(QPointer<RecoveryKeyExportController> self) {
  state::EncryptionDataProvider* provider = self->provider();
  if (provider == nullptr) {
    self->take_export(std::unexpected(no_provider()));
    co_return;
  }
  auto running = provider->export_recovery_key(secret_of(self->password_));
  // The page may be gone; the key then goes with this frame.
  state::ProviderResult<SecretString> exported = co_await bound(self, std::move(running));
  self->take_export(std::move(exported));
}

// A failure leaves a key from an earlier export in place. Loading is lowered last, so the key or
// the message is there when Export is enabled again.
void RecoveryKeyExportController::take_export(state::ProviderResult<SecretString> exported) {
  if (exported) {
    recovery_key_ = std::move(*exported);
    emit recoveryKeyChanged();
  } else {
    set_error_message(QString::fromUtf8(kit::UserFriendlyError::message(exported.error())));
  }
  set_is_loading(false);
}

void RecoveryKeyExportController::copyKey() {
  if (!recovery_key_) return;
  if (copy_) copy_(recovery_key());
  set_show_copied_feedback(true);
  // Each copy its own two seconds: whichever of those running ends first
  // ends the feedback, so a later copy neither cuts it short nor drags it on.
  auto handle = std::make_shared<kit::TimerHandle>();
  *handle = timers_->start_once(copied_feedback, [this, handle] {
    // Dropped first, so the destructor does not cancel a timer that has fired. The handle is
    // shared because start_once returns it only after this callback is built.
    std::erase(feedback_timers_, *handle);
    // With copies at 0 s and 1.5 s, the first timer ends the feedback at 2 s; the second, at 3.5
    // s, finds it off and emits nothing.
    set_show_copied_feedback(false);
  });
  feedback_timers_.push_back(*handle);
}

void RecoveryKeyExportController::set_is_loading(bool loading) {
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit isLoadingChanged();
  // With a password present, each change of loading flips can_export; with none it stays false
  // either way.
  if (!password_.isEmpty()) emit canExportChanged();
}

void RecoveryKeyExportController::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

void RecoveryKeyExportController::set_show_copied_feedback(bool show) {
  if (show == show_copied_feedback_) return;
  show_copied_feedback_ = show;
  emit showCopiedFeedbackChanged();
}

}  // namespace mw::views::settings
