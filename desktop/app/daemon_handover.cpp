/*
 * Starts the sync daemon's service and reports whether it came up, leaving the result in the local
 * preferences and the log. `hand_over_at_quit` first waits for this process's hold on the notebook
 * lock to end, then runs `verify_daemon_transition`; the worker variant runs the same check
 * without the lock wait. Both waits use one polling helper driven by the clock and sleeper in the
 * parts.
 */
#include "desktop/app/daemon_handover.hpp"

#include <unistd.h>

#include <spdlog/spdlog.h>
#include <QCoro/QCoroFuture>

#include <memory>
#include <utility>

#include "desktop/app/database_lock.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/daemon_control.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::shell {
namespace {

constexpr auto verification_timeout = state::DaemonControl::start_verification_timeout;
constexpr auto verification_poll_interval = state::DaemonControl::start_verification_poll_interval;

constexpr std::string_view still_open_text =
    "Background sync daemon not started on termination: the notebook was still open.";

spdlog::logger& log_of(const DaemonHandoverParts& parts) { return parts.log != nullptr ? *parts.log : daemon_log(); }

// Polls `done` every poll interval until it holds or the verification time
// is up; the last poll is at the deadline.
template <class Done>
bool within_verification_time(const DaemonHandoverParts& parts, Done done) {
  // The monotonic clock keeps the wait right when the wall clock is set meanwhile. With 5 s and a
  // 0.25 s interval, instant probes fall at 0, 0.25 and so on to 4.75 s, then once more at 5 s: 21
  // in all. An immediate success does not sleep.
  const auto deadline = parts.clock->monotonic_now() + verification_timeout;
  while (parts.clock->monotonic_now() < deadline) {
    if (done()) return true;
    (void)parts.sleeper->sleep_for(verification_poll_interval, {});
  }
  return done();
}

}  // namespace

spdlog::logger& daemon_log() {
  // Cloned once, on first use, so it keeps the sinks the default logger had at that moment; sinks
  // given to a new default logger later do not reach it.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("daemon");
  return *logger;
}

HandoverOutcome verify_daemon_transition(std::string_view transition, const DaemonHandoverParts& parts) {
  auto& log = log_of(parts);
  // Opened here, on the thread that runs the check, and written at once.
  state::LocalPreferences preferences(parts.paths);
  if (!bridge::daemon_service_is_installed()) {
    // Also clears an error left by an earlier run, since without a service it no longer applies.
    preferences.set_daemon_lifecycle_last_error(std::nullopt);
    return HandoverOutcome::NoService;
  }
  if (auto started = bridge::daemon_start(); !started) {
    const std::string text = "Failed to start background sync daemon on " + std::string(transition) + ": " +
                             bridge::to_model(started.error()).description();
    preferences.set_daemon_lifecycle_last_error(text);
    log.error("{}", text);
    return HandoverOutcome::StartFailed;
  }
  // A start call that succeeds only means the request was accepted here; the daemon counts as
  // running once the probe says so.
  if (within_verification_time(parts, [] { return bridge::daemon_is_running(); })) {
    preferences.set_daemon_lifecycle_last_error(std::nullopt);
    log.info("Daemon running after {} transition", transition);
    return HandoverOutcome::DaemonRunning;
  }
  const std::string text = "Background sync daemon did not reach running state after " + std::string(transition) + ".";
  preferences.set_daemon_lifecycle_last_error(text);
  log.error("{}", text);
  return HandoverOutcome::NotRunning;
}

QCoro::Task<HandoverOutcome> verify_daemon_transition_on_worker(std::string transition, DaemonHandoverParts parts) {
  // The closure owns the transition text and the parts, but the clock, sleeper and log inside are
  // plain pointers and must outlive the check.
  auto checking = work::run_blocking([transition = std::move(transition), parts = std::move(parts)] {
    return verify_daemon_transition(transition, parts);
  });
  co_return co_await checking;
}

HandoverOutcome hand_over_at_quit(const DaemonHandoverParts& parts) {
  const DatabaseLock lock(parts.paths);
  // Both tests are needed: the file may still name this pid after the lock is released, and a held
  // lock may be another program's.
  const auto held_here = [&lock] { return lock.is_held_by_another_process() && lock.holder_pid() == ::getpid(); };
  if (!within_verification_time(parts, [&held_here] { return !held_here(); })) {
    state::LocalPreferences(parts.paths).set_daemon_lifecycle_last_error(std::string(still_open_text));
    log_of(parts).error("{}", still_open_text);
    return HandoverOutcome::NotebookStillOpen;
  }
  return verify_daemon_transition("termination", parts);
}

}  // namespace mw::shell
