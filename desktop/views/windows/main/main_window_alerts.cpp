#include "desktop/views/windows/main/main_window_alerts.hpp"

#include <utility>

#include "desktop/state/app_state.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::main_window {

MainWindowAlerts::MainWindowAlerts(state::AppState& state, std::function<void()> show_conflicts, QObject* parent)
    : QObject(parent), state_(state), show_conflicts_(std::move(show_conflicts)) {
  connect(&state_, &state::AppState::errorMessageChanged, this, &MainWindowAlerts::errorChanged);
  connect(&state_, &state::AppState::lastSyncErrorChanged, this, &MainWindowAlerts::syncErrorChanged);
  connect(&state_, &state::AppState::showSyncExhaustionAlertChanged, this, &MainWindowAlerts::syncFailedChanged);
  connect(&state_, &state::AppState::permanentlyFailedSyncNotesChanged, this, &MainWindowAlerts::syncFailedChanged);
  connect(&state_, &state::AppState::selectedNoteRemotelyModifiedChanged, this, &MainWindowAlerts::noteModifiedChanged);
  connect(&state_, &state::AppState::remoteModifyingDeviceNameChanged, this, &MainWindowAlerts::noteModifiedChanged);
}

QString MainWindowAlerts::error_text() const { return kit::qt_text(state_.error_message().value_or("")); }

QString MainWindowAlerts::sync_error_text() const { return kit::qt_text(state_.last_sync_error().value_or("")); }

bool MainWindowAlerts::sync_error_offers_conflicts() const {
  return sync_error_text().contains(QStringLiteral("conflict"), Qt::CaseInsensitive);
}

QString MainWindowAlerts::sync_error_message() const {
  QString message = sync_error_text();
  // The queues have no signal of their own: read whenever the error changes.
  const int pending = state_.pending_retry_count();
  if (pending >= 1) message += QStringLiteral("\n\n%1 note(s) pending sync").arg(pending);
  return message;
}

bool MainWindowAlerts::sync_failed_shown() const { return state_.show_sync_exhaustion_alert(); }

QString MainWindowAlerts::sync_failed_message() const {
  const QString failed = kit::qt_text(state_.sync_exhaustion_message());
  const QString advice = QStringLiteral("You can retry these notes or dismiss to clear the list.");
  return failed.isEmpty() ? advice : failed + QStringLiteral("\n\n") + advice;
}

bool MainWindowAlerts::note_modified_shown() const { return state_.selected_note_remotely_modified(); }

QString MainWindowAlerts::note_modified_message() const {
  const QString advice = QStringLiteral("Reload to see the latest version, or keep your local changes.");
  const auto& device = state_.remote_modifying_device_name();
  if (!device) return QStringLiteral("This note was modified on another device. ") + advice;
  return QStringLiteral("This note was modified by \"%1\". ").arg(kit::qt_text(*device)) + advice;
}

void MainWindowAlerts::closeError() { state_.set_error_message(std::nullopt); }

void MainWindowAlerts::viewConflicts() {
  closeSyncError();
  if (show_conflicts_) show_conflicts_();
}

void MainWindowAlerts::retrySync() {
  closeSyncError();
  // Started, not awaited: the state reports its own outcome.
  state_.retry_failed_syncs();
}

void MainWindowAlerts::dismissSyncError() { closeSyncError(); }

void MainWindowAlerts::closeSyncError() { state_.set_last_sync_error(std::nullopt); }

void MainWindowAlerts::retryAll() {
  closeSyncFailed();
  state_.retry_all_failed_notes();
}

void MainWindowAlerts::dismissSyncFailed() {
  closeSyncFailed();
  // Not retried, but still marked in the tree as not synced.
  state_.dismiss_permanently_failed_notes();
}

void MainWindowAlerts::closeSyncFailed() { state_.set_show_sync_exhaustion_alert(false); }

void MainWindowAlerts::reload() {
  closeNoteModified();
  if (const auto& note = state_.selected_note()) run_reload(QPointer<MainWindowAlerts>(this), &state_, note->id);
  state_.set_remote_modifying_device_name(std::nullopt);
}

QCoro::Task<void> MainWindowAlerts::run_reload(QPointer<MainWindowAlerts> self, state::AppState* state,
                                               std::string note_id) {
  co_await state->reload_note_from_server(note_id);
  if (!self || !self->note_reloaded_) co_return;
  // A note left meanwhile keeps whatever its editor holds.
  if (self->state_.selected_note_id() != note_id) co_return;
  self->note_reloaded_(note_id);
}

void MainWindowAlerts::keepMyChanges() {
  closeNoteModified();
  state_.set_remote_modifying_device_name(std::nullopt);
}

void MainWindowAlerts::closeNoteModified() { state_.set_selected_note_remotely_modified(false); }

}  // namespace mw::views::main_window
