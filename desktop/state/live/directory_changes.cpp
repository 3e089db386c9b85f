// Folders changed on other devices.

#include "desktop/state/app_state.hpp"
#include "desktop/state/live/subscribe_support.hpp"

namespace mw::state {

QCoro::Task<bool> AppState::subscribe_to_directory_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_directories({});
  co_return live::joined_or_logged(joined, "Directory realtime sync not available: {}");
}

}  // namespace mw::state
