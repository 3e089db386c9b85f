#pragma once

// Syncs that do not depend on each other, run side by side. A write that
// must have several files and folders on stable storage before its next
// step then waits for the slowest of them instead of their sum. Tasks are
// either added, to run together at the next wait (so that every file they
// flush has been written by then), or started at once; each runs on a
// thread of its own (one of the owner's SyncThreads where it has them), and
// wait() (or the destructor) joins them all, so no task outlives its owner.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/error/error.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::security {

// Threads kept for the syncs of one owner (a database handle), so that a
// write's side syncs cost a hand-over instead of a thread's start. A thread
// is added whenever none is idle, so tasks handed over together still run
// side by side; all are joined when the owner ends.
class SyncThreads {
 public:
  SyncThreads() = default;
  SyncThreads(const SyncThreads&) = delete;
  SyncThreads& operator=(const SyncThreads&) = delete;
  ~SyncThreads();

  // Runs `job` on one of the threads; false when none could be started
  // (nor is running in this process: a forked child has none of them).
  [[nodiscard]] bool run(std::move_only_function<void()> job);

 private:
  void serve();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  int made_in_ = 0;
};

// Closes `files` on one of `threads` while the caller goes on (as the
// hand-over fails, when none can be had). The last close of a file that no
// name holds any more frees it, and a file system that discards freed
// blocks waits for the device there.
void close_aside(SyncThreads& threads, std::vector<UniqueFd> files);
void close_aside(SyncThreads& threads, UniqueFd file);

class SideSyncs {
 public:
  using Task = std::move_only_function<Result<void>()>;

  // Without `threads` each task starts a thread of its own.
  explicit SideSyncs(SyncThreads* threads = nullptr) : threads_(threads) {}
  SideSyncs(const SideSyncs&) = delete;
  SideSyncs& operator=(const SideSyncs&) = delete;
  ~SideSyncs();

  // Runs `task` at the next wait, beside the others.
  void add(Task task);
  // Runs `task` now, beside the caller (on the caller's thread, before
  // answering, when no thread can be had).
  void start(Task task);

  // Whether tasks were added since the last wait.
  [[nodiscard]] bool has_added() const noexcept { return !added_.empty(); }

  // Runs the added tasks side by side (the last on the caller's thread),
  // joins every task and answers the first failure among them, or success.
  [[nodiscard]] Result<void> wait();

 private:
  struct Running {
    Task work;
    Result<void> result;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void run(const std::shared_ptr<Running>& task);
  SyncThreads* threads_;
  std::vector<Task> added_;
  // Shared with the thread that runs it, which still touches it as it
  // tells the waiter it is done.
  std::vector<std::shared_ptr<Running>> running_;
};

}  // namespace mw::security
