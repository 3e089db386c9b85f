#pragma once

// Work the App runs on threads of its own (a discovery search, a vault
// import), and the results they leave for the main loop. Each task gets a
// stop token; none is detached: a finished task is joined when the next
// one starts, and the rest are asked to stop and joined when the group
// goes. A task reports only through the background queue and the
// mailboxes, which it holds shared, never through the App.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// Results a task leaves under a ticket; the action it queues names the
// ticket, and its handler takes the result out.
template <class T>
class Mailbox {
 public:
  void put(std::uint64_t ticket, T value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(ticket, std::move(value));
  }
  [[nodiscard]] std::optional<T> take(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(ticket);
    if (found == values_.end()) return std::nullopt;
    T value = std::move(found->second);
    values_.erase(found);
    return value;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, T> values_;
};

}  // namespace mw::tui
