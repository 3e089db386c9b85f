#pragma once

// The cloud pushes that wait to be tried again: the three retry queues,
// each in its own file of the configuration directory, the one timer that
// starts a pass over them with its backoff, and the deletions given up.
// Owned by AppState, which runs the passes.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/user_paths.hpp"
#include "desktop/state/providers/sync_provider.hpp"
#include "desktop/state/retry_queue.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

class PushQueues {
 public:
  static constexpr std::chrono::seconds base_retry_interval{30};
  static constexpr std::chrono::seconds max_retry_interval{300};

  // The queues read from the configuration directory; without one they
  // last as long as the object.
  explicit PushQueues(const platform::UserPaths& paths);

  // Note id to failed pushes.
  [[nodiscard]] RetryQueue& notes() noexcept { return notes_; }
  [[nodiscard]] const RetryQueue& notes() const noexcept { return notes_; }
  // Note id to failed deletion pushes.
  [[nodiscard]] RetryQueue& deletions() noexcept { return deletions_; }
  [[nodiscard]] const RetryQueue& deletions() const noexcept { return deletions_; }
  // A folder id, "delete:" and a folder id, or a label order's key
  // (label_order_key) to failed pushes.
  [[nodiscard]] RetryQueue& folders_and_labels() noexcept { return folders_and_labels_; }
  [[nodiscard]] const RetryQueue& folders_and_labels() const noexcept { return folders_and_labels_; }

  [[nodiscard]] bool any_waiting() const noexcept {
    return !notes_.empty() || !deletions_.empty() || !folders_and_labels_.empty();
  }
  // The three together, as the settings show it.
  [[nodiscard]] int total() const noexcept {
    return static_cast<int>(notes_.size() + deletions_.size() + folders_and_labels_.size());
  }

  // The retry timer, armed while a pass is due.
  [[nodiscard]] const std::optional<TaskHandle>& retry_timer() const noexcept { return retry_timer_; }
  // A new timer's handle while something waits and none is armed; the
  // caller starts the wait over retry_interval.
  [[nodiscard]] std::optional<TaskHandle> arm_retry_timer();
  // The timer that fired is forgotten, not stopped: a pass started by hand
  // leaves a pending one to run as well, and it is stopped with the rest.
  void forget_retry_timer();
  // The armed timer stopped; the forgotten ones still fire.
  void cancel_retry_timer();
  // The armed timer and the forgotten ones stopped.
  void stop_retry_timers();

  // The wait before the next pass.
  [[nodiscard]] std::chrono::seconds retry_interval() const noexcept { return retry_interval_; }
  void reset_backoff() noexcept { retry_interval_ = base_retry_interval; }
  // 30 s doubled for each failure, 300 s at most.
  void back_off(int failures);

  // Deletions given up, with their last error: shown with the notes given
  // up, never dropped without the alert.
  [[nodiscard]] const PermanentSyncFailures& given_up_deletions() const noexcept { return given_up_deletions_; }
  void give_up_deletion(const std::string& note_id, std::string error);
  // The given-up deletions, none left.
  [[nodiscard]] PermanentSyncFailures take_given_up_deletions() { return std::exchange(given_up_deletions_, {}); }

  // After a sign-out: nothing waits and the backoff starts over (the timers
  // are stopped with the other cloud work, what was given up is taken).
  void forget_all();

 private:
  RetryQueue notes_;
  RetryQueue deletions_;
  RetryQueue folders_and_labels_;
  std::optional<TaskHandle> retry_timer_;
  std::vector<TaskHandle> forgotten_retry_timers_;
  std::chrono::seconds retry_interval_ = base_retry_interval;
  PermanentSyncFailures given_up_deletions_;
};

}  // namespace mw::state
