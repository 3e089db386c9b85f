#pragma once

// The daemon's delayed background work (today only the clears of sync-write
// marks): each task waits on a timer of one Asio thread, then runs once.
// A finished task stays in the set until it is reaped, so the set's size
// counts finished and waiting tasks alike.
//
// `BACKGROUND_TASKS` is the process-wide set, reached through the free
// functions below under its own lock (a holder that failed leaves it
// poisoned: every later access logs "BACKGROUND_TASKS mutex poisoned,
// recovering" and goes on). None of them takes another of the daemon's
// locks while it holds this one.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/platform/clock.hpp"

namespace mw::sync {

// Not copyable or movable: its thread refers to it. Thread-safe.
class BackgroundTasks {
 public:
  // Delays are measured on `clock`, which must outlive the set.
  explicit BackgroundTasks(const platform::Clock& clock = platform::machine_clock());
  // Stops the thread at once: tasks still waiting never run.
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Adds a task that runs `work` on the set's thread once `delay` has passed
  // on the clock. `work` must not throw.
  void spawn_after(std::chrono::nanoseconds delay, std::function<void()> work);

  // Tasks held, finished or not.
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::size_t finished_count() const;
  // Removes finished tasks, oldest first, while more than `keep` tasks are
  // held; answers how many it removed. One pass over the set.
  std::size_t take_finished(std::size_t keep = 0);

  // Makes every waiting task read the clock again, and returns once they
  // have (running those now due). For a clock that jumps, as a test's does;
  // the machine's clock needs no call. Never call it from a task.
  void clock_moved();

  // Makes every task due: those waiting run now, and those added later run
  // as soon as they are added. For the end of the process, when nothing is
  // left that their delay holds off.
  void run_all_now();

  // Waits, on the machine's time, until every task held has finished or
  // `limit` has passed; true when all have finished.
  [[nodiscard]] bool wait_all(std::chrono::milliseconds limit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Threshold and floor of the reaping that precedes each spawn: with more
// than 99 tasks held, finished ones are taken out while more than 50 remain.
inline constexpr std::size_t drain_threshold = 100;
inline constexpr std::size_t drain_floor = 50;

// Reaps as above (DEBUG "Cleaned up completed background tasks" with
// initial=, drained= and remaining= when at least one was taken), then adds
// the task to `BACKGROUND_TASKS`, which is created on the machine's clock on
// first use.
void spawn_background_task(std::chrono::nanoseconds delay, std::function<void()> work);

// Replaces `BACKGROUND_TASKS` with an empty set on `clock` (the daemon's
// start; a test's clock). Tasks of the old set that still wait never run.
void reset_background_tasks(const platform::Clock& clock = platform::machine_clock());

// The number of tasks in `BACKGROUND_TASKS`, finished or not.
[[nodiscard]] std::size_t background_task_count();
[[nodiscard]] std::size_t finished_background_task_count();
// BackgroundTasks::clock_moved on `BACKGROUND_TASKS`.
void background_tasks_clock_moved();
// BackgroundTasks::run_all_now on `BACKGROUND_TASKS` (the daemon's shutdown).
void run_background_tasks_now();
// BackgroundTasks::wait_all on `BACKGROUND_TASKS` (the daemon's shutdown).
[[nodiscard]] bool wait_for_background_tasks(std::chrono::milliseconds limit);

}  // namespace mw::sync
