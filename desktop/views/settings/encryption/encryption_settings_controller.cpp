#include "desktop/views/settings/encryption/encryption_settings_controller.hpp"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <utility>

#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::settings {
namespace {

using Self = QPointer<EncryptionSettingsController>;

QCoro::Task<void> check_run(Self self) {
  auto* provider = self->provider();
  if (provider == nullptr) {
    // No vault to ask reads as a failed read does: none set up.
    self->take_status(false, false);
    co_return;
  }
  const bool configured = co_await provider->is_encryption_configured();
  if (!self) co_return;
  // The page may have been given another provider meanwhile.
  provider = self->provider();
  if (provider == nullptr) {
    self->take_status(false, false);
    co_return;
  }
  const bool unlocked = co_await provider->is_unlocked();
  if (!self) co_return;
  self->take_status(configured, unlocked);
}

QCoro::Task<void> lock_run(Self self) {
  auto* provider = self->provider();
  if (provider == nullptr) co_return;
  auto locked = co_await provider->lock();
  if (!self) co_return;
  // Told apart by what the vault says now: a lock that failed may have
  // left the key in memory.
  provider = self->provider();
  bool still_open = false;
  if (provider != nullptr) {
    still_open = co_await provider->is_unlocked();
    if (!self) co_return;
  }
  self->take_lock_outcome(still_open, locked ? std::nullopt : std::optional(std::move(locked.error())));
}

QCoro::Task<void> reset_run(Self self) {
  auto* provider = self->provider();
  state::ProviderResult<void> reset = std::unexpected(EncryptionController::no_provider());
  if (provider != nullptr) {
    auto running = provider->reset_encryption();
    reset = co_await std::move(running);
  }
  if (!self) co_return;
  self->take_reset_outcome(reset ? std::nullopt : std::optional(std::move(reset.error())));
}

}  // namespace

EncryptionSettingsController::~EncryptionSettingsController() = default;

QString EncryptionSettingsController::status_text() const {
  if (!has_checked_status_) return {};
  if (!is_encryption_enabled_) return QStringLiteral("Not Configured");
  return is_unlocked_ ? QStringLiteral("Unlocked") : QStringLiteral("Locked");
}

QString EncryptionSettingsController::status_color_role() const {
  if (!is_encryption_enabled_) return QStringLiteral("textSecondary");
  return is_unlocked_ ? QStringLiteral("success") : QStringLiteral("warning");
}

QString EncryptionSettingsController::action_symbol() const {
  if (!is_encryption_enabled_) return QStringLiteral("lock.badge.clock");
  return is_unlocked_ ? QStringLiteral("lock") : QStringLiteral("lock.open");
}

QString EncryptionSettingsController::action_text() const {
  if (!is_encryption_enabled_) return QStringLiteral("Set Up Encryption");
  return is_unlocked_ ? QStringLiteral("Lock") : QStringLiteral("Unlock");
}

void EncryptionSettingsController::set_show_reset_confirmation(bool show) {
  if (show == show_reset_confirmation_) return;
  show_reset_confirmation_ = show;
  emit sheetsChanged();
}

void EncryptionSettingsController::checkStatus() { (void)check_run(Self(this)); }

void EncryptionSettingsController::performAction() {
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

void EncryptionSettingsController::take_status(bool configured, bool unlocked) {
  if (configured == is_encryption_enabled_ && unlocked == is_unlocked_ && has_checked_status_) return;
  is_encryption_enabled_ = configured;
  is_unlocked_ = unlocked;
  has_checked_status_ = true;
  emit statusChanged();
}

void EncryptionSettingsController::take_lock_outcome(bool still_open, std::optional<models::MarblewickError> failure) {
  if (still_open != is_unlocked_) {
    is_unlocked_ = still_open;
    emit statusChanged();
  }
  // A vault that reads locked is locked, whatever the call said; one that
  // is open after a lock that worked was opened again meanwhile.
  if (still_open && failure) set_lock_error(QString::fromUtf8(kit::UserFriendlyError::message(*failure)));
}

void EncryptionSettingsController::take_reset_outcome(std::optional<models::MarblewickError> failure) {
  if (failure) {
    reset_error_ = QString::fromUtf8(kit::UserFriendlyError::message(*failure));
    emit resetErrorChanged();
  } else {
    is_encryption_enabled_ = false;
    is_unlocked_ = false;
    set_lock_error(std::nullopt);
    emit statusChanged();
  }
  is_resetting_ = false;
  emit isResettingChanged();
}

void EncryptionSettingsController::set_lock_error(std::optional<QString> error) {
  if (error == lock_error_) return;
  lock_error_ = std::move(error);
  emit lockErrorChanged();
}

}  // namespace mw::views::settings
