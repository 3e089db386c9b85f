/*
 * Runs the encryption page's checks, locks and resets as coroutines and folds their answers into
 * the flags that the page's properties read. An invokable starts a task with a guarded pointer to
 * the controller, and the task hands its result to the matching take_ method, which updates the
 * flags and emits the signals. The status text, colour and action are worked out from two flags,
 * configured and unlocked, so those must be current before statusChanged goes out.
 */
#include "desktop/views/settings/encryption/encryption_settings_controller.hpp"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/vault_status.hpp"

namespace mw::views::settings {

using state::bound;

namespace {

using Self = QPointer<EncryptionSettingsController>;

QCoro::Task<void> check_run(Self self) {
  const std::optional<VaultStatus> status = co_await read_vault_status(self);
  // Without an answer the flags stay as they were and the controller is not touched.
  if (status) self->take_status(*status);
}

QCoro::Task<void> lock_run(Self self) {
  std::optional<LockOutcome> outcome = co_await lock_then_read(self);
  if (outcome) self->take_lock_outcome(std::move(*outcome));
}

QCoro::Task<void> reset_run(Self self) {
  auto* provider = self->provider();
  // Starts out as a failure, so a missing provider takes the same path as a failed reset and still
  // ends the resetting state.
  state::ProviderResult<void> reset = std::unexpected(EncryptionController::no_provider());
  if (provider != nullptr) {
    auto running = provider->reset_encryption();
    reset = co_await bound(self, std::move(running));
  }
  self->take_reset_outcome(reset ? std::nullopt : std::optional(std::move(reset.error())));
}

}  // namespace

EncryptionSettingsController::~EncryptionSettingsController() = default;

QString EncryptionSettingsController::status_text() const { return has_checked_status_ ? status().text() : QString(); }
QString EncryptionSettingsController::status_color_role() const { return status().color_role(); }
QString EncryptionSettingsController::action_symbol() const { return status().action_symbol(); }
QString EncryptionSettingsController::action_text() const { return status().action_text(); }

void EncryptionSettingsController::set_show_reset_confirmation(bool show) {
  if (show == show_reset_confirmation_) return;
  show_reset_confirmation_ = show;
  emit sheetsChanged();
}

void EncryptionSettingsController::checkStatus() { (void)check_run(Self(this)); }

void EncryptionSettingsController::performAction() {
  // Until the first answer both flags are false, which would read as "not set up" and open the
  // set-up sheet over an existing key.
  if (!has_checked_status_) return;
  if (!is_encryption_enabled_) {
    show_setup_sheet_ = true;
    emit sheetsChanged();
  } else if (!is_unlocked_) {
    show_unlock_sheet_ = true;
    emit sheetsChanged();
  } else {
    lock();
  }
}

void EncryptionSettingsController::lock() {
  // Clears the last failure first, since take_lock_outcome only sets a message and never removes
  // one.
  set_lock_error(std::nullopt);
  (void)lock_run(Self(this));
}

void EncryptionSettingsController::requestReset() {
  if (is_resetting_) return;
  set_show_reset_confirmation(true);
}

void EncryptionSettingsController::reset() {
  set_show_reset_confirmation(false);
  if (is_resetting_) return;
  // Set before the task starts: with no provider the task can finish at once and clear the flag,
  // and setting it afterwards would leave it on.
  is_resetting_ = true;
  emit isResettingChanged();
  (void)reset_run(Self(this));
}

void EncryptionSettingsController::dismissResetError() {
  if (!reset_error_) return;
  reset_error_.reset();
  emit resetErrorChanged();
}

void EncryptionSettingsController::setupCompleted() {
  if (show_setup_sheet_) {
    show_setup_sheet_ = false;
    emit sheetsChanged();
  }
  checkStatus();
}

void EncryptionSettingsController::unlockCompleted() {
  if (show_unlock_sheet_) {
    show_unlock_sheet_ = false;
    emit sheetsChanged();
  }
  checkStatus();
}

void EncryptionSettingsController::importCompleted() { checkStatus(); }

void EncryptionSettingsController::closeSheets() {
  if (!show_setup_sheet_ && !show_unlock_sheet_) return;
  show_setup_sheet_ = false;
  show_unlock_sheet_ = false;
  emit sheetsChanged();
}

void EncryptionSettingsController::take_status(VaultStatus status) {
  // The last condition matters for the first answer. {false, false} equals the starting values,
  // yet it must go through so that has_checked_status_ turns true and the page shows a status.
  if (status.configured == is_encryption_enabled_ && status.unlocked == is_unlocked_ && has_checked_status_) return;
  is_encryption_enabled_ = status.configured;
  is_unlocked_ = status.unlocked;
  has_checked_status_ = true;
  emit statusChanged();
}

void EncryptionSettingsController::take_lock_outcome(LockOutcome outcome) {
  // Only the unlocked flag can change here. If the vault was open and still is, no status signal
  // goes out and the message alone tells of the failure.
  if (outcome.still_open != is_unlocked_) {
    is_unlocked_ = outcome.still_open;
    emit statusChanged();
  }
  if (auto message = lock_failure_message(outcome)) set_lock_error(std::move(message));
}

void EncryptionSettingsController::take_reset_outcome(std::optional<models::MarblewickError> failure) {
  if (failure) {
    reset_error_ = QString::fromUtf8(kit::UserFriendlyError::message(*failure));
    emit resetErrorChanged();
  } else {
    // A successful reset sets the flags directly, without reading the vault again.
    is_encryption_enabled_ = false;
    is_unlocked_ = false;
    set_lock_error(std::nullopt);
    emit statusChanged();
  }
  // Reached after success and failure alike; while the flag is on, requestReset and reset return
  // early.
  is_resetting_ = false;
  emit isResettingChanged();
}

void EncryptionSettingsController::set_lock_error(std::optional<QString> error) {
  if (error == lock_error_) return;
  lock_error_ = std::move(error);
  emit lockErrorChanged();
}

}  // namespace mw::views::settings
