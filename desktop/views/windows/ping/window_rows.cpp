/*
 * Builds the time, spoken text and hint of a ping's row from the ping and the clock. Each asks
 * answer_expired first, so an expired ping shows that in place of its age or the invitation to
 * respond.
 */
#include "desktop/views/windows/ping/window_rows.hpp"

#include <chrono>

#include "desktop/views/windows/ping/answer_rules.hpp"

namespace mw::views::ping {

std::string relative_time(models::Date from, const platform::Clock& clock) {
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
  // A creation time ahead of the clock gives negative seconds and also lands here.
  if (seconds < 60) return "Just now";
  // Whole units, rounded down: 3599 seconds is "59m ago", 3600 is "1h ago", and 172799 is still
  // "1d ago".
  if (seconds < 3600) return std::to_string(seconds / 60) + "m ago";
  if (seconds < 86400) return std::to_string(seconds / 3600) + "h ago";
  return std::to_string(seconds / 86400) + "d ago";
}

std::string notification_accessible_text(const models::AgentNotification& notification, const platform::Clock& clock) {
  const std::string start = "Notification: " + notification.message;
  if (answer_expired(notification, clock)) return start + ", expired";
  return start + ", " + relative_time(notification.created_at, clock);
}

std::string notification_accessible_hint(const models::AgentNotification& notification, const platform::Clock& clock) {
  return answer_expired(notification, clock) ? "Expired" : "Double tap to respond";
}

std::string notification_time_text(const models::AgentNotification& notification, const platform::Clock& clock) {
  return answer_expired(notification, clock) ? "Expired" : relative_time(notification.created_at, clock);
}

}  // namespace mw::views::ping
