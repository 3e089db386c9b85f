#include "core/ffi/futures.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/net/curl_http_client.hpp"
#include "core/platform/process_end.hpp"

namespace mw::ffi {
namespace {

// A few threads over one queue in posting order; a task not yet taken can
// be withdrawn.
class WorkerPool final : public Lane {
 public:
  explicit WorkerPool(unsigned threads) : owner_(::getpid()), returned_(threads, false) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
  }

  std::optional<Ticket> post(Task task) override {
    Ticket ticket = 0;
    {
      const std::scoped_lock lock(mutex_);
      if (stopping_) return std::nullopt;
      ticket = next_ticket_++;
      queue_.emplace(ticket, std::move(task));
    }
    wake_.notify_one();
    return ticket;
  }

  bool withdraw(Ticket ticket) override {
    std::map<Ticket, Task>::node_type withdrawn;
    {
      const std::scoped_lock lock(mutex_);
      withdrawn = queue_.extract(ticket);
    }
    return !withdrawn.empty();
  }

  // Takes over a store thread whose lane went on that thread itself, which
  // cannot join itself: a worker joins it, or, once the pool has stopped,
  // the pool keeps it to the end of the process.
  void adopt(std::unique_ptr<platform::StoreThread> thread) {
    auto held = std::make_shared<std::unique_ptr<platform::StoreThread>>(std::move(thread));
    if (post([held] { held->reset(); })) return;
    const std::scoped_lock lock(mutex_);
    adopted_.push_back(std::move(*held));
  }

  // As the process exits, before its statics go (the log, libcurl's and the
  // TLS library's state): what has not started never will, and the workers
  // are joined once the tasks they run have ended, which the process's end
  // hurries (an exchange or a wait gives up). A task that does not end
  // within `patience` is left running rather than holding the exit; its
  // worker stays the pool's, which is never destroyed.
  void stop_at_exit(std::chrono::milliseconds patience) {
    // A forked child has none of the workers.
    if (::getpid() != owner_) return;
    platform::announce_process_end();
    std::map<Ticket, Task> dropped;
    {
      const std::scoped_lock lock(mutex_);
      stopping_ = true;
      dropped.swap(queue_);
    }
    wake_.notify_all();
    // Outside the lock: what a task holds may post again, and is refused.
    dropped.clear();
    std::unique_lock lock(mutex_);
    const bool ended =
        ended_.wait_for(lock, patience, [this] { return std::ranges::find(returned_, false) == returned_.end(); });
    const std::vector<bool> returned = returned_;
    lock.unlock();
    if (!ended) {
      const auto still_running = std::ranges::count(returned, false);
      spdlog::warn("Calls of the core were still running as the process ended count={}", still_running);
    }
    // The workers that returned are joined; one still in its task stays.
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      if (returned[i]) workers_[i].join();
    }
  }

 private:
  void work(unsigned index) {
    for (;;) {
      std::map<Ticket, Task>::node_type next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
          returned_[index] = true;
          ended_.notify_all();
          return;
        }
        next = queue_.extract(queue_.begin());
      }
      next.mapped()();
    }
  }

  const pid_t owner_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::map<Ticket, Task> queue_;  // guarded by mutex_
  Ticket next_ticket_ = 0;        // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::vector<bool> returned_;    // guarded by mutex_; by worker
  std::vector<std::unique_ptr<platform::StoreThread>> adopted_;  // guarded by mutex_
};

std::shared_ptr<WorkerPool>& the_worker_pool();

void stop_worker_pool_at_exit() { the_worker_pool()->stop_at_exit(std::chrono::seconds(5)); }

std::shared_ptr<WorkerPool>& the_worker_pool() {
  // Made once and never destroyed: a task may outlast the exit's patience.
  static auto* const pool = [] {
    auto* made = new std::shared_ptr<WorkerPool>(
        std::make_shared<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2U, 4U)));
    // Statics made before the handler is registered are destroyed after it
    // runs, so the log and libcurl are set up first.
    (void)spdlog::default_logger_raw();
    if (auto curl = net::initialize_libcurl(); !curl) {
      spdlog::warn("libcurl could not be set up error={}", curl.error().display());
    }
    std::atexit(stop_worker_pool_at_exit);
    return made;
  }();
  return *pool;
}

}  // namespace

CallOutcome CallOutcome::failed(const FfiError& error) {
  WireWriter writer;
  // An error's message too long for the wire is a fault of the core.
  if (auto written = error.write(writer); !written) return panicked(written.error());
  return {CallCode::error, writer.take(), 0};
}

