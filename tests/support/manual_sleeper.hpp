#pragma once

// A Sleeper that waits no time: it records each wait and moves a
// ManualClock by it, so a retry loop's waits show up as clock time.

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class ManualSleeper final : public platform::Sleeper {
 public:
  explicit ManualSleeper(ManualClock& clock) : clock_(clock) {}

  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(delay);
    }
    if (delay > std::chrono::nanoseconds::zero()) clock_.advance(delay);
    return true;
  }
  bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void(bool)> woken) override {
    woken(sleep_for(delay, std::move(stop)));
    return true;
  }

  // Every wait asked for, in order.
  std::vector<std::chrono::nanoseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  ManualClock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> waits_;
};

}  // namespace mw::test
