#pragma once

// One pass's read of the terminal panel's shell, for `App::poll_terminal`.

#include "tui/context/context.hpp"

#include <chrono>

namespace mw::tui {

// While the panel is shown and a shell runs: applies a bounded part of its
// output to the grid, reading at most one buffer without waiting
// (`terminal::read_shell_output`). A read error goes to the status line
// ("Terminal read error: failed to read from terminal: ..." stamped
// `now`); a shell that ended is dropped, and a panel it leaves focused
// gives the keyboard back to the note tree.
void poll_terminal(Context& c, std::chrono::system_clock::time_point now);

}  // namespace mw::tui
