/*
 * Compares a ping's expiry with the wall clock, read afresh on each call.
 */
#include "desktop/views/windows/ping/answer_rules.hpp"

namespace mw::views::ping {

bool answer_expired(const models::AgentNotification& notification, const platform::Clock& clock) {
  return notification.expires_at <= models::to_date(clock.wall_now());
}

}  // namespace mw::views::ping
