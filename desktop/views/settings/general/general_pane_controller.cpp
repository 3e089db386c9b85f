/*
 * Runs the background sync service's switch and restart, and reads and writes the editor's
 * preferences. Daemon work runs in coroutines: opening the pane refreshes the status, and a toggle
 * or restart that has run its course ends in the same refresh_run, which repairs the service,
 * reads it and hands the result to take_status. operation_in_progress_ keeps toggles and restarts
 * from overlapping, while refresh_generation_ lets only the newest refresh store its status.
 * Preferences are read from the store on each call and written through write_preference.
 */
#include "desktop/views/settings/general/general_pane_controller.hpp"

#include <QVariantMap>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <coroutine>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/general/autosave_duration.hpp"

namespace mw::views::settings {

using state::bound;

// Named, not anonymous: the library builds in unity batches, where other
// panes' helpers sit in the same file.
namespace general_pane_steps {

std::string friendly(const models::MarblewickError& error) {
  return std::string(kit::UserFriendlyError::message(error));
}

}  // namespace general_pane_steps

// A pause on the view timers: the GUI thread keeps running meanwhile.
struct GeneralPaneController::Sleep {
  // Held by reference, so the timers must outlive the pause.
  kit::ViewTimers& timers;
  std::chrono::milliseconds duration;
  // Even a pause of zero goes through the timers rather than continuing at once.
  [[nodiscard]] bool await_ready() const noexcept { return false; }
  // The timer's handle is dropped, so a pause cannot be cut short; the waiting coroutine must
  // still be suspended and alive when the callback resumes it.
  void await_suspend(std::coroutine_handle<> waiter) {
    (void)timers.start_once(duration, [waiter] { waiter.resume(); });
  }
  void await_resume() const noexcept {}
};

// The store may be null: preferences then read as their defaults and write_preference does
// nothing.
GeneralPaneController::GeneralPaneController(const GeneralPaneParts& parts, QObject* parent)
    : QObject(parent),
      daemon_(parts.daemon),
      store_(parts.store),
      foreground_mode_(parts.foreground_mode),
      timers_(parts.timers) {}

GeneralPaneController::~GeneralPaneController() = default;

// ---- the daemon ----

QStringList GeneralPaneController::daemon_validation_errors() const {
  QStringList errors;
  for (const auto& error : status_.validation_errors) errors.append(kit::qt_text(error));
  return errors;
}

QString GeneralPaneController::configured_daemon_binary_path() const {
  return status_.configured_binary_path ? kit::qt_text(*status_.configured_binary_path) : QString();
}

QString GeneralPaneController::daemon_lifecycle_error() const {
  return daemon_lifecycle_error_ ? kit::qt_text(*daemon_lifecycle_error_) : QString();
}

// Validation errors come before a lifecycle error, and only the first of them is shown.
QString GeneralPaneController::daemon_status_error_text() const {
  if (!status_.validation_errors.empty())
    return QStringLiteral("Service invalid: ") + kit::qt_text(status_.validation_errors.front());
  return daemon_lifecycle_error();
}

// The order of the tests is the precedence. A running daemon whose service fails validation reads
// "error", and during an operation anything reads "updating". The result is empty when sync is off
// and there is no error.
QString GeneralPaneController::status_kind() const {
  if (operation_in_progress_) return QStringLiteral("updating");
  if (!status_.validation_errors.empty() || daemon_lifecycle_error_) return QStringLiteral("error");
  if (status_.daemon_running) return QStringLiteral("running");
  if (background_sync_enabled_) return QStringLiteral("stopped");
  return {};
}

QString GeneralPaneController::status_text() const {
  const QString kind = status_kind();
  if (kind == QLatin1String("updating")) return QStringLiteral("Updating...");
  if (kind == QLatin1String("error")) return daemon_status_error_text();
  if (kind == QLatin1String("running")) return QStringLiteral("Background sync is running");
  if (kind == QLatin1String("stopped")) {
    return foreground_mode_ ? QStringLiteral("Managed by foreground mode (stopped while app is active)")
                            : QStringLiteral("Enabled but not running");
  }
  return {};
}

// Hidden in foreground mode, where restartBackgroundSync would do nothing.
bool GeneralPaneController::show_restart_button() const {
  return !foreground_mode_ && status_kind() == QLatin1String("stopped");
}

QString GeneralPaneController::daemon_binary_text() const {
  if (!background_sync_enabled_ || !status_.configured_binary_path) return {};
  return QStringLiteral("Daemon binary: ") + kit::qt_text(*status_.configured_binary_path);
}

QString GeneralPaneController::alert_message() const {
  return error_message_.value_or(QString::fromUtf8(unknown_error));
}

void GeneralPaneController::appear() { (void)refresh_run(QPointer<GeneralPaneController>(this)); }

void GeneralPaneController::userToggledBackgroundSync(bool enabled) {
  if (operation_in_progress_) {
    // The switch moved under the user's finger; it shows the state again.
    emit daemonStateChanged();
    return;
  }
  // Set before the service has changed, so the signal from the next line shows the switch where
  // the user put it. toggle_run puts it back if the change fails.
  background_sync_enabled_ = enabled;
  set_operation_in_progress(true);
  (void)toggle_run(QPointer<GeneralPaneController>(this), enabled);
}

void GeneralPaneController::restartBackgroundSync() {
  // The application holds the notebook: a daemon started now could not
  // open it.
  if (operation_in_progress_ || foreground_mode_) return;
  // Raised before the run starts, so a second click returns at the test above.
  set_operation_in_progress(true);
  (void)restart_run(QPointer<GeneralPaneController>(this));
}

void GeneralPaneController::dismissErrorAlert() {
  if (!show_error_alert_) return;
  show_error_alert_ = false;
  emit errorAlertChanged();
}

void GeneralPaneController::openObsidianImport() {
  emit openWindowRequested(QString::fromUtf8(obsidian_import_window));
}

QCoro::Task<void> GeneralPaneController::refresh_run(QPointer<GeneralPaneController> self) {
  if (!self) co_return;
  // Each refresh takes the next number. If refresh 1 finishes reading after refresh 2 has begun,
  // take_status sees 1 against 2 and drops the older status.
  const std::uint64_t generation = ++self->refresh_generation_;
  state::DaemonDataProvider& daemon = self->daemon_;
  auto repair = daemon.repair_service_if_needed();
  auto repaired = co_await bound(self, std::move(repair));
  if (!repaired) {
    const std::string text = "Background sync repair failed: " + general_pane_steps::friendly(repaired.error());
    // A failed repair does not stop the refresh. The error is stored with the daemon before the
    // status is read, and take_status copies it from there.
    daemon.set_daemon_lifecycle_error(text);
  } else if (!repaired->empty()) {
    // Repairs "a" and "b" read as "a; b" after the colon. When nothing was repaired, an earlier
    // notice stays.
    self->repair_notice_ =
        kit::qt_text(fmt::format("Repaired the background sync service: {}", fmt::join(*repaired, "; ")));
  }
  auto reading = daemon.service_status();
  models::DaemonServiceStatus status = co_await bound(self, std::move(reading));
  self->take_status(generation, std::move(status));
}

void GeneralPaneController::take_status(std::uint64_t generation, models::DaemonServiceStatus status) {
  if (generation != refresh_generation_) return;
  // The installed service decides the switch, replacing whatever the toggle had assumed. It is
  // read here because the next line moves the status away.
  background_sync_enabled_ = status.service_installed;
  status_ = std::move(status);
  daemon_lifecycle_error_ = daemon_.daemon_lifecycle_error();
  emit daemonStateChanged();
  emit statusRefreshed();
}

// Installs or uninstalls the service, then refreshes through finish_run. A failure skips the
// refresh: the switch is set back and the alert raised before set_operation_in_progress announces
// the daemon state.
QCoro::Task<void> GeneralPaneController::toggle_run(QPointer<GeneralPaneController> self, bool enabled) {
  state::DaemonDataProvider& daemon = self->daemon_;
  auto changing = enabled ? daemon.install_service() : daemon.uninstall_service();
  auto changed = co_await bound(self, std::move(changing));
  if (!changed) {
    // Not recorded as a lifecycle failure: the alert says it, and the
    // switch shows the service as it was.
    self->background_sync_enabled_ = !enabled;
    self->raise_error(kit::qt_text(general_pane_steps::friendly(changed.error())));
    self->set_operation_in_progress(false);
    co_return;
  }
  // Only turning sync off clears an old lifecycle error. After an install the refresh reads it
  // back and it stays on show.
  if (!enabled) self->clear_lifecycle_error();
  auto finishing = finish_run(self);
  co_await std::move(finishing);
}

QCoro::Task<void> GeneralPaneController::restart_run(QPointer<GeneralPaneController> self) {
  state::DaemonDataProvider& daemon = self->daemon_;
  auto starting = daemon.start_daemon();
  auto started = co_await bound(self, std::move(starting));
  std::optional<std::string> failure;
  if (!started) {
    failure = general_pane_steps::friendly(started.error());
  } else {
    // A start that succeeded does not yet mean a running daemon, so the daemon is asked until it
    // says so or the time is up.
    auto waiting = wait_for_daemon_running(self);
    const std::optional<bool> running = co_await std::move(waiting);
    // This wait does not go through bound, so self is tested here. No value means the pane went
    // away; false means the deadline passed.
    if (!self || !running) co_return;
    if (!*running) failure = restart_timed_out;
  }
  if (failure) {
    const std::string text = "Failed to restart background sync: " + *failure;
    // Stored in both places: the daemon's copy is the one take_status reads during finish_run, and
    // without it the refresh would wipe the error just set here.
    daemon.set_daemon_lifecycle_error(text);
    self->daemon_lifecycle_error_ = text;
    self->raise_error(kit::qt_text(text));
  } else {
    self->clear_lifecycle_error();
  }
  auto finishing = finish_run(self);
  // Nothing uses self after this wait, so it needs no bound.
  co_await std::move(finishing);
}

// An operation ends with the service read again.
QCoro::Task<void> GeneralPaneController::finish_run(QPointer<GeneralPaneController> self) {
  auto refreshing = refresh_run(self);
  co_await bound(self, std::move(refreshing));
  // Lowered only after the refresh, so the status goes from "updating" straight to the new reading
  // without showing the old one between.
  self->set_operation_in_progress(false);
}

// Clears the daemon's copy as well, or the next take_status would bring the old error back.
void GeneralPaneController::clear_lifecycle_error() {
  daemon_.set_daemon_lifecycle_error(std::nullopt);
  daemon_lifecycle_error_.reset();
}

// On the monotonic clock, so a change of the wall clock neither cuts the
// wait short nor stretches it. The last look is at the deadline.
QCoro::Task<std::optional<bool>> GeneralPaneController::wait_for_daemon_running(QPointer<GeneralPaneController> self) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + restart_wait;
  for (;;) {
    auto asking = self->daemon_.check_daemon_running();
    // The nullopt is this task's result if the pane goes during the wait, which restart_run tells
    // apart from a timeout.
    const bool running = co_await bound(self, std::move(asking), std::nullopt);
    if (running) co_return true;
    const auto now = clock::now();
    // Tested after the question, so the daemon is asked at least once, even if the time is already
    // up.
    if (now >= deadline) co_return false;
    // Rounded up: with 0.4 ms left, rounding down would give a pause of zero and ask again before
    // the deadline. The shorter of this and restart_poll is used, so the last pause does not run a
    // whole poll past the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    Sleep pause{self->timers_, std::min(restart_poll, left)};
    co_await bound(self, pause, std::nullopt);
  }
}

