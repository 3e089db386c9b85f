#include "tui/app/app.hpp"
#include "tui/context/terminal_poll.hpp"

namespace mw::tui {

void App::poll_local_pings() {
  const auto read_before = last_local_ping_poll;
  auto failure =
      tui::poll_local_pings(context, local_ping_adapter ? &*local_ping_adapter : nullptr, last_local_ping_poll, clock());
  if (last_local_ping_poll == read_before) return;  // nothing read this pass
  // Once per failure, not once a second while it lasts.
  if (failure && failure != last_ping_read_failure) log(*failure);
  last_ping_read_failure = std::move(failure);
}

void App::poll_terminal() { tui::poll_terminal(context, clock().wall_now()); }

}  // namespace mw::tui
