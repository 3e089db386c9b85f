#pragma once

// Syncs that do not depend on each other, run side by side. A write that
// must have several files and folders on stable storage before its next
// step then waits for the slowest of them instead of their sum. Tasks are
// either added, to run together at the next wait (so that every file they
// flush has been written by then), or started at once; each runs on a
// thread of its own, and wait() (or the destructor) joins them all, so no
// thread outlives its owner.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/error/error.hpp"

namespace mw::security {

class SideSyncs {
 public:
  using Task = std::move_only_function<Result<void>()>;

  SideSyncs() = default;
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
  };
  void run(Running& task);
  std::vector<Task> added_;
  std::vector<std::unique_ptr<Running>> running_;
};

}  // namespace mw::security
