#pragma once

// What the initial-sync, manual-sync and account suites share over
// SyncHome: the state's log captured, notes made before a signed-in
// start-up, the emulator's faults, and the clock moved once the timers it
// is to end are waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {

class SyncSuiteHome : public SyncHome {
 protected:
  // A note made in the notebook while signed out, so that nothing of it
  // reached the cloud yet; the state is left started, signed out.
  models::Note note_made_offline() {
    if (!state_) start_signed_out();
    auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
    EXPECT_TRUE(created) << created.error().description();
    return created ? *created : models::Note{};
  }

  void fail_rest(const std::string& method, const std::string& table, int status = 503) {
    emulator_.add_fault(cloud::Fault{.method = method, .path = "/rest/v1/" + table, .nth = 0, .status = status});
  }
  void clear_faults() { emulator_.journal().clear_faults(); }

  // Where the first request to `method` `path` stands in the journal;
  // none when there was none.
  std::optional<std::size_t> first_request(const std::vector<Request>& requests, const std::string& method,
                                           const std::string& path) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].method == method && requests[i].path == path) return i;
    }
    return std::nullopt;
  }

  // Moves the clock by `by` once at least `waiters` waits are running on
  // the sleeper: a wait that starts after the move would not end at it.
  void advance_when_waiting(std::chrono::nanoseconds by, int waiters) {
    ASSERT_TRUE(settle_until([&] { return sleeper_.waiting() >= waiters; })) << "waits running: " << sleeper_.waiting();
    advance(by);
  }

  std::string last_sync_error() { return state_->last_sync_error().value_or("<none>"); }

  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

}  // namespace mw::test
