/*
 * Runs delayed work on one Asio thread, timing each task by an injected clock. A spawned task is
 * put in a list and posted to the thread, where it re-arms its timer until the clock says it is
 * due, then runs and is counted as finished. Timers and the run-everything flag belong to that
 * thread, so other threads reach them by posting; the list and the count are shared under a mutex.
 * The free functions route calls to a process-wide set that is created on demand and can be
 * replaced.
 */
#include "core/sync/background_tasks.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include "core/platform/guarded.hpp"

namespace mw::sync {

namespace asio = boost::asio;

struct BackgroundTasks::State {
  // Shared between the list and the pending handler, so reaping a finished task cannot free it
  // while `arm` is still returning.
  struct Task {
    Task(asio::io_context& io, platform::Clock::Instant at, std::function<void()> f)
        : timer(io), deadline(at), work(std::move(f)) {}
    asio::steady_timer timer;  // touched on the set's thread only
    platform::Clock::Instant deadline;
    std::function<void()> work;
    std::atomic<bool> finished = false;
  };

  explicit State(const platform::Clock& c) : clock(c), guard(asio::make_work_guard(io)) {
    // Started in the body, once every member the thread uses has been built.
    thread = std::thread([this] { io.run(); });
  }
  ~State() {
    // Makes `run` return without waiting for timers. The join still waits for a task that is
    // already running.
    io.stop();
    thread.join();
  }

  // On the set's thread: runs the task when due, else waits for the rest of
  // its delay as the clock says now. A cancelled wait reads the clock again.
  void arm(const std::shared_ptr<Task>& task) {
    const auto now = clock.monotonic_now();
    if (all_due || now >= task->deadline) {
      // Runs without the mutex, so the work may call the set's counting methods, and waiting
      // threads are not held up.
      task->work();
      {
        std::lock_guard lock(mutex);
        // The flag and the count change under one lock, because `wait_all` and `take_finished`
        // rely on the two agreeing.
        task->finished = true;
        ++finished;
      }
      changed.notify_all();
      return;
    }
    // The timer runs on real time while the deadline is on `clock`, so an expiry alone proves
    // nothing. If a 5 s wait ends and the clock has moved only 2 s, `arm` waits another 3 s.
    task->timer.expires_after(task->deadline - now);
    task->timer.async_wait([this, task](const boost::system::error_code&) { arm(task); });
  }

  const platform::Clock& clock;
  bool all_due = false;  // touched on the set's thread only
  asio::io_context io;
  // Keeps `run` from returning while no task is waiting; it is built from `io`, so it must be
  // declared after it.
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::list<std::shared_ptr<Task>> tasks;  // guarded by mutex
  std::size_t finished = 0;                // held tasks finished; guarded by mutex
  std::thread thread;
};

BackgroundTasks::BackgroundTasks(const platform::Clock& clock) : state_(std::make_unique<State>(clock)) {}

BackgroundTasks::~BackgroundTasks() = default;

void BackgroundTasks::spawn_after(std::chrono::nanoseconds delay, std::function<void()> work) {
  // The deadline is fixed in the calling thread, so time spent queued behind other work counts
  // towards the delay.
  auto task = std::make_shared<State::Task>(state_->io, state_->clock.monotonic_now() + delay, std::move(work));
  {
    std::lock_guard lock(state_->mutex);
    // Listed before it is posted, so the finished count cannot get ahead of the list size.
    state_->tasks.push_back(task);
  }
  asio::post(state_->io, [state = state_.get(), task] { state->arm(task); });
}

std::size_t BackgroundTasks::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->tasks.size();
}

std::size_t BackgroundTasks::finished_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

std::size_t BackgroundTasks::take_finished(std::size_t keep) {
  std::lock_guard lock(state_->mutex);
  std::size_t taken = 0;
  auto& tasks = state_->tasks;
  // Stops as soon as `keep` tasks are left, and waiting tasks are passed over. With 100 held and
  // `keep` 50, 70 finished ones lead to 50 removals; 30 finished ones are all removed and 70 tasks
  // remain.
  for (auto it = tasks.begin(); it != tasks.end() && tasks.size() > keep;) {
    if (!(*it)->finished) {
      ++it;
      continue;
    }
    it = tasks.erase(it);
    --state_->finished;
    ++taken;
  }
  return taken;
}

