#include "tui/app/app.hpp"
#include "tui/context/terminal_poll.hpp"

namespace mw::tui {

void App::poll_local_pings() {
  tui::poll_local_pings(context, local_ping_adapter ? &*local_ping_adapter : nullptr, last_local_ping_poll, clock());
}

void App::poll_terminal() { tui::poll_terminal(context, clock().wall_now()); }

}  // namespace mw::tui
