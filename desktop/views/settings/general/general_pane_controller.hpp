#pragma once

// The General settings pane: running the sync daemon in the background (its
// user service installed, its state, a restart), the menu-bar icon, and the
// editor's defaults (opening view, auto-save and its delay).
//
// Opening the pane reads the service and mends it only when its unit is
// invalid, saying what was wrong; a valid unit is never rewritten. Every
// daemon call runs off the GUI thread; one install, removal or restart at a
// time. While the application holds the notebook itself (foreground mode)
// the daemon is kept stopped, so no restart is offered then.

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/status.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::views::settings {

struct GeneralPaneParts {
  state::DaemonDataProvider& daemon;
  // The application's settings store; none keeps the defaults and writes
  // nowhere.
  QSettings* store = nullptr;
  // The application holds the notebook and keeps the daemon stopped.
  bool foreground_mode = true;
  kit::ViewTimers& timers;
};

class GeneralPaneController : public QObject {
  Q_OBJECT
  // The "Run in Background" switch: the service is installed.
  Q_PROPERTY(bool backgroundSyncEnabled READ background_sync_enabled NOTIFY daemonStateChanged)
  Q_PROPERTY(bool isDaemonRunning READ is_daemon_running NOTIFY daemonStateChanged)
  Q_PROPERTY(QStringList daemonValidationErrors READ daemon_validation_errors NOTIFY daemonStateChanged)
  Q_PROPERTY(QString configuredDaemonBinaryPath READ configured_daemon_binary_path NOTIFY daemonStateChanged)
  Q_PROPERTY(QString daemonLifecycleError READ daemon_lifecycle_error NOTIFY daemonStateChanged)
  Q_PROPERTY(QString daemonStatusErrorText READ daemon_status_error_text NOTIFY daemonStateChanged)
  Q_PROPERTY(bool isOperationInProgress READ is_operation_in_progress NOTIFY daemonStateChanged)
  // The status row: "updating", "error", "running", "stopped" or "" (none).
  Q_PROPERTY(QString statusKind READ status_kind NOTIFY daemonStateChanged)
  Q_PROPERTY(QString statusText READ status_text NOTIFY daemonStateChanged)
  Q_PROPERTY(bool showRestartButton READ show_restart_button NOTIFY daemonStateChanged)
  // "Daemon binary: <path>", or empty when not shown.
  Q_PROPERTY(QString daemonBinaryText READ daemon_binary_text NOTIFY daemonStateChanged)
  // What the last opening mended in the unit; empty when nothing.
  Q_PROPERTY(QString repairNotice READ repair_notice NOTIFY daemonStateChanged)
  Q_PROPERTY(bool isForegroundMode READ is_foreground_mode CONSTANT)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorAlertChanged)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert NOTIFY errorAlertChanged)
  // The alert's message, "An unknown error occurred." without one.
  Q_PROPERTY(QString alertMessage READ alert_message NOTIFY errorAlertChanged)
  Q_PROPERTY(bool showMenuBarIcon READ show_menu_bar_icon WRITE set_show_menu_bar_icon NOTIFY preferencesChanged)
  Q_PROPERTY(bool autosaveEnabled READ autosave_enabled WRITE set_autosave_enabled NOTIFY preferencesChanged)
  // Seconds; only the durations offered are taken.
  Q_PROPERTY(int autosaveDuration READ autosave_duration WRITE set_autosave_duration NOTIFY preferencesChanged)
  Q_PROPERTY(int autosaveDurationIndex READ autosave_duration_index NOTIFY preferencesChanged)
  Q_PROPERTY(bool defaultRawSourceMode READ default_raw_source_mode WRITE set_default_raw_source_mode NOTIFY
                 preferencesChanged)
  // [{seconds, label}] in the picker's order.
  Q_PROPERTY(QVariantList autosaveDurationOptions READ autosave_duration_options CONSTANT)

 public:
  static constexpr const char* show_menu_bar_icon_key = "showMenuBarIcon";
  static constexpr const char* autosave_enabled_key = "autosaveEnabled";
  static constexpr const char* autosave_duration_key = "autosaveDuration";
  static constexpr const char* default_raw_source_mode_key = "defaultRawSourceMode";
  static constexpr const char* obsidian_import_window = "obsidian-import";
  static constexpr const char* restart_timed_out = "Daemon did not reach running state after restart.";
  static constexpr const char* unknown_error = "An unknown error occurred.";
  // How long a restart waits for the daemon, and how often it looks.
  static constexpr std::chrono::milliseconds restart_wait{5000};
  static constexpr std::chrono::milliseconds restart_poll{250};

  GeneralPaneController(const GeneralPaneParts& parts, QObject* parent = nullptr);
  ~GeneralPaneController() override;
  GeneralPaneController(const GeneralPaneController&) = delete;
  GeneralPaneController& operator=(const GeneralPaneController&) = delete;

  [[nodiscard]] bool background_sync_enabled() const noexcept { return background_sync_enabled_; }
  [[nodiscard]] bool is_daemon_running() const noexcept { return status_.daemon_running; }
  [[nodiscard]] QStringList daemon_validation_errors() const;
  [[nodiscard]] QString configured_daemon_binary_path() const;
  [[nodiscard]] QString daemon_lifecycle_error() const;
  [[nodiscard]] QString daemon_status_error_text() const;
  [[nodiscard]] bool is_operation_in_progress() const noexcept { return operation_in_progress_; }
  [[nodiscard]] QString status_kind() const;
  [[nodiscard]] QString status_text() const;
  [[nodiscard]] bool show_restart_button() const;
  [[nodiscard]] QString daemon_binary_text() const;
  [[nodiscard]] QString repair_notice() const { return repair_notice_; }
  [[nodiscard]] bool is_foreground_mode() const noexcept { return foreground_mode_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  [[nodiscard]] QString alert_message() const;

  [[nodiscard]] bool show_menu_bar_icon() const;
  void set_show_menu_bar_icon(bool show);
  [[nodiscard]] bool autosave_enabled() const;
  void set_autosave_enabled(bool enabled);
  [[nodiscard]] int autosave_duration() const;
  void set_autosave_duration(int seconds);
  [[nodiscard]] int autosave_duration_index() const;
  [[nodiscard]] bool default_raw_source_mode() const;
  void set_default_raw_source_mode(bool raw);
  [[nodiscard]] static QVariantList autosave_duration_options();

  // The pane's appearance work: the service's status, its unit mended when
  // invalid.
  Q_INVOKABLE void appear();
  // The user flipped "Run in Background": installs or removes the service.
  // Refused (the switch shows the state again) while an operation runs.
  Q_INVOKABLE void userToggledBackgroundSync(bool enabled);
  // "Restart Background Sync": starts the daemon and waits up to 5 s for
  // it to run. Nothing in foreground mode or while an operation runs.
  Q_INVOKABLE void restartBackgroundSync();
  // The alert's "OK".
  Q_INVOKABLE void dismissErrorAlert();
  // "Import from Obsidian...": asks for the import window.
  Q_INVOKABLE void openObsidianImport();

 signals:
  void daemonStateChanged();
  void errorAlertChanged();
  void preferencesChanged();
  // Each status read that reached the view, the opening's included.
  void statusRefreshed();
  void openWindowRequested(const QString& identifier);

 private:
  struct Sleep;

  static QCoro::Task<void> refresh_run(QPointer<GeneralPaneController> self);
  static QCoro::Task<void> toggle_run(QPointer<GeneralPaneController> self, bool enabled);
  static QCoro::Task<void> restart_run(QPointer<GeneralPaneController> self);
  static QCoro::Task<void> finish_run(QPointer<GeneralPaneController> self);
  void clear_lifecycle_error();
  // None when the controller went away meanwhile.
  static QCoro::Task<std::optional<bool>> wait_for_daemon_running(QPointer<GeneralPaneController> self);

  void take_status(std::uint64_t generation, models::DaemonServiceStatus status);
  void raise_error(std::optional<QString> message);
  void set_operation_in_progress(bool running);
  void write_preference(const char* key, const QVariant& value);

  state::DaemonDataProvider& daemon_;
  QSettings* store_;
  bool foreground_mode_;
  kit::ViewTimers& timers_;

  bool background_sync_enabled_ = false;
  models::DaemonServiceStatus status_;
  std::optional<std::string> daemon_lifecycle_error_;
  bool operation_in_progress_ = false;
  QString repair_notice_;
  std::optional<QString> error_message_;
  bool show_error_alert_ = false;
  // Status reads overlap (an opening and the end of an install): the one
  // started last decides.
  std::uint64_t refresh_generation_ = 0;
};

}  // namespace mw::views::settings
