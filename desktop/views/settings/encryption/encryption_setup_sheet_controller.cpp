/*
 * Holds the two password fields and runs one set-up at a time. Edits and the loading flag feed
 * can_set_up, which gates setUp; setUp checks the length, turns loading on and starts set_up_run,
 * which sends a copy of the password to the provider. A failure sets the message and turns loading
 * off for another try, while success emits completed and leaves loading on.
 */
#include "desktop/views/settings/encryption/encryption_setup_sheet_controller.hpp"

#include <initializer_list>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_rules.hpp"

namespace mw::views::settings {

using state::bound;

EncryptionSetupSheetController::~EncryptionSetupSheetController() {
  // Overwrites the characters this object holds before they are freed; a
  // copy the view shares is the view's.
  for (QString* text : {&password_, &confirm_password_}) {
    // Filling a shared string would first detach it and overwrite the fresh copy, leaving the
    // shared characters as they were, so only an unshared one is filled.
    if (text->isDetached()) text->fill(QChar(u'\0'));
    text->clear();
  }
}

void EncryptionSetupSheetController::set_password(const QString& password) {
  if (password == password_) return;
  // Taken before the change so that the signal goes out only on a flip: with "abc" confirmed,
  // going from "ab" to "abc" turns false into true and emits once.
  const bool could_set_up = can_set_up();
  password_ = password;
  emit passwordChanged();
  if (can_set_up() != could_set_up) emit canSetUpChanged();
}

void EncryptionSetupSheetController::set_confirm_password(const QString& password) {
  if (password == confirm_password_) return;
  const bool could_set_up = can_set_up();
  confirm_password_ = password;
  emit confirmPasswordChanged();
  if (can_set_up() != could_set_up) emit canSetUpChanged();
}

bool EncryptionSetupSheetController::can_set_up() const {
  return !is_loading_ && !password_.isEmpty() && same_password(password_, confirm_password_);
}

QString EncryptionSetupSheetController::set_up_text() const {
  return is_loading_ ? QStringLiteral("Setting Up...") : QStringLiteral("Set Up");
}

void EncryptionSetupSheetController::setUp() {
  if (!can_set_up()) return;
  if (!same_password(password_, confirm_password_)) {
    set_error_message(QStringLiteral("Passwords don't match"));
    return;
  }
  // can_set_up does not look at the length, so "abc" typed twice gets this far and is answered
  // with a message.
  if (character_count(password_) < setup_password_minimum) {
    set_error_message(QStringLiteral("Password must be at least 8 characters"));
    return;
  }
  // Must come before the task starts, because without a provider the task can fail at once and
  // turn loading off again. It also makes can_set_up false, which blocks a second call.
  set_is_loading(true);
  set_error_message(std::nullopt);
  (void)set_up_run(QPointer<EncryptionSetupSheetController>(this));
}

QCoro::Task<void> EncryptionSetupSheetController::set_up_run(QPointer<EncryptionSetupSheetController> self) {
  // The password as it is now: edits made while the vault works are not sent.
  SecretString password = secret_of(self->password_);
  // Stands as the result when there is no provider, so that case is reported like any other
  // failure.
  state::ProviderResult<void> done = std::unexpected(no_provider());
  if (state::EncryptionDataProvider* provider = self->provider()) {
    auto running = provider->setup_encryption(std::move(password));
    done = co_await bound(self, std::move(running));
  }
  if (!done) {
    // A second key's refusal names the way in, the recovery key.
    self->set_error_message(state::is_another_key_refusal(done.error())
                                ? QString::fromStdString(done.error().payload)
                                : QString::fromUtf8(kit::UserFriendlyError::message(done.error())));
    self->set_is_loading(false);
    co_return;
  }
  // The sheet keeps its working look until its presenter closes it, so a
  // second set-up cannot start.
  emit self->completed();
}

void EncryptionSetupSheetController::cancel() {
  // Loading stays on after a success, so cancel does nothing then either and dismissed cannot
  // follow completed.
  if (is_loading_) return;
  emit dismissed();
}

void EncryptionSetupSheetController::set_is_loading(bool loading) {
  if (loading == is_loading_) return;
  // Loading is part of can_set_up, so turning it on or off can flip that property as an edit does.
  const bool could_set_up = can_set_up();
  is_loading_ = loading;
  emit isLoadingChanged();
  if (can_set_up() != could_set_up) emit canSetUpChanged();
}

void EncryptionSetupSheetController::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::settings
