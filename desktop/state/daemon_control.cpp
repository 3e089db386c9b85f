// The daemon's service calls, the start-up's hand-over and the health
// checks. Every call that runs systemctl or waits on the daemon's pid file
// runs on a worker thread.

#include "desktop/state/daemon_control.hpp"

#include <QPointer>

#include <QCoro/QCoroFuture>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/status.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace daemon_control_steps {

// Takes a plain function pointer, so the worker has nothing of the caller's to keep alive. The
// core's result is turned into the provider's only after the await, back in the coroutine.
QCoro::Task<ProviderResult<void>> call_off_gui(bridge::CoreResult<void> (*call)()) {
  auto running = work::run_blocking(call);
  bridge::CoreResult<void> done = co_await running;
  co_return provider_result(std::move(done));
}

// The hand-over's blocking part: what went wrong, for the lifecycle error.
std::optional<std::string> stop_and_repair_blocking() {
  auto& log = app_state_log();
  // A failed stop is only logged: it never becomes the returned text, and the service check below
  // runs either way.
  if (auto stopped = bridge::daemon_stop(); stopped) {
    log.info("Stopped background daemon");
  } else {
    log.debug("Could not stop daemon: {}", stopped.error().description());
  }
  // With no service installed there is nothing to repair or validate, so the hand-over counts as
  // free of errors even if the stop failed.
  if (!bridge::daemon_service_is_installed()) return std::nullopt;
  auto repaired = bridge::daemon_service_repair_if_needed();
  if (!repaired) {
    std::string text = "Background sync repair failed at startup: " + bridge::to_model(repaired.error()).description();
    log.error("{}", text);
    return text;
  }
  // True means the repair changed something. Only then is the daemon stopped a second time, and a
  // failure of that stop is again just logged.
  if (*repaired) {
    log.info("Repaired background daemon service configuration");
    if (auto stopped = bridge::daemon_stop(); !stopped) {
      log.debug("Daemon stop after repair returned: {}", stopped.error().description());
    }
  }
  // Read after the repair, so it reports what the repair left unsolved. Errors "a" and "b" give
  // one text ending in "a; b".
  const auto status = bridge::daemon_get_status();
  if (status.validation_errors.empty()) return std::nullopt;
  std::string text = fmt::format("Background sync service validation failed: {}", fmt::join(status.validation_errors, "; "));
  log.error("{}", text);
  return text;
}

}  // namespace daemon_control_steps

DaemonControl::DaemonControl(LocalPreferences& preferences, platform::Sleeper& sleeper, QObject* parent)
    : QObject(parent), preferences_(preferences), sleeper_(sleeper) {}

DaemonControl::~DaemonControl() {
  // Ends the health loop's wait, which would otherwise go on holding the sleeper after this object
  // is gone.
  if (health_timer_) health_timer_->cancel();
}

void DaemonControl::set_running(bool running) {
  // Every health check ends here, so without this test the views would be notified at each
  // interval even when nothing changed.
  if (running_ == running) return;
  running_ = running;
  emit runningChanged();
}

// Stops and repairs first and probes afterwards, so the running flag describes the daemon as the
// hand-over left it. No member is touched until the bound await has returned.
QCoro::Task<void> DaemonControl::take_over_notebook() {
  QPointer<DaemonControl> self(this);
  auto handing_over = work::run_blocking(daemon_control_steps::stop_and_repair_blocking);
  auto last_error = co_await handing_over;
  auto probing = work::run_blocking([] { return bridge::daemon_is_running(); });
  const bool running = co_await bound(self, probing);
  // An empty result is passed on too, not skipped, so that a clean start replaces the error of an
  // earlier one.
  set_daemon_lifecycle_error(last_error);
  set_running(running);
}

void DaemonControl::probe() {
  // The pointer is a parameter, not a capture: parameters live in the coroutine's frame, while
  // captures would die with this temporary lambda at the end of the statement.
  [](QPointer<DaemonControl> self) -> QCoro::Task<void> {
    auto probing = work::run_blocking([] { return bridge::daemon_is_running(); });
    const bool running = co_await bound(self, probing);
    self->set_running(running);
  }(QPointer<DaemonControl>(this));
}

