#pragma once

// Background work of the application state: a handle whose cancel flag the
// work checks after each wait, and the one wait it uses, over the injected
// Sleeper so that tests move a clock instead of waiting.

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>
#include <utility>

#include "core/platform/sleeper.hpp"
#include "desktop/services/network_worker.hpp"

namespace mw::state {

// Copies share one flag: the holder cancels, the running work reads.
class TaskHandle {
 public:
  void cancel() const noexcept { stop_.request_stop(); }
  [[nodiscard]] bool is_cancelled() const noexcept { return stop_.stop_requested(); }
  [[nodiscard]] std::stop_token token() const noexcept { return stop_.get_token(); }

 private:
  mutable std::stop_source stop_;
};

// Waits `delay` without holding a thread and resumes on the awaiting
// thread; false when the handle was cancelled before or during the wait.
inline QCoro::Task<bool> wait_on(platform::Sleeper& sleeper, std::chrono::nanoseconds delay, std::stop_token stop) {
  return services::wait_for(sleeper, delay, std::move(stop));
}

}  // namespace mw::state
