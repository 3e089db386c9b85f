#include "desktop/services/network_worker.hpp"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "core/platform/process_end.hpp"
#include "core/platform/thread_handoff.hpp"

namespace mw::services {
// Not in an anonymous namespace: a coroutine frame holds the awaiter.
namespace timed {

// What one wait's ends share: the first to settle it resumes the coroutine
// through the event loop of the thread that awaited, whichever thread it
// settles on.
struct WaitEnd {
  std::atomic<bool> settled = false;
  bool reached = false;
  std::coroutine_handle<> waiting;
  QObject* home = nullptr;  // lives on the awaiting thread

  void settle(bool reached_now) {
    if (settled.exchange(true)) return;
    reached = reached_now;
    QMetaObject::invokeMethod(home, [handle = waiting] { handle.resume(); }, Qt::QueuedConnection);
  }
};

using StopCallback = std::stop_callback<std::function<void()>>;

// A wait that holds no thread: the sleeper's own, or a timer on the
// awaiting thread's event loop when the sleeper keeps the machine's time.
class TimedWait {
 public:
  TimedWait(platform::Sleeper& sleeper, std::chrono::nanoseconds delay, std::stop_token stop)
      : sleeper_(sleeper), delay_(delay), stop_(std::move(stop)) {}
  // Moved only before it is awaited (the task's promise takes its awaiters
  // by value), when no timer or callback exists yet.
  TimedWait(TimedWait&& other) noexcept
      : sleeper_(other.sleeper_), delay_(other.delay_), stop_(std::move(other.stop_)), end_(std::move(other.end_)) {}
  TimedWait(const TimedWait&) = delete;
  TimedWait& operator=(const TimedWait&) = delete;
  TimedWait& operator=(TimedWait&&) = delete;
  ~TimedWait() {
    // The callbacks first: one may be settling the wait on another thread.
    on_stop_.reset();
    on_end_.reset();
    timer_.reset();
    if (end_) delete end_->home;
  }

  [[nodiscard]] bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiting) {
    end_->waiting = waiting;
    end_->home = new QObject;
    auto settle = [end = end_](bool reached) { end->settle(reached); };
    if (sleeper_.start_wait(delay_, stop_, settle)) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [settle] { settle(true); });
    timer_->start(milliseconds_of(delay_));
    // Made after the timer: a stop already asked settles at once.
    on_stop_.emplace(stop_, [settle] { settle(false); });
    on_end_.emplace(platform::process_ending(), [settle] { settle(false); });
  }

  [[nodiscard]] bool await_resume() const noexcept { return end_->reached; }

 private:
  // Rounded up, so that the wait is never shorter than asked.
  static int milliseconds_of(std::chrono::nanoseconds delay) {
    if (delay <= std::chrono::nanoseconds::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max()));
  }

  platform::Sleeper& sleeper_;
  std::chrono::nanoseconds delay_;
  std::stop_token stop_;
  std::shared_ptr<WaitEnd> end_ = std::make_shared<WaitEnd>();
  std::unique_ptr<QTimer> timer_;
  std::optional<StopCallback> on_stop_;
  std::optional<StopCallback> on_end_;
};

}  // namespace timed

NetworkWorker::NetworkWorker(QThreadPool& pool) : pool_(pool) {}

NetworkWorker::~NetworkWorker() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !draining_; });
}

void NetworkWorker::enqueue(Transfer transfer) {
  {
    const std::scoped_lock lock(mutex_);
    queue_.push_back(std::move(transfer));
    if (draining_) return;
    draining_ = true;
  }
  pool_.start([this] { drain(); });
}

void NetworkWorker::drain() {
  for (;;) {
    Transfer next;
    {
      const std::scoped_lock lock(mutex_);
      if (queue_.empty()) {
        draining_ = false;
        // Under the lock: once the destructor sees the queue idle, nothing
        // here touches the worker again.
        idle_.notify_all();
        return;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

QCoro::Task<bool> wait_for(platform::Sleeper& sleeper, std::chrono::nanoseconds delay, std::stop_token stop) {
  if (stop.stop_requested()) co_return false;
  const bool waited = co_await timed::TimedWait(sleeper, delay, stop);
  co_return waited && !stop.stop_requested();
}

}  // namespace mw::services
