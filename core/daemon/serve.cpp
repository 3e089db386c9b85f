/*
 * Runs one daemon from start to stop. serve refuses to begin during a shutdown or beside a running
 * daemon, then chooses the sync steps, resets the process-wide state, takes the PID file, opens
 * the log and blocks in run_sync_loop. Once the loop ends, background tasks are finished or
 * dropped before the PID file is removed. The flags and task records belong to the process rather
 * than to one run, which is why every run resets them.
 */
#include "core/daemon/serve.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/daemon_log.hpp"
#include "core/daemon/daemon_state.hpp"
#include "core/daemon/log_rotation.hpp"
#include "core/daemon/machine_steps.hpp"
#include "core/daemon/sync_loop.hpp"
#include "core/error/os_error.hpp"
#include "core/local/lock_holder.hpp"
#include "core/sync/background_tasks.hpp"
#include "core/sync/syncing_notes.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

// Each missing folder on the way is made 0700: the log holds e-mail
// addresses, ids and paths.
Result<void> create_private_directories(const fs::path& dir, const std::string& what) {
  // Grows the path one part at a time, since mkdir creates only the last folder of a path. Folders
  // that already exist keep their mode, and an empty path succeeds without doing anything.
  fs::path at;
  for (const auto& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(Error::daemon(what + os_error_message(errno)));
  }
  return {};
}

}  // namespace

// Without this, a second run in the same process would begin with the shutdown request that ended
// the first.
void reset_daemon_state() {
  shutdown_requested.store(false);
  shutdown_in_progress.store(false);
  fallback_poll_in_progress.store(false);
  reconnection_sync_in_progress.store(false);
  sync::reset_syncing_notes();
  sync::reset_background_tasks();
  *last_fallback_poll.lock_logged(last_fallback_poll_name, " mutex poisoned during reset, recovering") =
      std::nullopt;
  spdlog::debug("Daemon state reset complete");
}

void shutdown_background_tasks() {
  const std::size_t pending = sync::background_task_count();
  if (pending == 0) {
    spdlog::debug("No background tasks to shut down");
    return;
  }
  spdlog::info("Waiting for {} background task(s) to complete (at most {}s)...", pending,
               background_task_limit.count());
  // The loop has ended, so no watcher event is left for a mark's linger to
  // hold off: the clears run now rather than holding the stop for it.
  sync::run_background_tasks_now();
  if (sync::wait_for_background_tasks(background_task_limit)) {
    spdlog::info("All background tasks completed gracefully");
  } else {
    spdlog::warn("Shutdown timeout reached, aborting remaining background tasks");
    // Whatever outlasted the limit is given up here, so the stop is not held up indefinitely.
    sync::reset_background_tasks();
  }
  // A clear that never ran leaves its note marked; the next start must not
  // find it so.
  sync::reset_syncing_notes();
}

Result<void> serve(const ServeOptions& options) {
  // Has to come before reset_daemon_state, which clears this very flag.
  if (shutdown_in_progress.load()) {
    return std::unexpected(Error::daemon("cannot start daemon while shutdown is in progress"));
  }
  local::set_lock_holder(local::LockHolder::Daemon);
  const auto pid_path = pid_file_path(options.paths);
  const auto log_path = log_file_path(options.paths);
  const auto data_dir = config_dir(options.paths);
  if (!pid_path || !log_path || !data_dir) {
    return std::unexpected(Error::daemon("cannot determine the daemon's directories"));
  }
  // An early answer, given before steps are built or state is reset; the PID file itself is taken
  // only at PidFile::acquire.
  if (is_running(*pid_path)) return std::unexpected(Error::daemon_already_running());

  std::unique_ptr<SyncSteps> machine;
  SyncSteps* steps = options.steps;
  if (steps == nullptr) {
    // The steps keep a reference to the clock, so options.clock must be non-null here and outlive
    // them. `machine` owns them until serve returns, while steps passed in by the caller stay the
    // caller's.
    machine = machine_sync_steps(options.paths, *data_dir, *options.clock, options.removal_grace);
    steps = machine.get();
  }
  reset_daemon_state();

  // A path that is only a root has no folder to create.
  if (pid_path->has_relative_path()) {
    if (auto made = create_private_directories(pid_path->parent_path(), "failed to create config directory: ");
        !made) {
      return made;
    }
  }
  auto pid_file = PidFile::acquire(*pid_path);
  if (!pid_file) return std::unexpected(std::move(pid_file.error()));

  if (auto made = create_private_directories(log_path->parent_path(), "failed to create log directory: "); !made) {
    return made;
  }
  (void)rotate_if_needed(*log_path, machine_log_files());
  // Rotation runs before this because a logger that already had the file open would go on writing
  // to the renamed one. Its result is dropped, so a failed rotation does not prevent the start,
  // but a failed logger does.
  if (auto installed = install_daemon_logger(*log_path, options.log_directives); !installed) return installed;

  // Installed after the state reset, so that the reset cannot clear a flag raised by a handler.
  setup_signal_handlers();
  spdlog::info("Marblewick daemon starting...");
  spdlog::info("PID: {}", ::getpid());

  Result<void> result = run_sync_loop({.paths = options.paths,
                                       .config_dir = *data_dir,
                                       .api_url = options.api_url,
                                       .api_key = options.api_key,
                                       .steps = steps,
                                       .clock = options.clock,
                                       .sleep_counting_clock = options.sleep_counting_clock,
                                       .sleeper = options.sleeper});

  spdlog::info("Daemon shutting down...");
  shutdown_background_tasks();
  // Removed only after the background tasks are dealt with, so the file still stands while they
  // finish. If removal fails, that error replaces the loop's result.
  if (const auto removed = pid_file->remove_file(); removed) {
    result = std::unexpected(Error::daemon("failed to remove PID file: " + os_error_message(removed.value())));
  }
  return result;
}

}  // namespace mw::daemon
