#pragma once

// View timers on a clock the test moves: `advance` walks the clock from one
// due time to the next and runs each callback there, earliest first (those
// due together in the order they were started), so a view under test sees
// its timers fire without anyone sleeping. One thread, like the views.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/views/kit/view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class ManualViewTimers final : public kit::ViewTimers {
 public:
  explicit ManualViewTimers(ManualClock& clock) : clock_(clock) {}

  kit::TimerHandle start_once(std::chrono::milliseconds after, Callback callback) override {
    return start(std::max(after, std::chrono::milliseconds(0)), std::nullopt, std::move(callback));
  }
  kit::TimerHandle start_repeating(std::chrono::milliseconds every, Callback callback) override {
    const auto interval = std::max(every, std::chrono::milliseconds(1));
    return start(interval, interval, std::move(callback));
  }
  void cancel(kit::TimerHandle handle) override { timers_.erase(handle.id); }

  // Moves the clock by `by` (not backwards), running every callback that
  // falls due on the way, with the clock at its due time; a timer a callback
  // starts runs too if it falls due in time.
  void advance(std::chrono::milliseconds by) {
    const auto target = clock_.monotonic_now() + std::max(by, std::chrono::milliseconds(0));
    while (run_next(target)) {
    }
    if (clock_.monotonic_now() < target) clock_.set(target);
  }
  // What is due now, after the test moved the clock itself.
  void run_due() { advance(std::chrono::milliseconds(0)); }

  [[nodiscard]] std::size_t active_count() const { return timers_.size(); }

 private:
  struct Timer {
    platform::Clock::Instant due;
    std::optional<std::chrono::milliseconds> every;
    std::shared_ptr<Callback> callback;
  };

  kit::TimerHandle start(std::chrono::milliseconds after, std::optional<std::chrono::milliseconds> every,
                         Callback callback) {
    const std::uint64_t id = ++last_id_;
    timers_.emplace(id, Timer{clock_.monotonic_now() + after, every, std::make_shared<Callback>(std::move(callback))});
    return kit::TimerHandle{id};
  }

  bool run_next(platform::Clock::Instant target) {
    // Ids grow as timers start, so the first of equal due times is the
    // earliest started.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) return false;
    if (clock_.monotonic_now() < next->second.due) clock_.set(next->second.due);
    // Kept apart from the table: the callback may cancel or start timers.
    const auto callback = next->second.callback;
    if (next->second.every) {
      next->second.due += *next->second.every;
    } else {
      timers_.erase(next);
    }
    (*callback)();
    return true;
  }

  ManualClock& clock_;
  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t last_id_ = 0;
};

}  // namespace mw::test
