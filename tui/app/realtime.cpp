#include "tui/app/app.hpp"

namespace mw::tui {

void App::poll_realtime() {
  if (!realtime_enabled || store.backend() == nullptr) return;
}

void App::check_realtime_health() {
  if (!realtime_enabled) return;
  const auto now = clock().monotonic_now();
  if (last_realtime_health_check &&
      (now < *last_realtime_health_check || now - *last_realtime_health_check < std::chrono::seconds(60))) {
    return;
  }
  last_realtime_health_check = now;
  queue_bg_action(TuiActionKind::CheckRealtimeHealth);
}

}  // namespace mw::tui
