#pragma once

// What the state keeps of its sync with the cloud over one session: the
// generation a sign-out moves on (work begun before it then belongs to no
// session), the initial sync's pass and its retries with their backoff,
// whether the initial sync went through and opened the feeds, the bulk
// pull under way, and when a sync failure was last counted. Owned by
// AppState, which runs the syncs (initial_sync.cpp).

#include <chrono>
#include <optional>

#include "desktop/models/date.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

class SyncSession {
 public:
  static constexpr int max_initial_sync_retry_attempts = 5;
  static constexpr std::chrono::seconds first_initial_sync_retry_delay{30};
  static constexpr std::chrono::seconds max_initial_sync_retry_delay{300};
  // Failures within this time of the last one counted are one burst.
  static constexpr std::chrono::seconds failure_counting_window{5};

  // ---- the session's generation ----
  [[nodiscard]] int generation() const noexcept { return generation_; }
  // Work begun under `generation` still belongs to this session.
  [[nodiscard]] bool is_current(int generation) const noexcept { return generation == generation_; }
  // A sign-out: what was begun before it is dropped where it resumes.
  void next_generation() noexcept { ++generation_; }

  // ---- the initial sync ----
  // Its pull and push are under way: a sync asked for meanwhile waits for
  // them rather than pull again.
  [[nodiscard]] bool is_initial_pass_running() const noexcept { return initial_pass_running_; }
  void initial_pass_began() noexcept { initial_pass_running_ = true; }
  void initial_pass_ended() noexcept { initial_pass_running_ = false; }
  // It went through and the feeds it opens joined.
  [[nodiscard]] bool is_initial_sync_complete() const noexcept { return initial_sync_complete_; }
  void initial_sync_completed() noexcept { initial_sync_complete_ = true; }
  // A retry, a sign-out or an ended session: the initial sync is owed again.
  void initial_sync_owed() noexcept { initial_sync_complete_ = false; }

  // ---- its retry ----
  struct Retry {
    // From 1.
    int attempt;
    std::chrono::seconds delay;
    // The retry's timer, the one before it cancelled.
    TaskHandle timer;
  };
  // The next retry, 30 s doubling to 300 s; none once five were made.
  [[nodiscard]] std::optional<Retry> next_retry();
  [[nodiscard]] int retry_attempts() const noexcept { return retry_attempts_; }
  // A retry was scheduled and the limit is not reached: one may run now.
  [[nodiscard]] bool is_retry_owed() const noexcept {
    return retry_attempts_ >= 1 && retry_attempts_ < max_initial_sync_retry_attempts;
  }
  [[nodiscard]] const std::optional<TaskHandle>& retry_timer() const noexcept { return retry_timer_; }
  // The retry went through: counted from nothing again, no timer.
  void retry_succeeded();
  // After a sign-out the next session's first failure is attempt 1.
  void forget_retry_attempts() noexcept { retry_attempts_ = 0; }
  // The retry's timer cancelled and forgotten, with the other cloud work.
  void stop_retry_timer();

  // ---- the bulk pull ----
  // A pull is under way: changes from other devices it brings are left
  // to it.
  [[nodiscard]] bool is_pulling() const noexcept { return pulling_; }
  void pull_began() noexcept { pulling_ = true; }
  void pull_ended() noexcept { pulling_ = false; }

  // ---- the failures counted ----
  // Whether a failure at `now` counts (a burst counts once); counted then.
  bool count_failure(models::Date now);
  // The last failure counted; the distant past before any.
  [[nodiscard]] models::Date last_counted_failure() const noexcept { return last_counted_failure_; }

 private:
  int generation_ = 0;
  bool initial_pass_running_ = false;
  bool initial_sync_complete_ = false;
  int retry_attempts_ = 0;
  std::optional<TaskHandle> retry_timer_;
  bool pulling_ = false;
  models::Date last_counted_failure_ = models::distant_past();
};

}  // namespace mw::state
