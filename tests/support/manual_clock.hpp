#pragma once

// A clock the test moves by hand. Both readings start at fixed, arbitrary
// points and move together; reading and moving may happen on any thread.

#include <chrono>
#include <mutex>

#include "core/platform/clock.hpp"

namespace mw::test {

class ManualClock final : public platform::Clock {
 public:
  Instant monotonic_now() const override {
    std::lock_guard lock(mutex_);
    return monotonic_;
  }
  Time wall_now() const override {
    std::lock_guard lock(mutex_);
    return wall_;
  }

  // Moves both readings by `by`; a negative step turns the clock back.
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    monotonic_ += by;
    wall_ += std::chrono::duration_cast<Time::duration>(by);
  }
  // Sets the monotonic reading; the wall reading moves by the same step.
  void set(Instant at) { advance(at - monotonic_now()); }

 private:
  mutable std::mutex mutex_;
  Instant monotonic_{std::chrono::hours(1000)};
  Time wall_{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
};

}  // namespace mw::test
