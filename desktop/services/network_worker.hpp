#pragma once

// The one thread the cloud services send their blocking transfers on, one
// at a time and in order, so the GUI thread never waits on the network.
// An operation awaits a transfer as a QCoro task that resumes on the thread
// that awaited it, through that thread's event loop.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/platform/sleeper.hpp"
#include "core/platform/thread_handoff.hpp"

namespace mw::services {

class NetworkWorker {
 public:
  NetworkWorker();
  // Waits for the transfer under way and the ones queued.
  ~NetworkWorker();
  NetworkWorker(const NetworkWorker&) = delete;
  NetworkWorker& operator=(const NetworkWorker&) = delete;

  // The application's worker, made on first use.
  [[nodiscard]] static NetworkWorker& shared();

  // Runs `transfer` on the worker thread. Its result must be copyable: it
  // crosses threads in a QFuture.
  template <class F>
  [[nodiscard]] QCoro::Task<std::invoke_result_t<F>> run(F transfer) {
    return awaited(QtConcurrent::run(&pool_, platform::handed_over(std::move(transfer))));
  }

 private:
  // A coroutine over the future alone: one over the transfer's own type
  // would hold a lambda GCC gives no linkage.
  template <class R>
  static QCoro::Task<R> awaited(QFuture<R> future) {
    co_return co_await future;
  }

  QThreadPool pool_;
};

// Waits `delay` through `sleeper`, holding no thread (a timer of the
// awaiting thread's event loop on the machine's time), and resumes on the
// awaiting thread through its event loop; false when `stop` was asked before
// or during the wait, or the process is ending.
[[nodiscard]] QCoro::Task<bool> wait_for(platform::Sleeper& sleeper, std::chrono::nanoseconds delay,
                                         std::stop_token stop);

}  // namespace mw::services
