#pragma once

// The seam for waiting: code that waits between attempts asks a `Sleeper`
// it is given, so tests move a clock instead of waiting
// (tests/support/manual_sleeper.hpp).

#include <chrono>
#include <stop_token>

namespace mw::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;

  // Waits `delay` (nothing for zero or less); false when `stop` was asked
  // first, at once or during the wait (the machine's: or the process is
  // ending, `process_ending`).
  [[nodiscard]] virtual bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) = 0;
};

// Waits on a condition variable that a stop request wakes. Any thread may
// use it.
[[nodiscard]] Sleeper& machine_sleeper() noexcept;

}  // namespace mw::platform
