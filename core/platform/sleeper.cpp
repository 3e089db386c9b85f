#include "core/platform/sleeper.hpp"

#include <condition_variable>
#include <mutex>

namespace mw::platform {
namespace {

class MachineSleeper final : public Sleeper {
 public:
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    if (delay <= std::chrono::nanoseconds::zero()) return true;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Only a stop request ends the wait early; spurious wake-ups go back to it.
    const bool stopped = woken.wait_until(lock, stop, std::chrono::steady_clock::now() + delay, [] { return false; });
    return !stopped && !stop.stop_requested();
  }
};

}  // namespace

// Never destroyed, as the machine's clock: a worker may sleep as the
// process exits.
Sleeper& machine_sleeper() noexcept {
  static auto* sleeper = new MachineSleeper;
  return *sleeper;
}

}  // namespace mw::platform
