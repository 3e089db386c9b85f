#pragma once

// The one seam for time. Code that measures intervals or stamps records
// reads a `Clock` it is given instead of std::chrono's clocks, so tests can
// set time by hand (tests/support/manual_clock.hpp) instead of waiting.

#include <chrono>

namespace mw::platform {

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Time = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time, for intervals, windows and deadlines.
  [[nodiscard]] virtual Instant monotonic_now() const = 0;
  // Wall-clock time, for stamps that are stored or shown.
  [[nodiscard]] virtual Time wall_now() const = 0;
};

// The machine's clocks (std::chrono's steady and system clocks). Lives as
// long as the program; any thread may read it.
[[nodiscard]] const Clock& machine_clock() noexcept;

// As machine_clock, with a monotonic reading that keeps counting while the
// machine sleeps (CLOCK_BOOTTIME), for deadlines that outlive a suspend,
// such as a session's expiry. Its instants compare only with its own.
[[nodiscard]] const Clock& boot_time_clock() noexcept;

}  // namespace mw::platform
