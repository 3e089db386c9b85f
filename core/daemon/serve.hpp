#pragma once

// The sync daemon itself (`marblewick --serve`): refuses to start beside a
// running daemon, resets the process-wide marks, takes the PID file, rotates
// and opens the private log, installs the signal handlers, runs the sync
// loop until a signal ends it, waits briefly for background tasks and
// removes the PID file.
//
// Every descriptor it opens is close-on-exec, so no child keeps the PID
// lock; the directories it creates for the PID file and the log are 0700.

#include <chrono>
#include <optional>
#include <string>

#include "core/daemon/sync_steps.hpp"
#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"
#include "core/sync/pending_removals.hpp"

namespace mw::daemon {

struct ServeOptions {
  platform::UserPaths paths;
  // SUPABASE_URL and SUPABASE_ANON_KEY, none when unset or not UTF-8.
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  // MARBLEWICK_LOG: "target=level" directives.
  std::optional<std::string> log_directives;
  SyncSteps* steps = nullptr;  // null: the machine's
  // How long a removed note file must stay gone before its note is deleted
  // in the cloud (the machine's steps).
  std::chrono::milliseconds removal_grace = sync::removal_grace_period;
  const platform::Clock* clock = &platform::machine_clock();
  // Beside `clock`, one that counts the machine's sleep (SyncLoopOptions).
  const platform::Clock* sleep_counting_clock = &platform::boot_time_clock();
  platform::Sleeper* sleeper = &platform::machine_sleeper();
};

// Returns after the loop ended: its result, or the start-up refusal
// (DaemonAlreadyRunning, Daemon "cannot start daemon while shutdown is in
// progress", "failed to create config directory: ...", "failed to create
// log directory: ...", "failed to open log file: ..."), or Daemon "failed
// to remove PID file: ..." which replaces the loop's result.
[[nodiscard]] Result<void> serve(const ServeOptions& options);

// Clears the shutdown and progress flags and forgets the marks and delayed
// clears of an earlier run in this process.
void reset_daemon_state();

// Only a ceiling: the stop waits for the tasks' own end, which comes in
// moments, and gives up only a task that hangs.
inline constexpr std::chrono::seconds background_task_limit{60};

// Runs the delayed clears of write marks at once, waits until they have
// ended (background_task_limit at most), aborts what is left, and empties
// the note marks.
void shutdown_background_tasks();

}  // namespace mw::daemon
