#pragma once

// What the terminal's signals become while the tty back end holds the
// terminal. SIGTERM, SIGHUP, SIGINT and SIGQUIT ask the program to end and
// SIGWINCH says the window changed size: their handlers only note the signal
// and wake a pipe, so the main loop polls one more descriptor beside its
// input and answers the notices between passes. A second terminating signal
// does not wait for the loop: it gives the terminal back and ends the
// process the way the signal would have. A terminating signal ignored when
// the handlers were installed stays ignored.
//
// Main thread only, like the terminal itself.

#include <vector>

namespace mw::tui {

enum class SignalNotice { Terminate, Resize };

// The read end of the notice pipe, non-blocking and close-on-exec, for
// poll(2): readable while notices wait. It exists from the first time a tty
// back end opens and stays open (and the same) until the process ends; -1
// before that.
int signal_notice_fd() noexcept;

// The notices that came since the last drain, each once however often its
// signal came, Resize before Terminate; empty when none did. Never blocks.
std::vector<SignalNotice> drain_signal_notices();

}  // namespace mw::tui