// The caller blocks until the set's thread has worked through the queue; called on that thread, it
// would wait for itself forever.
void BackgroundTasks::clock_moved() {
  std::promise<void> done;
  auto waited = done.get_future();
  asio::post(state_->io, [this, &done] {
    std::lock_guard lock(state_->mutex);
    for (const auto& task : state_->tasks) {
      if (!task->finished) task->timer.cancel();
    }
    // Queued behind the cancelled waits, so it runs once they have re-read
    // the clock.
    asio::post(state_->io, [&done] { done.set_value(); });
  });
  waited.wait();
}

void BackgroundTasks::run_all_now() {
  asio::post(state_->io, [state = state_.get()] {
    // Set before the cancels take effect, so each woken task finds it in `arm` and runs whatever
    // its deadline. The call returns without waiting for them; `wait_all` does that.
    state->all_due = true;
    std::lock_guard lock(state->mutex);
    for (const auto& task : state->tasks) {
      if (!task->finished) task->timer.cancel();
    }
  });
}

bool BackgroundTasks::wait_all(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  // An empty set satisfies this at once. Reaping lowers both numbers together, so it does not
  // upset the comparison.
  return state_->changed.wait_for(lock, limit, [&] { return state_->finished == state_->tasks.size(); });
}

namespace {

platform::Guarded<std::unique_ptr<BackgroundTasks>>& background_tasks_static() {
  static platform::Guarded<std::unique_ptr<BackgroundTasks>> tasks;
  return tasks;
}

// The set under its lock, created on the machine's clock on first use.
template <class F>
auto with_tasks(F&& f) {
  // The lock is held until `f` returns, so a long call such as `wait_all` keeps other users of the
  // process-wide set waiting.
  auto held = background_tasks_static().lock_logged("BACKGROUND_TASKS");
  if (!*held) *held = std::make_unique<BackgroundTasks>();
  return std::forward<F>(f)(**held);
}

}  // namespace

void spawn_background_task(std::chrono::nanoseconds delay, std::function<void()> work) {
  with_tasks([&](BackgroundTasks& tasks) {
    const std::size_t initial = tasks.size();
    if (initial >= drain_threshold) {
      const std::size_t drained = tasks.take_finished(drain_floor);
      if (drained > 0) {
        spdlog::debug("Cleaned up completed background tasks initial={} drained={} remaining={}", initial, drained,
                      tasks.size());
      }
    }
    tasks.spawn_after(delay, std::move(work));
  });
}

void reset_background_tasks(const platform::Clock& clock) {
  auto fresh = std::make_unique<BackgroundTasks>(clock);
  std::unique_ptr<BackgroundTasks> old;
  {
    auto held = background_tasks_static().lock_logged("BACKGROUND_TASKS", " mutex poisoned during reset, recovering");
    // Only the pointers are swapped under the lock. Destroying the old set joins its thread, and a
    // task running there may itself need this lock to finish.
    old = std::exchange(*held, std::move(fresh));
  }
  // The old set's thread stops outside the lock.
  old.reset();
}

std::size_t background_task_count() {
  return with_tasks([](BackgroundTasks& tasks) { return tasks.size(); });
}

std::size_t finished_background_task_count() {
  return with_tasks([](BackgroundTasks& tasks) { return tasks.finished_count(); });
}

void background_tasks_clock_moved() {
  with_tasks([](BackgroundTasks& tasks) { tasks.clock_moved(); });
}

void run_background_tasks_now() {
  with_tasks([](BackgroundTasks& tasks) { tasks.run_all_now(); });
}

bool wait_for_background_tasks(std::chrono::milliseconds limit) {
  return with_tasks([&](BackgroundTasks& tasks) { return tasks.wait_all(limit); });
}

}  // namespace mw::sync
