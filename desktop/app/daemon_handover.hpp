#pragma once

// Giving the notebook back to the sync daemon when the application quits:
// the daemon's service started and watched until it runs, the outcome kept
// in the local preferences ("daemonLifecycleLastError") for the settings to
// show, and logged.
//
// The daemon opens the notebook when it starts. While this application
// still holds the notebook's lock, a daemon started then runs without it
// for its whole life, so the hand-over happens only at quit, once the
// application's core has let go of the lock; never when a window merely
// loses focus.

#include <QCoro/QCoroTask>

#include <string>
#include <string_view>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"

namespace spdlog {
class logger;
}

namespace mw::shell {

// The daemon's log ("daemon"), on the default logger's sinks.
[[nodiscard]] spdlog::logger& daemon_log();

// What the hand-over needs besides the daemon's service calls, none of it
// from the application state: it also runs after the state is gone.
struct DaemonHandoverParts {
  // Where the preferences and the notebook's lock are.
  platform::UserPaths paths;
  const platform::Clock* clock = &platform::machine_clock();
  platform::Sleeper* sleeper = &platform::machine_sleeper();
  // Null: daemon_log().
  spdlog::logger* log = nullptr;
};

enum class HandoverOutcome {
  NoService,          // no daemon service installed: nothing to hand over to
  DaemonRunning,      // the daemon runs
  StartFailed,        // starting the service failed
  NotRunning,         // started, but not running within the time allowed
  NotebookStillOpen,  // this process still held the notebook: not started
};

// The check after the notebook was handed over on `transition` ("termination"
// at quit): without an installed service the preference is removed;
// otherwise the service is started and the daemon probed every 0.25 s for
// up to 5 s, with one last probe at the deadline. Success removes the
// preference; a failure sets it to its text and logs it. Blocks its thread
// for that long at most: run it on a worker, or through the wrapper below.
HandoverOutcome verify_daemon_transition(std::string_view transition, const DaemonHandoverParts& parts);

// The same on a worker thread of the global pool.
[[nodiscard]] QCoro::Task<HandoverOutcome> verify_daemon_transition_on_worker(std::string transition,
                                                                              DaemonHandoverParts parts);

// At quit, after the application state (and with it the core object) is
// destroyed: waits, as long as the check would, until this process no
// longer holds the notebook's lock, since a core call still ending may keep
// it a moment longer; then runs the check for "termination". A lock still
// held by this process then starts nothing, and the preference says so.
// A lock held by another program is that program's: the check runs.
HandoverOutcome hand_over_at_quit(const DaemonHandoverParts& parts);

}  // namespace mw::shell
