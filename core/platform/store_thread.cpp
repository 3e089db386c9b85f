#include "core/platform/store_thread.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

namespace mw::platform {

StoreThread::StoreThread() : thread_([this] { run(); }) {}

StoreThread::~StoreThread() { stop(); }

std::optional<StoreThread::Ticket> StoreThread::post(Task task) {
  // The queue's node is made, and later freed, out of the lock: the posting
  // threads and the store thread hold it only to link and unlink nodes.
  std::map<Ticket, Task> made;
  auto node = made.extract(made.emplace(0, std::move(task)).first);
  Ticket ticket = 0;
  {
    const std::scoped_lock lock(mutex_);
    if (stopping_) return std::nullopt;
    ticket = next_ticket_++;
    node.key() = ticket;
    queue_.insert(queue_.end(), std::move(node));
  }
  wake_.notify_one();
  return ticket;
}

bool StoreThread::withdraw(Ticket ticket) {
  std::map<Ticket, Task>::node_type withdrawn;
  {
    const std::scoped_lock lock(mutex_);
    withdrawn = queue_.extract(ticket);
  }
  // Destroyed out of the lock: what the task holds may take its time to go.
  return !withdrawn.empty();
}

void StoreThread::stop() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  std::call_once(joined_, [this] { thread_.join(); });
}

void StoreThread::run() {
  while (true) {
    std::map<Ticket, Task>::node_type next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = queue_.extract(queue_.begin());
    }
    // A failing task must not take the store's thread, and with it every
    // later answer, down.
    try {
      next.mapped()();
    } catch (const std::exception& failure) {
      spdlog::error("a store task failed error={}", failure.what());
    } catch (...) {
      spdlog::error("a store task failed error=unknown exception");
    }
  }
}

}  // namespace mw::platform
