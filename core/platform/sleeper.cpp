#include "core/platform/sleeper.hpp"

#include <condition_variable>
#include <mutex>

#include "core/platform/process_end.hpp"

namespace mw::platform {
namespace {

class MachineSleeper final : public Sleeper {
 public:
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    const std::stop_token ending = process_ending();
    if (stop.stop_requested() || ending.stop_requested()) return false;
    if (delay <= std::chrono::nanoseconds::zero()) return true;
    std::mutex mutex;
    std::condition_variable_any woken;
    // Made before the lock is taken: an end already asked runs it at once.
    const std::stop_callback on_end(ending, [&] {
      const std::scoped_lock wake(mutex);
      woken.notify_all();
    });
    std::unique_lock lock(mutex);
    // Only a stop request or the process's end ends the wait early;
    // spurious wake-ups go back to it.
    (void)woken.wait_until(lock, stop, std::chrono::steady_clock::now() + delay,
                           [&] { return ending.stop_requested(); });
    return !stop.stop_requested() && !ending.stop_requested();
  }

  bool start_wait(std::chrono::nanoseconds, std::stop_token, std::function<void(bool)>) override { return false; }
};

}  // namespace

// Never destroyed, as the machine's clock: a worker may sleep as the
// process exits.
Sleeper& machine_sleeper() noexcept {
  static auto* sleeper = new MachineSleeper;
  return *sleeper;
}

}  // namespace mw::platform
