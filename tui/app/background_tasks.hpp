#pragma once

// Work the App runs on threads of its own (a discovery search, a vault
// import). Each task gets a stop token; none is detached: a finished task
// is joined when the next one starts, and the rest are asked to stop and
// joined when the group goes. A task reports only through the background
// queue, which it holds shared, never through the App: its results travel
// in the actions it queues.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace mw::tui {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  // Asks every running task to stop, then joins them all.
  ~BackgroundTasks();

  // Starts `work` on a thread of its own.
  void spawn(std::function<void(std::stop_token)> work);
  // Tasks not yet joined (running, or finished since the last spawn).
  [[nodiscard]] std::size_t unjoined() const noexcept { return tasks_.size(); }
  // Asks every task to stop and joins them all.
  void stop_and_join();

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Task> tasks_;
};

}  // namespace mw::tui