void DaemonControl::start_health_checks() {
  // Probes at once, since the loop below waits a full interval before its first check.
  probe();
  // Cancelling the earlier loop keeps a second call from leaving two running; the new handle gives
  // the new loop a token of its own.
  if (health_timer_) health_timer_->cancel();
  health_timer_ = TaskHandle{};
  [](QPointer<DaemonControl> self, platform::Sleeper& sleeper, std::stop_token stop) -> QCoro::Task<void> {
    while (co_await bound(self, wait_on(sleeper, health_check_interval, stop))) self->probe();
  }(QPointer<DaemonControl>(this), sleeper_, health_timer_->token());
  app_state_log().info("Daemon health monitoring started");
}

// Does nothing when no checks are running. A probe already under way is not tied to the token and
// may still update the flag afterwards.
void DaemonControl::stop_health_checks() {
  if (!health_timer_) return;
  health_timer_->cancel();
  health_timer_.reset();
  app_state_log().info("Daemon health monitoring stopped");
}

// ---- the service ----
// isDaemonRunning is the health checks' to change, not these calls'.

QCoro::Task<bool> DaemonControl::is_service_installed() {
  auto asking = work::run_blocking([] { return bridge::daemon_service_is_installed(); });
  const bool installed = co_await asking;
  co_return installed;
}

ProviderTask<void> DaemonControl::install_service() {
  // Taken before the first suspension, so that if this object goes away during the call, the
  // caller gets the state_gone error instead.
  QPointer<DaemonControl> self(this);
  co_return co_await bound(self, daemon_control_steps::call_off_gui(&bridge::daemon_service_install),
                           std::unexpected(state_gone()));
}

ProviderTask<void> DaemonControl::uninstall_service() {
  QPointer<DaemonControl> self(this);
  co_return co_await bound(self, daemon_control_steps::call_off_gui(&bridge::daemon_service_uninstall),
                           std::unexpected(state_gone()));
}

// Success leaves the running flag as it was until the next probe reads the daemon's state.
ProviderTask<void> DaemonControl::start_daemon() {
  QPointer<DaemonControl> self(this);
  co_return co_await bound(self, daemon_control_steps::call_off_gui(&bridge::daemon_start),
                           std::unexpected(state_gone()));
}

ProviderTask<void> DaemonControl::stop_daemon() {
  QPointer<DaemonControl> self(this);
  // The core waits up to 5 s for the daemon to end after its signal.
  co_return co_await bound(self, daemon_control_steps::call_off_gui(&bridge::daemon_stop),
                           std::unexpected(state_gone()));
}

// The status before the repair names what was wrong: once mended, the
// unit reads as valid.
ProviderTask<std::vector<std::string>> DaemonControl::repair_service_if_needed() {
  QPointer<DaemonControl> self(this);
  // The check, the repair and its outcome form one job on the worker. An empty list means no
  // service, no errors or nothing changed; two errors followed by a real repair return those two.
  auto repairing = work::run_blocking([]() -> bridge::CoreResult<std::vector<std::string>> {
    if (!bridge::daemon_service_is_installed()) return std::vector<std::string>{};
    const ffi::FfiDaemonServiceStatus before = bridge::daemon_get_status();
    if (before.validation_errors.empty()) return std::vector<std::string>{};
    auto repaired = bridge::daemon_service_repair_if_needed();
    if (!repaired) return std::unexpected(std::move(repaired).error());
    if (!*repaired) return std::vector<std::string>{};
    return before.validation_errors;
  });
  bridge::CoreResult<std::vector<std::string>> done = co_await bound(self, repairing, std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

QCoro::Task<models::DaemonServiceStatus> DaemonControl::service_status() {
  // The conversion to the model also happens on the worker. No member is used, so no guard on this
  // object is needed.
  auto asking = work::run_blocking([] { return bridge::to_model(bridge::daemon_get_status()); });
  models::DaemonServiceStatus status = co_await asking;
  co_return status;
}

// Answers the caller only: the running flag is not updated and no signal is sent.
QCoro::Task<bool> DaemonControl::check_daemon_running() {
  auto asking = work::run_blocking([] { return bridge::daemon_is_running(); });
  const bool running = co_await asking;
  co_return running;
}

std::optional<std::string> DaemonControl::daemon_lifecycle_error() const {
  return preferences_.daemon_lifecycle_last_error();
}

void DaemonControl::set_daemon_lifecycle_error(const std::optional<std::string>& text) {
  preferences_.set_daemon_lifecycle_last_error(text);
}

}  // namespace mw::state
