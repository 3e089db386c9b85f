/*
 * Pools nest: constructing one makes it what `work_pool` answers, destroying it reinstates the one
 * before, so they must go in reverse order of making.
 */
#include "desktop/work/work_pool.hpp"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace mw::work {
namespace {

std::atomic<WorkPool*> current_pool{nullptr};

QThreadPool& pool_without_a_shell() {
  static QThreadPool pool;
  // A static's initializer runs once, so later calls skip the sizing.
  static const bool sized = (pool.setMaxThreadCount(WorkPool::machine_threads()), true);
  (void)sized;
  return pool;
}

}  // namespace

WorkPool::WorkPool(int threads) : previous_(current_pool.exchange(this)) { pool_.setMaxThreadCount(threads); }

WorkPool::~WorkPool() {
  // Tasks still running may call `work_pool`, so this pool stays current until they end.
  drain();
  current_pool.store(previous_);
}

void WorkPool::drain() { pool_.waitForDone(); }

int WorkPool::machine_threads() { return std::max(QThread::idealThreadCount(), 2); }

QThreadPool& work_pool() {
  if (WorkPool* pool = current_pool.load()) return pool->threads();
  return pool_without_a_shell();
}

}  // namespace mw::work
