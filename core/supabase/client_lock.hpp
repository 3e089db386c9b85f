#pragma once

// The hosted client's operation lock: one operation at a time (its token
// check may replace the session), taken again freely by the thread that
// holds it, as an operation calls the request helpers. A holder waiting
// between two tries of a request lets go of it whole for the wait and takes
// it back at the same depth, so that no wait on the network holds the
// client.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace mw::supabase {

class ClientLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const auto me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return;
    }
    free_.wait(guard, [&] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
  }
  // Taken at once, or not at all.
  bool try_lock() {
    std::lock_guard guard(mutex_);
    const auto me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
  }
  void unlock() {
    std::lock_guard guard(mutex_);
    if (--depth_ == 0) {
      owner_ = {};
      free_.notify_one();
    }
  }

  // Runs `wait` with the lock let go by this thread, when it holds it.
  template <class Wait>
  auto released_during(Wait&& wait) {
    std::size_t held = 0;
    {
      std::lock_guard guard(mutex_);
      if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
        held = depth_;
        depth_ = 0;
        owner_ = {};
        free_.notify_one();
      }
    }
    struct Retake {
      ClientLock& lock;
      std::size_t depth;
      ~Retake() {
        if (depth == 0) return;
        std::unique_lock guard(lock.mutex_);
        lock.free_.wait(guard, [&] { return lock.depth_ == 0; });
        lock.owner_ = std::this_thread::get_id();
        lock.depth_ = depth;
      }
    } retake{*this, held};
    return wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  std::size_t depth_ = 0;
};

}  // namespace mw::supabase
