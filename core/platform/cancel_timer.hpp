#pragma once

// A GCancellable that cancels itself after a time-out, so a blocking GLib
// call (a secret service waiting on an unlock prompt nobody answers) ends
// instead of hanging the program.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _GCancellable;

namespace mw::platform {

// How long one secret service call may take.
inline constexpr std::chrono::seconds secret_service_timeout{10};

class CancelTimer {
 public:
  explicit CancelTimer(std::chrono::milliseconds timeout);
  // Stops the timer at once; the cancellable is released.
  ~CancelTimer();
  CancelTimer(const CancelTimer&) = delete;
  CancelTimer& operator=(const CancelTimer&) = delete;

  [[nodiscard]] _GCancellable* cancellable() const noexcept { return cancellable_; }
  [[nodiscard]] bool cancelled() const noexcept;

 private:
  _GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread timer_;
};

}  // namespace mw::platform
