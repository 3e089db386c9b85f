#pragma once

// Runs a batch of independent tasks on worker threads, at most a given
// number at once: a task starts only when an earlier one has finished and
// freed its place. Returns when every task has finished.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace mw::sync {

// The results in task order. A task must not throw; `limit` 0 counts as 1.
template <class R>
[[nodiscard]] std::vector<R> run_at_most(std::size_t limit, std::vector<std::function<R()>> tasks) {
  std::vector<R> results(tasks.size());
  std::atomic<std::size_t> next = 0;
  {
    std::vector<std::jthread> workers;
    const std::size_t count = std::min(std::max<std::size_t>(limit, 1), tasks.size());
    for (std::size_t w = 0; w < count; ++w) {
      workers.emplace_back([&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) results[i] = tasks[i]();
      });
    }
  }
  return results;
}

}  // namespace mw::sync
