/*
 * Hands the context and the current wall-clock time to the terminal poll.
 */
#include "tui/app/app.hpp"
#include "tui/context/terminal_poll.hpp"

namespace mw::tui {

void App::poll_terminal() { tui::poll_terminal(context, clock().wall_now()); }

}  // namespace mw::tui
