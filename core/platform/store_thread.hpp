#pragma once

// One thread that owns a store's work: tasks run on it one at a time, in
// the order they were posted, so the store never sees two operations at
// once and needs no lock of its own.
//
// Posting never waits for the thread: a slow task holds up the tasks behind
// it, not the threads that post. A task that has not started can be
// withdrawn, so that work no one waits for any more leaves the queue at
// once. `stop` lets every task still queued run, then joins; the destructor
// stops.
//
// Thread safety: `post`, `withdraw` and `stop` may be called from any
// thread; `stop` not from the store thread itself (a task that stopped its
// own thread would wait for itself).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace mw::platform {

class StoreThread {
 public:
  using Task = std::move_only_function<void()>;
  // A posted task's place in the queue; never given twice.
  using Ticket = std::uint64_t;

  StoreThread();
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  // Queues `task` behind every task posted before and gives its ticket;
  // none, and the task dropped unrun, once stopping has begun. An exception
  // out of a task is logged and the next task runs.
  [[nodiscard]] std::optional<Ticket> post(Task task);

  // Takes the task out of the queue and destroys it unrun; false when it
  // has started or finished already.
  bool withdraw(Ticket ticket);

  // Refuses further tasks, runs those queued, then joins. Later calls do
  // nothing.
  void stop();

  // Whether the caller is this store's own thread.
  [[nodiscard]] bool is_current() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Ticket, Task> queue_;  // guarded by mutex_; in posting order
  Ticket next_ticket_ = 0;        // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::once_flag joined_;
  std::thread thread_;
};

}  // namespace mw::platform
