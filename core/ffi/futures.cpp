#include "core/ffi/futures.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

namespace mw::ffi {
namespace {

// A few threads over one queue in posting order; a task not yet taken can
// be withdrawn.
class WorkerPool final : public Lane {
 public:
  explicit WorkerPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
  }

  std::optional<Ticket> post(Task task) override {
    Ticket ticket = 0;
    {
      const std::scoped_lock lock(mutex_);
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

 private:
  void work() {
    for (;;) {
      std::map<Ticket, Task>::node_type next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        next = queue_.extract(queue_.begin());
      }
      next.mapped()();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Ticket, Task> queue_;  // guarded by mutex_
  Ticket next_ticket_ = 0;        // guarded by mutex_
};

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

std::shared_ptr<Lane> worker_pool() {
  // Made once and never destroyed: a body may still run as the process ends.
  static const auto* pool = new std::shared_ptr<Lane>(
      std::make_shared<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2U, 4U)));
  return *pool;
}

StoreLane::~StoreLane() {
  if (!thread_->is_current()) return;  // the store thread is joined here
  // A thread cannot join itself: one that can takes it over.
  std::thread([thread = std::move(thread_)]() mutable { thread.reset(); }).detach();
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
