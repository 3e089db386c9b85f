#pragma once

// An application state built as a test builds it, over a real core object
// in a temporary home, with a hand-moved clock. The daemon's service calls
// work on a service manager kept in memory and the home's own paths, so
// that none reaches this user's systemd or daemon.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "core/ffi/daemon_service.hpp"
#include "desktop/bridge/async_call.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_service_manager.hpp"

namespace mw::test {

// The home and the options a state is built with, without the state.
class StateOptionsHome : public CoreHome {
 protected:
  StateOptionsHome() { ffi::use_daemon_service_parts(&daemon_parts_); }
  ~StateOptionsHome() override {
    // The waits a state stopped as it went resume through the event loop
    // and end there; the test's states are gone by now, and without this
    // turn of the loop their frames would outlive the test.
    QCoreApplication::sendPostedEvents();
    ffi::use_daemon_service_parts(nullptr);
  }

  // Timers wait on the machine's sleeper, which a cancel wakes at once; a
  // hand-moved sleeper would spin them.
  [[nodiscard]] state::AppStateOptions test_options() {
    return {.paths = paths(), .clock = &clock_, .sleeper = &platform::machine_sleeper(), .testing = true};
  }

  // Runs the event loop until no call made on this thread still waits for
  // the core's answer, so that each waiting coroutine runs to its end, as
  // it does when an answer comes after its caller is gone.
  static void settle_waiting_calls() {
    bool out_of_time = false;
    QTimer ceiling;
    ceiling.setSingleShot(true);
    QObject::connect(&ceiling, &QTimer::timeout, [&out_of_time] { out_of_time = true; });
    ceiling.start(std::chrono::seconds(60));
    for (;;) {
      mw::work::work_pool().waitForDone(60000);
      QCoreApplication::sendPostedEvents();
      if (bridge::calls_waiting_on_core() == 0 || out_of_time) break;
      // Wakes at the core's next answer, posted to this thread.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(bridge::calls_waiting_on_core(), 0U) << "calls still waited for the core at the test's end";
  }

  ManualClock clock_;
  MemoryServiceManager daemon_manager_{true};
  ffi::DaemonServiceParts daemon_parts_{.manager = daemon_manager_,
                                        .paths = paths(),
                                        .sources = {.override_value = (home() / "bin/marblewick-daemon").string(),
                                                    .current_executable = std::unexpected(Error::io("not consulted")),
                                                    .working_directory = home()}};
};

class StateHome : public StateOptionsHome {
 protected:
  // A core call still running on Qt's pool (a load a test did not wait
  // for) ends before the core it calls goes: its timers stopped first, so
  // that no wait of theirs holds the pool. The views that made the calls
  // are gone by now; their coroutines still resume with the answers and
  // run to their end, rather than stay suspended past the test.
  ~StateHome() override {
    if (state_) {
      state_->stop_all_timers_and_tasks();
      settle_waiting_calls();
    }
    state_.reset();
  }

  // The state started up over the home's notebook.
  void start_up() {
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }

  std::unique_ptr<state::AppState> state_ = std::make_unique<state::AppState>(test_options());
};

// Started up before each test.
class StartedStateHome : public StateHome {
 protected:
  void SetUp() override { start_up(); }

  [[nodiscard]] std::string root_id() const { return state_->root_directory()->id; }
};

}  // namespace mw::test
