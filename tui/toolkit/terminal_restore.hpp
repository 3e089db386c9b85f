#pragma once

// Giving the terminal back, prepared before the terminal is changed so that
// a crash or a signal only has to carry out what is already in memory: the
// terminal settings to put back, the bytes that leave the alternate screen,
// and the standard error to put back and replay. Internal to the toolkit:
// the tty back end arms it, and it is carried out once, by whichever comes
// first of the back end's own restore, a crash signal, std::terminate, a
// second terminating signal or exit().

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace mw::tui::restore {

struct Plan {
  int tty_fd = -1;        // the terminal settings go back onto it
  termios settings{};     // as they were before raw mode
  int output_fd = -1;     // the restore bytes go there
  std::string_view bytes; // at most `max_bytes`, copied when armed
  // While standard error is captured: the original standard error (kept
  // apart, close-on-exec) and the unlinked file fd 2 now writes to; both
  // are closed by the restore. -1 when not captured.
  int saved_stderr_fd = -1;
  int capture_fd = -1;
};

inline constexpr std::size_t max_bytes = 64;

// Keeps the plan and installs the crash handlers (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, std::terminate) and the notice handlers of signals.hpp,
// remembering what was there before. One plan at a time: arming again
// before the last one was carried out is refused (false).
[[nodiscard]] bool arm(const Plan& plan) noexcept;

// What a restore did: 0, or the errno of its first failing step and which
// step that was ("write", "tcsetattr", "stderr").
struct Outcome {
  int error = 0;
  const char* step = "";
};

// Carries out the armed plan unless it was already carried out (then it
// does nothing and succeeds). Every step is tried even after one fails.
// Async-signal-safe.
Outcome carry_out() noexcept;

// Writes all of `bytes` to `fd`, through interruptions and short writes
// (on a non-blocking descriptor waiting up to a second for room); false
// with errno set when it cannot. Async-signal-safe.
[[nodiscard]] bool write_all(int fd, std::string_view bytes) noexcept;

// Puts back the handlers that were there before `arm`. Call after
// `carry_out`.
void disarm() noexcept;

}  // namespace mw::tui::restore
