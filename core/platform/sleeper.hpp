#pragma once

// The seam for waiting: code that waits between attempts asks a `Sleeper`
// it is given, so tests move a clock instead of waiting
// (tests/support/manual_sleeper.hpp).

#include <chrono>
#include <functional>
#include <stop_token>

namespace mw::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;

  // Waits `delay` (nothing for zero or less); false when `stop` was asked
  // first, at once or during the wait (the machine's: or the process is
  // ending, `process_ending`).
  [[nodiscard]] virtual bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) = 0;

  // The same wait for an event loop, holding no thread: `woken` runs once
  // with what `sleep_for` would answer, on any thread, perhaps before this
  // returns. False, with `woken` never run, when the wait is on the
  // machine's time: the caller's own event-loop timer then measures `delay`,
  // ending early on `stop` or the process's end.
  [[nodiscard]] virtual bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop,
                                        std::function<void(bool)> woken) = 0;
};

// Waits on a condition variable that a stop request wakes. Any thread may
// use it.
[[nodiscard]] Sleeper& machine_sleeper() noexcept;

}  // namespace mw::platform
