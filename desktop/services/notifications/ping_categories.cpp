/*
 * Builds the ping categories as plain values: each call makes the actions anew and copies them
 * into every category that offers them, so a caller may change its list freely. The order inside
 * an action list is the order of the buttons.
 */
#include "desktop/services/notifications/ping_categories.hpp"

#include <string>

namespace mw::services::ping_notifications {

std::vector<NotificationCategory> categories() {
  NotificationAction respond{.identifier = std::string(respond_action), .title = "Respond", .foreground = true};
  NotificationAction dismiss{.identifier = std::string(dismiss_action), .title = "Dismiss", .destructive = true};
  NotificationAction yes{.identifier = std::string(yes_action), .title = "Yes"};
  NotificationAction no{.identifier = std::string(no_action), .title = "No", .destructive = true};
  // A typed reply is told from a plain Respond by its text.
  NotificationAction reply{.identifier = std::string(respond_action),
                           .title = "Reply",
                           .text_input = NotificationTextInput{.button_title = "Send", .placeholder = "Your response"}};
  // Clearing a notification answers as "dismiss" (dismiss_action_identifier), the Dismiss button
  // as "DISMISS_ACTION": two identifiers for one decision.
  return {
      {.identifier = std::string(category_identifier), .actions = {respond, dismiss}, .custom_dismiss_action = true},
      {.identifier = std::string(confirm_category_identifier),
       .actions = {yes, no, dismiss},
       .custom_dismiss_action = true},
      {.identifier = std::string(text_category_identifier), .actions = {reply, dismiss}, .custom_dismiss_action = true},
  };
}

}  // namespace mw::services::ping_notifications
