/*
 * Runs posted tasks on one thread, handing them over through a queue guarded by a mutex and
 * announced by a condition variable.
 */
#include "core/proxy/store_thread.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace mw::proxy {

// The thread is the last member declared, so the queue, mutex and flag exist before `run` touches
// them.
StoreThread::StoreThread() : thread_([this] { run(); }) {}

StoreThread::~StoreThread() { stop(); }

bool StoreThread::post(Task task) {
  {
    const std::scoped_lock lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void StoreThread::stop() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // Callers that stop at the same time all wait here until the one join is done.
  std::call_once(joined_, [this] { thread_.join(); });
}

void StoreThread::run() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means stopping was asked; until then queued tasks still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A failing task must not take the store's thread, and with it every
    // later answer, down.
    try {
      task();
    } catch (const std::exception& failure) {
      spdlog::error("a store task failed error={}", failure.what());
    } catch (...) {
      spdlog::error("a store task failed error=unknown exception");
    }
  }
}

}  // namespace mw::proxy
