#pragma once

// A Sleeper over a ManualClock whose waits end only when the test moves the
// clock to their end (or when they are cancelled), so that a loop that
// waits between rounds runs one round per step of the clock. Its waits for
// an event loop hold no thread either: moving the clock ends them.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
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

  bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void(bool)> woken) override {
    auto wait = std::make_shared<EventWait>();
    wait->woken = std::move(woken);
    {
      std::lock_guard lock(mutex_);
      wait->until = clock_.monotonic_now() + delay;
      ++started_;
      if (clock_.monotonic_now() >= wait->until) {
        wait->ended = true;
      } else {
        ++waiting_;
        untils_.push_back(wait->until);
        event_waits_.push_back(wait);
      }
    }
    if (wait->ended) {
      wait->woken(true);
      return true;
    }
    // Made outside the lock: a stop already asked runs it at once.
    wait->on_stop.emplace(std::move(stop), [this, raw = wait.get()] { end(*raw, false); });
    return true;
  }

  void advance(std::chrono::nanoseconds by) {
    std::vector<std::shared_ptr<EventWait>> reached;
    {
      std::lock_guard lock(mutex_);
      clock_.advance(by);
      changed_.notify_all();
      for (const auto& wait : event_waits_) {
        if (!wait->ended && clock_.monotonic_now() >= wait->until) reached.push_back(wait);
      }
    }
    for (const auto& wait : reached) end(*wait, true);
    collect();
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
  struct EventWait {
    platform::Clock::Instant until{};
    std::function<void(bool)> woken;
    bool ended = false;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
  };

  // Ends `wait` once, by the clock or by its stop; `woken` runs unlocked.
  void end(EventWait& wait, bool reached) {
    {
      std::lock_guard lock(mutex_);
      if (wait.ended) return;
      wait.ended = true;
      untils_.erase(std::ranges::find(untils_, wait.until));
      --waiting_;
      if (!reached) ++cancelled_;
    }
    wait.woken(reached);
  }

  // Drops the ended waits; their stop callbacks are destroyed unlocked, as
  // one may be running on another thread and need the lock to finish.
  void collect() {
    std::list<std::shared_ptr<EventWait>> ended;
    {
      std::lock_guard lock(mutex_);
      for (auto it = event_waits_.begin(); it != event_waits_.end();) {
        if ((*it)->ended) {
          ended.push_back(std::move(*it));
          it = event_waits_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  ManualClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int started_ = 0;
  int waiting_ = 0;
  int cancelled_ = 0;
  std::vector<platform::Clock::Instant> untils_;
  std::list<std::shared_ptr<EventWait>> event_waits_;
};

}  // namespace mw::test
