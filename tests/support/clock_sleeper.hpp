#pragma once

// A Sleeper over a ManualClock whose waits end only when the test moves the
// clock to their end (or when they are cancelled), so that a loop that
// waits between rounds runs one round per step of the clock.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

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
    untils_.push_back(until);
    const bool reached = changed_.wait(lock, stop, [&] { return clock_.monotonic_now() >= until; });
    untils_.erase(std::ranges::find(untils_, until));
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
  // The waits in progress that began at the clock's present reading and
  // were asked for `delay`. A count of all waits cannot tell a wait that is
  // ending, or one begun before the clock last moved, from the one a test
  // means to end next.
  int waiting_for(std::chrono::nanoseconds delay) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::ranges::count(untils_, clock_.monotonic_now() + delay));
  }

 private:
  ManualClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int started_ = 0;
  int waiting_ = 0;
  int cancelled_ = 0;
  std::vector<platform::Clock::Instant> untils_;
};

}  // namespace mw::test
