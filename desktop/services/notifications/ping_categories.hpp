#pragma once

// The notification categories of agent pings and the identifiers their
// notifications and responses carry.

#include <string_view>
#include <vector>

#include "desktop/services/notifications/notification_centre.hpp"

namespace mw::services::ping_notifications {

inline constexpr std::string_view category_identifier = "PING_NOTIFICATION";
inline constexpr std::string_view confirm_category_identifier = "PING_CONFIRMATION";
inline constexpr std::string_view text_category_identifier = "PING_TEXT_INPUT";

inline constexpr std::string_view respond_action = "RESPOND_ACTION";
inline constexpr std::string_view dismiss_action = "DISMISS_ACTION";
inline constexpr std::string_view yes_action = "YES_ACTION";
inline constexpr std::string_view no_action = "NO_ACTION";

// The user info key of the ping's id.
inline constexpr std::string_view notification_id_key = "notificationId";

// The three categories: a plain ping (Respond, Dismiss), a yes/no ping
// (Yes, No, Dismiss) and a ping answered with text (Reply, whose field has
// the button "Send" and the placeholder "Your response", under the Respond
// action's identifier; then Dismiss). Each reports a cleared notification
// as the dismiss action.
[[nodiscard]] std::vector<NotificationCategory> categories();

}  // namespace mw::services::ping_notifications