// Without a message the alert still opens, and alert_message supplies the unknown-error text.
void GeneralPaneController::raise_error(std::optional<QString> message) {
  error_message_ = std::move(message);
  show_error_alert_ = true;
  emit errorAlertChanged();
}

// Emits without comparing, because callers change other daemon state first and rely on this signal
// to publish it, such as the switch position in userToggledBackgroundSync and toggle_run.
void GeneralPaneController::set_operation_in_progress(bool running) {
  operation_in_progress_ = running;
  emit daemonStateChanged();
}

// ---- the preferences ----

bool GeneralPaneController::show_menu_bar_icon() const {
  return store_ == nullptr ? true : store_->value(show_menu_bar_icon_key, true).toBool();
}

void GeneralPaneController::set_show_menu_bar_icon(bool show) {
  // Compared with the value as read, so choosing the default while nothing is stored writes
  // nothing.
  if (show == show_menu_bar_icon()) return;
  write_preference(show_menu_bar_icon_key, show);
}

bool GeneralPaneController::autosave_enabled() const {
  return store_ == nullptr ? true : store_->value(autosave_enabled_key, true).toBool();
}

void GeneralPaneController::set_autosave_enabled(bool enabled) {
  if (enabled == autosave_enabled()) return;
  // The delay stays stored, so turning auto-save on again shows it.
  write_preference(autosave_enabled_key, enabled);
}

