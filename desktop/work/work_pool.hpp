#pragma once

// The one pool the desktop runs its blocking work on: the core's
// synchronous calls made for the GUI thread, file reads and writes, probes
// of the daemon, scans, and the cloud's transfers (one at a time, through
// the network worker). Waits are not blocking work: they are event-loop
// timers (`services::wait_for`) and take none of its threads.
//
// The shell makes it before its parts and drains it before they go; while
// it lives, `work_pool` answers it. A program or test that makes no shell
// gets a pool made on first use, which lasts as long as the process.

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "core/platform/thread_handoff.hpp"

namespace mw::work {

class WorkPool {
 public:
  explicit WorkPool(int threads = machine_threads());
  // Drains, then hands `work_pool` back to the pool it answered before.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  [[nodiscard]] QThreadPool& threads() noexcept { return pool_; }
  // Waits until what is queued and what runs has ended.
  void drain();

  // The machine's cores, and at least two: one call that blocks for long
  // (a probe of the daemon, a scan) never holds up the user's next action.
  [[nodiscard]] static int machine_threads();

 private:
  QThreadPool pool_;
  WorkPool* previous_ = nullptr;
};

// The shell's pool while there is one.
[[nodiscard]] QThreadPool& work_pool();

// Runs `work` on the work pool; its result crosses threads in the future.
template <class F>
[[nodiscard]] auto run_blocking(F work) {
  return QtConcurrent::run(&work_pool(), platform::handed_over(std::move(work)));
}

}  // namespace mw::work