std::string current_exception_text() noexcept {
  try {
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::shared_ptr<Lane> worker_pool() { return the_worker_pool(); }

// The pool that may have to join this lane's thread is made now, on the
// thread that makes the lane, and not first on that thread as the process
// ends (its first use sets up libcurl and the TLS library).
StoreLane::StoreLane() : thread_((static_cast<void>(the_worker_pool()), std::make_unique<platform::StoreThread>())) {}

StoreLane::~StoreLane() {
  if (!thread_->is_current()) return;  // the store thread is joined here
  the_worker_pool()->adopt(std::move(thread_));
}

std::optional<Lane::Ticket> SerialLane::post(Task task) {
  Ticket ticket = 0;
  {
    const std::scoped_lock lock(mutex_);
    ticket = next_ticket_++;
    queue_.emplace(ticket, std::move(task));
    if (draining_) return ticket;
    draining_ = true;
  }
  if (under_->post([self = shared_from_this()] { self->drain(); })) return ticket;
  // A lane that refuses is shutting down: nothing queued here would run.
  const std::scoped_lock lock(mutex_);
  draining_ = false;
  queue_.clear();
  return std::nullopt;
}

bool SerialLane::withdraw(Ticket ticket) {
  std::map<Ticket, Task>::node_type withdrawn;
  {
    const std::scoped_lock lock(mutex_);
    withdrawn = queue_.extract(ticket);
  }
  return !withdrawn.empty();
}

std::size_t SerialLane::waiting() const {
  const std::scoped_lock lock(mutex_);
  return queue_.size();
}

void SerialLane::drain() {
  for (;;) {
    std::map<Ticket, Task>::node_type next;
    {
      const std::scoped_lock lock(mutex_);
      if (queue_.empty()) {
        draining_ = false;
        return;
      }
      next = queue_.extract(queue_.begin());
    }
    try {
      next.mapped()();
    } catch (...) {
      spdlog::error("A task of a serial lane failed error={}", current_exception_text());
    }
  }
}

void initialize_runtime() {
  static std::once_flag made;
  std::call_once(made, [] {
    (void)worker_pool();
    spdlog::info("Runtime initialized for the foreign interface");
  });
}

std::shared_ptr<CoreFuture> ready_future(CallOutcome outcome) {
  return CoreFuture::make(worker_pool(), [outcome = std::move(outcome)]() mutable { return std::move(outcome); });
}

std::shared_ptr<CoreFuture> CoreFuture::make(std::shared_ptr<Lane> lane, Body body) {
  return std::shared_ptr<CoreFuture>(new CoreFuture(std::move(lane), std::move(body)));
}

void CoreFuture::poll(PollCallback callback, std::uint64_t data) {
  std::optional<Waker> replaced;
  bool ready = false;
  {
    std::unique_lock lock(mutex_);
    switch (state_) {
      case State::idle: {
        state_ = State::queued;
        waker_ = Waker{callback, data};
        // Posted under the lock, so that a cancel cannot slip between the
        // post and the ticket it withdraws.
        ticket_ = lane_->post([self = shared_from_this()] { self->run(); });
        if (!ticket_) {
          state_ = State::ready;
          outcome_ = CallOutcome::panicked("the core is shutting down");
          waker_.reset();
          ready = true;
        }
        break;
      }
      case State::queued:
      case State::running:
        replaced = std::exchange(waker_, Waker{callback, data});
        break;
      case State::ready:
      case State::cancelled:
      case State::completed:
        ready = true;
        break;
    }
  }
  // Each poll is answered once: an earlier poll still waiting is told to
  // poll again, this one when the body ends.
  if (replaced) replaced->callback(replaced->data, 1);
  if (ready) callback(data, 0);
}

void CoreFuture::run() {
  Body body;
  {
    const std::scoped_lock lock(mutex_);
    if (state_ != State::queued) return;
    state_ = State::running;
    body = std::move(body_);
  }
  CallOutcome outcome;
  try {
    outcome = body();
  } catch (...) {
    outcome = CallOutcome::panicked(current_exception_text());
  }
  // What the body holds (the core object among it) goes before the answer.
  body = nullptr;
  std::optional<Waker> waker;
  {
    const std::scoped_lock lock(mutex_);
    if (state_ == State::cancelled) return;
    state_ = State::ready;
    outcome_ = std::move(outcome);
    waker = std::exchange(waker_, std::nullopt);
  }
  if (waker) waker->callback(waker->data, 0);
}

void CoreFuture::cancel() {
  std::optional<Waker> waker;
  Body dropped;
  {
    const std::scoped_lock lock(mutex_);
    if (state_ == State::queued && ticket_) lane_->withdraw(*ticket_);
    if (state_ == State::idle || state_ == State::queued || state_ == State::running) {
      state_ = State::cancelled;
      dropped = std::move(body_);
      waker = std::exchange(waker_, std::nullopt);
    }
  }
  if (waker) waker->callback(waker->data, 0);
}

CallOutcome CoreFuture::complete() {
  const std::scoped_lock lock(mutex_);
  switch (state_) {
    case State::ready:
      state_ = State::completed;
      return std::move(outcome_);
    case State::cancelled:
      return {CallCode::cancelled, {}, 0};
    case State::completed:
      return CallOutcome::panicked("the future was completed already");
    default:
      return CallOutcome::panicked("the future was completed before it was ready");
  }
}

}  // namespace mw::ffi
