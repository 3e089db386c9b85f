#include "desktop/views/settings/encryption/encryption_unlock_sheet_controller.hpp"

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/settings/encryption/encryption_rules.hpp"

namespace mw::views::settings {

using state::bound;

EncryptionUnlockSheetController::~EncryptionUnlockSheetController() {
  // Overwrites the characters this object holds before they are freed; a
  // copy the view shares is the view's.
  if (password_.isDetached()) password_.fill(QChar(u'\0'));
  password_.clear();
}

void EncryptionUnlockSheetController::set_password(const QString& password) {
  if (password == password_) return;
  const bool could_unlock = can_unlock();
  password_ = password;
  emit passwordChanged();
  if (can_unlock() != could_unlock) emit canUnlockChanged();
}

QString EncryptionUnlockSheetController::unlock_text() const {
  return is_loading_ ? QStringLiteral("Unlocking...") : QStringLiteral("Unlock");
}

void EncryptionUnlockSheetController::unlock() {
  if (!can_unlock()) return;
  set_is_loading(true);
  set_error_message(std::nullopt);
  (void)unlock_run(QPointer<EncryptionUnlockSheetController>(this));
}

QCoro::Task<void> EncryptionUnlockSheetController::unlock_run(QPointer<EncryptionUnlockSheetController> self) {
  // Sent as typed: spaces around it are part of the password.
  SecretString password = secret_of(self->password_);
  state::ProviderResult<void> done = std::unexpected(no_provider());
  if (state::EncryptionDataProvider* provider = self->provider()) {
    auto running = provider->unlock(std::move(password));
    done = co_await bound(self, std::move(running));
  }
  if (!done) {
    // Only a refused password is the user's to retype; a key file that
    // cannot be read or is damaged says so.
    self->set_error_message(is_wrong_password(done.error()) ? QString::fromLatin1(incorrect_password)
                                                            : QString::fromStdString(done.error().description()));
    self->set_is_loading(false);
    co_return;
  }
  // The sheet keeps its working look until its presenter closes it.
  emit self->completed();
}

void EncryptionUnlockSheetController::cancel() {
  if (is_loading_) return;
  emit dismissed();
}

void EncryptionUnlockSheetController::set_is_loading(bool loading) {
  if (loading == is_loading_) return;
  const bool could_unlock = can_unlock();
  is_loading_ = loading;
  emit isLoadingChanged();
  if (can_unlock() != could_unlock) emit canUnlockChanged();
}

void EncryptionUnlockSheetController::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::settings
