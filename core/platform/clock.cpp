#include "core/platform/clock.hpp"

#include <time.h>

namespace mw::platform {
namespace {

class MachineClock final : public Clock {
 public:
  Instant monotonic_now() const override { return std::chrono::steady_clock::now(); }
  Time wall_now() const override { return std::chrono::system_clock::now(); }
};

class BootTimeClock final : public Clock {
 public:
  Instant monotonic_now() const override {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(now.tv_sec) +
                                                                 std::chrono::nanoseconds(now.tv_nsec)));
  }
  Time wall_now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

// Never destroyed: a worker still retrying a request as the process exits
// reads the clock after static destructors have run.
const Clock& machine_clock() noexcept {
  static const auto* clock = new MachineClock;
  return *clock;
}

const Clock& boot_time_clock() noexcept {
  static const auto* clock = new BootTimeClock;
  return *clock;
}

}  // namespace mw::platform
