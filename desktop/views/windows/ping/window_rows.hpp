#pragma once

// What a row of the ping window's pending list says: how long ago the ping
// came, and its accessible texts.

#include <string>

#include "core/platform/clock.hpp"
#include "desktop/models/agent_notifications.hpp"

namespace mw::views::ping {

// "Just now" under a minute (and for a time still to come), else "<n>m
// ago", "<n>h ago" or "<n>d ago" in whole units.
[[nodiscard]] std::string relative_time(models::Date from, const platform::Clock& clock);

// "Notification: <message>, expired" or ", <relative time>".
[[nodiscard]] std::string notification_accessible_text(const models::AgentNotification& notification,
                                                       const platform::Clock& clock);
// "Expired" or "Double tap to respond".
[[nodiscard]] std::string notification_accessible_hint(const models::AgentNotification& notification,
                                                       const platform::Clock& clock);
// The row's second line: "Expired" or the relative creation time.
[[nodiscard]] std::string notification_time_text(const models::AgentNotification& notification,
                                                 const platform::Clock& clock);

}  // namespace mw::views::ping
