#pragma once

// Where the cloud services send their blocking transfers: on threads of
// the desktop's work pool, one at a time and in order, so the GUI thread
// never waits on the network. An operation awaits a transfer as a QCoro
// task that resumes on the thread that awaited it, through that thread's
// event loop.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/platform/sleeper.hpp"
#include "core/platform/thread_handoff.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::services {

class NetworkWorker {
 public:
  explicit NetworkWorker(QThreadPool& pool = work::work_pool());
  // Waits for the transfer under way and the ones queued.
  ~NetworkWorker();
  NetworkWorker(const NetworkWorker&) = delete;
  NetworkWorker& operator=(const NetworkWorker&) = delete;

  // Runs `transfer` after those queued before it. Its result must be
  // copyable: it crosses threads in a QFuture.
  template <class F>
  [[nodiscard]] QCoro::Task<std::invoke_result_t<F>> run(F transfer) {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    enqueue(platform::handed_over([promise, transfer = std::move(transfer)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          transfer();
        } else {
          promise->addResult(transfer());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    }));
    return awaited(std::move(future));
  }

 private:
  using Transfer = std::move_only_function<void()>;

  // A coroutine over the future alone: one over the transfer's own type
  // would hold a lambda GCC gives no linkage.
  template <class R>
  static QCoro::Task<R> awaited(QFuture<R> future) {
    co_return co_await future;
  }

  void enqueue(Transfer transfer);
  // Runs the queue on a thread of the pool until it is empty.
  void drain();

  QThreadPool& pool_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Transfer> queue_;  // guarded by mutex_
  bool draining_ = false;       // guarded by mutex_
};

// Waits `delay` through `sleeper`, holding no thread (a timer of the
// awaiting thread's event loop on the machine's time), and resumes on the
// awaiting thread through its event loop; false when `stop` was asked before
// or during the wait, or the process is ending.
[[nodiscard]] QCoro::Task<bool> wait_for(platform::Sleeper& sleeper, std::chrono::nanoseconds delay,
                                         std::stop_token stop);

}  // namespace mw::services
