#pragma once

// One thread that owns a store's work: tasks run on it one at a time, in
// the order they were posted, so the store never sees two operations at
// once and needs no lock of its own.
//
// Posting never waits for the thread: a slow task holds up the tasks behind
// it, not the threads that post. `stop` lets every task already posted run,
// then joins; the destructor stops.
//
// Thread safety: `post` and `stop` may be called from any thread but the
// store thread itself (a task that stopped its own thread would wait for
// itself).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mw::proxy {

class StoreThread {
 public:
  using Task = std::move_only_function<void()>;

  StoreThread();
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  // Queues `task` behind every task posted before; false, and the task
  // dropped unrun, once stopping has begun. An exception out of a task is
  // logged and the next task runs.
  [[nodiscard]] bool post(Task task);

  // Refuses further tasks, runs those queued, then joins. Later calls do
  // nothing.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;  // guarded by mutex_
  bool stopping_ = false;   // guarded by mutex_
  std::once_flag joined_;
  std::thread thread_;
};

}  // namespace mw::proxy
