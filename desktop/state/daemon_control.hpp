#pragma once

// The background sync daemon as the application sees it: its user
// service, the hand-over of the notebook at start-up, the health checks
// that keep isDaemonRunning, and the last failure of its lifecycle, kept in
// this machine's preferences. Owned by AppState, which publishes
// isDaemonRunning from it; the settings' General pane asks it directly.

#include <QObject>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

class LocalPreferences;

class DaemonControl final : public QObject, public DaemonDataProvider {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds health_check_interval{300};
  // How long, and how often, a start on leaving waits for the daemon to
  // hold its pid file.
  static constexpr std::chrono::seconds start_verification_timeout{5};
  static constexpr std::chrono::milliseconds start_verification_poll_interval{250};

  // Both outlive the part.
  DaemonControl(LocalPreferences& preferences, platform::Sleeper& sleeper, QObject* parent = nullptr);
  ~DaemonControl() override;

  DaemonControl(const DaemonControl&) = delete;
  DaemonControl& operator=(const DaemonControl&) = delete;

  // The last health check's (or hand-over's) answer.
  [[nodiscard]] bool is_daemon_running() const noexcept override { return running_; }
  void set_running(bool running);

  // The start-up's hand-over, on a worker thread: the daemon stopped, an
  // invalid unit of an installed service repaired. Failures are logged and
  // kept as the lifecycle error (none when it went well), never stop the
  // start-up.
  QCoro::Task<void> take_over_notebook();

  // A probe now, then one every health_check_interval until stopped; a
  // second start replaces the first.
  void start_health_checks();
  void stop_health_checks();
  // The health checks' timer, while they run.
  [[nodiscard]] const std::optional<TaskHandle>& health_timer() const noexcept { return health_timer_; }

  QCoro::Task<bool> is_service_installed() override;
  ProviderTask<void> install_service() override;
  ProviderTask<void> uninstall_service() override;
  ProviderTask<void> start_daemon() override;
  ProviderTask<void> stop_daemon() override;
  QCoro::Task<models::DaemonServiceStatus> service_status() override;
  ProviderTask<std::vector<std::string>> repair_service_if_needed() override;
  QCoro::Task<bool> check_daemon_running() override;
  [[nodiscard]] std::optional<std::string> daemon_lifecycle_error() const override;
  void set_daemon_lifecycle_error(const std::optional<std::string>& text) override;

 signals:
  void runningChanged();

 private:
  void probe();

  LocalPreferences& preferences_;
  platform::Sleeper& sleeper_;
  bool running_ = false;
  std::optional<TaskHandle> health_timer_;
};

}  // namespace mw::state
