// Catching up after the connection or the network came back.

#include "desktop/state/app_state.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

void AppState::register_realtime_recovery_handlers() {
  app_state_log().info("Realtime recovery handlers: not installed yet");
}

QCoro::Task<void> AppState::perform_reconnection_sync() {
  app_state_log().info("Reconnection sync: not available yet");
  co_return;
}

}  // namespace mw::state
