/*
 * A thread waits for either the time-out, which cancels, or the destructor, which does not.
 */
#include "core/platform/cancel_timer.hpp"

#include <gio/gio.h>

namespace mw::platform {

CancelTimer::CancelTimer(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
  timer_ = std::thread([this, timeout] {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
  });
}

CancelTimer::~CancelTimer() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  // Joined before the release below, since the thread may still be cancelling through the pointer.
  timer_.join();
  g_object_unref(cancellable_);
}

bool CancelTimer::cancelled() const noexcept { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

}  // namespace mw::platform
