#pragma once

// An application state built as a test builds it, over a real core object
// in a temporary home, with a hand-moved clock.

#include <memory>

#include "desktop/state/app_state.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::test {

class StateHome : public CoreHome {
 protected:
  [[nodiscard]] state::AppStateOptions test_options() {
    return {.paths = paths(), .clock = &clock_, .sleeper = &sleeper_, .testing = true};
  }

  ManualClock clock_;
  ManualSleeper sleeper_{clock_};
  std::unique_ptr<state::AppState> state_ = std::make_unique<state::AppState>(test_options());
};

}  // namespace mw::test
