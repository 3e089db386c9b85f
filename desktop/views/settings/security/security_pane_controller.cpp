/*
 * Keeps the pane's two vault flags in step with the vault and turns one button into set-up, unlock
 * or lock according to them. Reads and locks run as detached coroutines that hold the pane by
 * QPointer and hand their results to take_status and take_lock_outcome, which signal only real
 * changes. At most one sheet is open at a time; completing it closes it and starts a new read,
 * while dismissing it only closes it.
 */
#include "desktop/views/settings/security/security_pane_controller.hpp"

#include <QCoro/QCoroTask>

#include <utility>

namespace mw::views::settings {
// Named: the settings views build as one unit, beside the encryption
// page's own tasks.
namespace security_pane_tasks {

using Self = QPointer<SecurityPaneController>;

QCoro::Task<void> load_run(Self self) {
  const std::optional<VaultStatus> status = co_await read_vault_status(self);
  // The pane is touched only when a status came back; an empty answer leaves the flags and the
  // lock error as they were.
  if (status) self->take_status(*status);
}

QCoro::Task<void> lock_run(Self self) {
  std::optional<LockOutcome> outcome = co_await lock_then_read(self);
  if (outcome) self->take_lock_outcome(std::move(*outcome));
}

// Once the sheet's call has taken the password (it does so as it starts),
// the typed text goes: after a refusal the field is empty.
template <class Sheet>
void clear_once_sent(Sheet* sheet, void (*clear)(Sheet&)) {
  // The signal comes at both ends of a call. At the end the field is cleared at once; at the start
  // the clearing is queued, so the call can take the password before it goes. With the sheet as
  // context, a queued clearing is dropped if the sheet is destroyed first.
  QObject::connect(sheet, &Sheet::isLoadingChanged, sheet, [sheet, clear] {
    if (!sheet->is_loading()) {
      clear(*sheet);
      return;
    }
    QMetaObject::invokeMethod(
        sheet, [sheet, clear] { clear(*sheet); }, Qt::QueuedConnection);
  });
}

}  // namespace security_pane_tasks

SecurityPaneController::SecurityPaneController(SecurityPaneParts parts, QObject* parent)
    : EncryptionController(parent) {
  set_provider(&parts.encryption);
}

// The sheets are children and go with the pane.
SecurityPaneController::~SecurityPaneController() = default;

QString SecurityPaneController::status_text() const { return status().text(); }
QString SecurityPaneController::status_color_role() const { return status().color_role(); }
QString SecurityPaneController::action_text() const { return status().action_text(); }

QObject* SecurityPaneController::setup_sheet_object() const { return setup_sheet_.data(); }
QObject* SecurityPaneController::unlock_sheet_object() const { return unlock_sheet_.data(); }

void SecurityPaneController::appear() { loadEncryptionStatus(); }

void SecurityPaneController::loadEncryptionStatus() {
  (void)security_pane_tasks::load_run(security_pane_tasks::Self(this));
}

void SecurityPaneController::performAction() {
  // The choice rests on the last status taken, not on a new read. Before the first one arrives
  // both flags are false, so the button means set-up.
  if (!is_encryption_enabled_) {
    open_setup_sheet();
  } else if (!is_unlocked_) {
    open_unlock_sheet();
  } else {
    lockEncryption();
  }
}

void SecurityPaneController::lockEncryption() {
  // Cleared before the attempt, so an earlier failure is not shown while the new lock runs.
  set_lock_error(std::nullopt);
  (void)security_pane_tasks::lock_run(security_pane_tasks::Self(this));
}

void SecurityPaneController::closeSheets() {
  if (setup_sheet_.isNull() && unlock_sheet_.isNull()) return;
  // The view may still be handling the sheet's own signal.
  if (setup_sheet_) setup_sheet_->deleteLater();
  if (unlock_sheet_) unlock_sheet_->deleteLater();
  // deleteLater keeps the sheets alive until the event loop gets to them, so the pointers are
  // cleared by hand. Otherwise the view and the open methods would still see an open sheet.
  setup_sheet_.clear();
  unlock_sheet_.clear();
  emit sheetsChanged();
}

void SecurityPaneController::open_setup_sheet() {
  if (setup_sheet_ || unlock_sheet_) return;
  auto* sheet = new EncryptionSetupSheetController(this);
  sheet->set_provider(provider_object());
  security_pane_tasks::clear_once_sent<EncryptionSetupSheetController>(sheet, [](EncryptionSetupSheetController& s) {
    s.set_password(QString());
    s.set_confirm_password(QString());
  });
  connect(sheet, &EncryptionSetupSheetController::completed, this, &SecurityPaneController::sheet_completed);
  connect(sheet, &EncryptionSetupSheetController::dismissed, this, &SecurityPaneController::closeSheets);
  setup_sheet_ = sheet;
  // Emitted last, so a view that reads the sheet now finds its provider, its clearing hook and
  // both connections in place.
  emit sheetsChanged();
}

void SecurityPaneController::open_unlock_sheet() {
  if (setup_sheet_ || unlock_sheet_) return;
  auto* sheet = new EncryptionUnlockSheetController(this);
  sheet->set_provider(provider_object());
  security_pane_tasks::clear_once_sent<EncryptionUnlockSheetController>(
      sheet, [](EncryptionUnlockSheetController& s) { s.set_password(QString()); });
  connect(sheet, &EncryptionUnlockSheetController::completed, this, &SecurityPaneController::sheet_completed);
  connect(sheet, &EncryptionUnlockSheetController::dismissed, this, &SecurityPaneController::closeSheets);
  unlock_sheet_ = sheet;
  emit sheetsChanged();
}

void SecurityPaneController::sheet_completed() {
  closeSheets();
  // Completion does not set the flags itself; what the vault answers decides what the pane shows.
  loadEncryptionStatus();
}

void SecurityPaneController::take_status(VaultStatus status) {
  // A fresh read answers for the vault as it is now: an earlier lock's
  // failure no longer stands.
  set_lock_error(std::nullopt);
  if (status.configured == is_encryption_enabled_ && status.unlocked == is_unlocked_) return;
  is_encryption_enabled_ = status.configured;
  is_unlocked_ = status.unlocked;
  emit statusChanged();
}

void SecurityPaneController::take_lock_outcome(LockOutcome outcome) {
  // Only the unlocked flag is updated here. If the vault stayed open the flag is already true, so
  // no status signal goes out and just the failure message, if there is one, appears.
  if (outcome.still_open != is_unlocked_) {
    is_unlocked_ = outcome.still_open;
    emit statusChanged();
  }
  if (auto message = lock_failure_message(outcome)) set_lock_error(std::move(message));
}

void SecurityPaneController::set_lock_error(std::optional<QString> error) {
  if (error == lock_error_) return;
  lock_error_ = std::move(error);
  emit lockErrorChanged();
}

}  // namespace mw::views::settings
