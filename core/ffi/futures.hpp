#pragma once

// Where the bodies of the boundary's asynchronous calls run, and the future
// the application polls for each.
//
// A body is a plain blocking closure. It starts only at its future's first
// poll (a future never polled runs nothing), on a lane: the process's small
// worker pool, or the core object's store thread for every call that
// touches the open notebook, so the notebook sees one operation at a time
// in the order of first polls. Each poll calls its callback exactly once,
// from whichever thread gets there first, possibly before `poll` returns:
// 0 when the future can be completed, 1 when it must be polled again.
// Cancelling takes a queued body off its lane unrun, or drops a running
// one's result; completing a cancelled future answers status 3.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ffi/ffi_error.hpp"
#include "core/platform/store_thread.hpp"

namespace mw::ffi {

// How a call ended, as the boundary reports it.
enum class CallCode : std::int8_t { success = 0, error = 1, panic = 2, cancelled = 3 };

// A finished call: on success the value (its bytes for a buffer result, the
// number for a scalar one); on error the written FfiError; on a panic its
// text.
struct CallOutcome {
  CallCode code = CallCode::success;
  std::string bytes;
  std::int64_t number = 0;

  [[nodiscard]] static CallOutcome failed(const FfiError& error);
  [[nodiscard]] static CallOutcome panicked(std::string text) { return {CallCode::panic, std::move(text), 0}; }
};

using Body = std::move_only_function<CallOutcome()>;

// The text of the exception being handled, for a call that ends as a panic;
// only inside a catch block.
[[nodiscard]] std::string current_exception_text() noexcept;

// Runs tasks; one that has not started can be taken back.
class Lane {
 public:
  using Task = platform::StoreThread::Task;
  using Ticket = platform::StoreThread::Ticket;
  virtual ~Lane() = default;
  [[nodiscard]] virtual std::optional<Ticket> post(Task task) = 0;
  virtual bool withdraw(Ticket ticket) = 0;
};

// The process's worker pool, made at the first call and kept for the life
// of the process. As the process exits, before the statics made before the
// pool are destroyed (the log, libcurl), bodies not started are dropped, the
// running ones are hurried (`platform::process_ending`: their network
// exchanges and waits give up) and waited for a few seconds at most, and
// the pool takes no more.
[[nodiscard]] std::shared_ptr<Lane> worker_pool();

// Makes the worker pool at the application's start rather than at its first
// call, and says so in the log; later calls do nothing.
void initialize_runtime();

// A store thread as a lane: first come, first served. The lane may go with
// the last future that held it, on its own thread; a worker of the core's
// pool then joins it.
class StoreLane final : public Lane {
 public:
  StoreLane();
  ~StoreLane() override;
  StoreLane(const StoreLane&) = delete;
  StoreLane& operator=(const StoreLane&) = delete;

  [[nodiscard]] std::optional<Ticket> post(Task task) override { return thread_->post(std::move(task)); }
  bool withdraw(Ticket ticket) override { return thread_->withdraw(ticket); }

 private:
  std::unique_ptr<platform::StoreThread> thread_;
};

// Tasks posted here run on `under` one after another, in the order they
// were posted, none started before the one ahead of it has ended; a task
// not started yet can be withdrawn. While tasks are queued one of them at a
// time is on `under`, holding the lane.
class SerialLane final : public Lane, public std::enable_shared_from_this<SerialLane> {
 public:
  explicit SerialLane(std::shared_ptr<Lane> under) : under_(std::move(under)) {}

  [[nodiscard]] std::optional<Ticket> post(Task task) override;
  bool withdraw(Ticket ticket) override;
  // Tasks posted and not started yet.
  [[nodiscard]] std::size_t waiting() const;

 private:
  void drain();

  const std::shared_ptr<Lane> under_;
  mutable std::mutex mutex_;
  std::map<Ticket, Task> queue_;  // guarded by mutex_; in posting order
  Ticket next_ticket_ = 0;        // guarded by mutex_
  bool draining_ = false;         // guarded by mutex_; a task of ours is on `under_`
};

using PollCallback = void (*)(std::uint64_t data, std::int8_t code);

class CoreFuture;
// A future whose answer is known already (a refusal before the notebook is
// asked for, say), given also while no notebook is open.
[[nodiscard]] std::shared_ptr<CoreFuture> ready_future(CallOutcome outcome);

class CoreFuture : public std::enable_shared_from_this<CoreFuture> {
 public:
  // The future keeps `lane` alive until its body has run or been dropped.
  [[nodiscard]] static std::shared_ptr<CoreFuture> make(std::shared_ptr<Lane> lane, Body body);

  void poll(PollCallback callback, std::uint64_t data);
  void cancel();
  // The outcome, once: status 3 after a cancel, a panic text when called
  // before the future was ready.
  [[nodiscard]] CallOutcome complete();

 private:
  enum class State { idle, queued, running, ready, cancelled, completed };
  struct Waker {
    PollCallback callback = nullptr;
    std::uint64_t data = 0;
  };

  CoreFuture(std::shared_ptr<Lane> lane, Body body) : lane_(std::move(lane)), body_(std::move(body)) {}
  void run();

  std::shared_ptr<Lane> lane_;
  std::mutex mutex_;
  State state_ = State::idle;           // guarded by mutex_
  Body body_;                           // guarded by mutex_ until it runs
  std::optional<Lane::Ticket> ticket_;  // guarded by mutex_
  std::optional<Waker> waker_;          // guarded by mutex_
  CallOutcome outcome_;                 // guarded by mutex_
};

}  // namespace mw::ffi