// A missing value, or one that is no number, gives the default of 90. A number the picker does not
// offer, such as 45, is returned as it is; only the index falls back.
int GeneralPaneController::autosave_duration() const {
  const int fallback = autosave_duration_raw_value(default_autosave_duration);
  if (store_ == nullptr) return fallback;
  bool ok = false;
  const int stored = store_->value(autosave_duration_key, fallback).toInt(&ok);
  return ok ? stored : fallback;
}

void GeneralPaneController::set_autosave_duration(int seconds) {
  // Only offered delays are written: 45 is refused, 60 is stored unless it is already in force.
  if (!autosave_duration_from_raw_value(seconds) || seconds == autosave_duration()) return;
  write_preference(autosave_duration_key, seconds);
}

int GeneralPaneController::autosave_duration_index() const {
  // A stored number the picker does not offer shows as the default.
  const AutosaveDuration shown =
      autosave_duration_from_raw_value(autosave_duration()).value_or(default_autosave_duration);
  for (std::size_t i = 0; i < all_autosave_durations.size(); ++i) {
    if (all_autosave_durations[i] == shown) return static_cast<int>(i);
  }
  // Not reached while the default is itself in the list, since `shown` is either that or a value
  // found there.
  return -1;
}

bool GeneralPaneController::default_raw_source_mode() const {
  return store_ == nullptr ? true : store_->value(default_raw_source_mode_key, true).toBool();
}

void GeneralPaneController::set_default_raw_source_mode(bool raw) {
  if (raw == default_raw_source_mode()) return;
  write_preference(default_raw_source_mode_key, raw);
}

// Built in the order of all_autosave_durations, so autosave_duration_index points at the matching
// entry: 90 seconds is index 2 in both.
QVariantList GeneralPaneController::autosave_duration_options() {
  QVariantList options;
  for (const AutosaveDuration duration : all_autosave_durations) {
    options.append(QVariantMap{{QStringLiteral("seconds"), autosave_duration_raw_value(duration)},
                               {QStringLiteral("label"), kit::qt_text(autosave_duration_label(duration))}});
  }
  return options;
}

// Written through at once, so the editor and a later run read it.
void GeneralPaneController::write_preference(const char* key, const QVariant& value) {
  if (store_ == nullptr) return;
  store_->setValue(key, value);
  // Synced before the signal, so the value is handed to storage by the time listeners react.
  store_->sync();
  emit preferencesChanged();
}

}  // namespace mw::views::settings
