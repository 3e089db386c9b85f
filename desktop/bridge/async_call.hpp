#pragma once

// An asynchronous core call, awaited. The core's future starts its work at
// its first poll; each poll registers a continuation and hands its handle
// to the core, whose callback, from any core thread, posts the resumption
// to the thread that made the call. A small heap record owns the future:
// it is completed once and freed once on every path, also when the waiting
// coroutine was destroyed before the core answered.

#include <QCoroTask>

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/ffi/marblewick_core.h"
#include "desktop/bridge/continuations.hpp"
#include "desktop/bridge/core_call.hpp"
#include "desktop/bridge/resumers.hpp"

namespace mw::bridge {

// The four kinds of core future, by what completing one gives.
template <class V, void (*Poll)(MwFuture*, MwPollCallback, std::uint64_t), V (*Complete)(MwFuture*, MwCallStatus*),
          void (*Free)(MwFuture*)>
struct CoreFutureKind {
  using Value = V;
  static void poll(MwFuture* f, MwPollCallback cb, std::uint64_t data) { Poll(f, cb, data); }
  static V complete(MwFuture* f, MwCallStatus* status) { return Complete(f, status); }
  static void free(MwFuture* f) { Free(f); }
};

struct BufferFuture : CoreFutureKind<MwBuffer, &mw_future_poll_buffer, &mw_future_complete_buffer, &mw_future_free_buffer> {
  // A value completed for no one goes back to the core.
  static void discard(MwBuffer value) { buffer_free(value); }
};
using VoidFuture = CoreFutureKind<void, &mw_future_poll_void, &mw_future_complete_void, &mw_future_free_void>;
struct I8Future : CoreFutureKind<std::int8_t, &mw_future_poll_i8, &mw_future_complete_i8, &mw_future_free_i8> {
  static void discard(std::int8_t) {}
};
struct I64Future : CoreFutureKind<std::int64_t, &mw_future_poll_i64, &mw_future_complete_i64, &mw_future_free_i64> {
  static void discard(std::int64_t) {}
};

// The calls made on this thread whose coroutine is suspended until the
// core answers. A test's end waits for these rather than leave their
// frames suspended for good.
[[nodiscard]] std::size_t calls_waiting_on_core() noexcept;

namespace detail {

void call_future_callback(std::uint64_t handle, std::int8_t poll_code);
void count_waiting_calls(bool started) noexcept;

// What one call's future needs while it is polled. Touched on the calling
// thread only: the core's callback just posts to it.
template <class Kind>
class FutureRecord : public std::enable_shared_from_this<FutureRecord<Kind>> {
 public:
  FutureRecord(MwFuture* future, std::shared_ptr<Resumer> resumer) : future_(future), resumer_(std::move(resumer)) {}

  // Polls once; `on_code` gets the poll's code on the calling thread.
  void poll(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    count_waiting_calls(true);
    start_poll();
  }
  [[nodiscard]] std::int8_t code() const noexcept { return code_; }
  // The waiting coroutine went away: the record finishes the future alone.
  void abandon() noexcept { static_cast<void>(take_waiter()); }
  [[nodiscard]] bool waiting() const noexcept { return static_cast<bool>(waiter_); }

  [[nodiscard]] CoreResult<typename Kind::Value> complete_and_free(ErrorChannel channel) {
    MwCallStatus status{};
    if constexpr (std::is_void_v<typename Kind::Value>) {
      Kind::complete(future_, &status);
      Kind::free(future_);
      return check_status(status, channel);
    } else {
      auto value = Kind::complete(future_, &status);
      Kind::free(future_);
      if (auto checked = check_status(status, channel); !checked) return std::unexpected(std::move(checked.error()));
      return value;
    }
  }

 private:
  void start_poll() {
    auto self = this->shared_from_this();
    const std::uint64_t handle = ContinuationHandleMap::shared().insert([self](std::int8_t code) {
      auto resumer = self->resumer_;
      resumer->post([self, code] { self->on_code(code); });
    });
    Kind::poll(future_, &call_future_callback, handle);
  }

  std::coroutine_handle<> take_waiter() noexcept {
    auto waiter = std::exchange(waiter_, {});
    if (waiter) count_waiting_calls(false);
    return waiter;
  }

  void on_code(std::int8_t code) {
    code_ = code;
    if (auto waiter = take_waiter()) {
      waiter.resume();
      return;
    }
    // Abandoned: poll on until ready, then complete and free for no one.
    if (code != 0) {
      start_poll();
      return;
    }
    auto done = complete_and_free(ErrorChannel::ffi_error);
    if constexpr (!std::is_void_v<typename Kind::Value>) {
      if (done) Kind::discard(*done);
    }
  }

  MwFuture* future_;
  std::shared_ptr<Resumer> resumer_;
  std::coroutine_handle<> waiter_;
  std::int8_t code_ = 0;
};

// One poll, awaited: its result is the poll's code.
template <class Kind>
class NextPoll {
 public:
  explicit NextPoll(std::shared_ptr<FutureRecord<Kind>> record) : record_(std::move(record)) {}
  // Only the copy that is suspended in a frame ever sees the record waiting.
  NextPoll(const NextPoll&) = default;
  NextPoll& operator=(const NextPoll&) = delete;
  ~NextPoll() {
    if (record_->waiting()) record_->abandon();
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { record_->poll(waiter); }
  std::int8_t await_resume() const noexcept { return record_->code(); }

 private:
  std::shared_ptr<FutureRecord<Kind>> record_;
};

}  // namespace detail

// Polls `future` until it is ready, then completes and frees it. The value
// of a buffer future is the caller's to lift.
template <class Kind>
QCoro::Task<CoreResult<typename Kind::Value>> await_future(MwFuture* future, ErrorChannel channel) {
  auto record = std::make_shared<detail::FutureRecord<Kind>>(future, current_resumer());
  while (co_await detail::NextPoll<Kind>(record) != 0) {
  }
  co_return record->complete_and_free(channel);
}

}  // namespace mw::bridge
