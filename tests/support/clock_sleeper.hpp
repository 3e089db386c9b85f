#pragma once

// A Sleeper over a ManualClock whose waits end only when the test moves the
// clock to their end (or when they are cancelled), so that a loop that
// waits between rounds runs one round per step of the clock.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "core/platform/sleeper.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

// Any thread.
class ClockSleeper final : public platform::Sleeper {
 public:
  explicit ClockSleeper(ManualClock& clock) : clock_(clock) {}

  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    const auto until = clock_.monotonic_now() + delay;
    ++started_;
    ++waiting_;
    const bool reached = changed_.wait(lock, stop, [&] { return clock_.monotonic_now() >= until; });
    --waiting_;
    if (!reached) ++cancelled_;
    return reached;
  }

  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    clock_.advance(by);
    changed_.notify_all();
  }
  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  int cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  ManualClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int started_ = 0;
  int waiting_ = 0;
  int cancelled_ = 0;
};

}  // namespace mw::test
