// What the user does with a ping's notification: answers it there, opens
// it in the response sheet, or clears it.

#include <utility>

#include "desktop/services/notifications/ping_categories.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"

namespace mw::state {
namespace {

namespace ping_actions = services::ping_notifications;

// A typed reply counts when it holds more than spaces and tabs; line breaks
// are text.
bool holds_more_than_blanks(std::string_view text) { return text.find_first_not_of(" \t") != std::string_view::npos; }

}  // namespace

void PingNotificationManager::handle_centre_response(services::NotificationResponse response) {
  (void)handle_notification_action(std::move(response));
}

QCoro::Task<void> PingNotificationManager::handle_notification_action(services::NotificationResponse response) {
  const auto id_entry = response.user_info.find(std::string(ping_actions::notification_id_key));
  if (id_entry == response.user_info.end()) co_return;
  const std::string id = id_entry->second;
  const Self self(this);

  if (response.user_text) {
    if (!holds_more_than_blanks(*response.user_text)) co_return;
    std::string typed = *response.user_text;
    co_await respond_from_notification(id, std::move(typed));
    co_return;
  }
  const std::string& action = response.action_identifier;
  if (action == ping_actions::respond_action || action == services::default_action_identifier) {
    co_await open_notification(id);
  } else if (action == ping_actions::yes_action || action == ping_actions::no_action) {
    std::string answer = action == ping_actions::yes_action ? "yes" : "no";
    co_await respond_from_notification(id, std::move(answer));
  } else if (action == ping_actions::dismiss_action || action == services::dismiss_action_identifier) {
    // Here only: the ping stays pending on the backend, and a later poll or
    // join may queue it again.
    if (!self) co_return;
    std::erase(shown_ids_, id);
    remove_queued(id);
  }
}

QCoro::Task<void> PingNotificationManager::respond_from_notification(std::string notification_id,
                                                                     std::string response) {
  const Self self(this);
  const auto sent = co_await bound(self, pings_.respond(notification_id, response, std::nullopt));
  if (sent) {
    remove_queued(notification_id);
    // Its buttons would only offer a second answer the backend refuses.
    remove_delivered({notification_id});
    co_return;
  }
  // To be answered again in the sheet once the user opens it; a
  // notification's answer is never kept offline.
  co_await keep_unanswered(std::move(notification_id), sent.error().localized_description);
}

QCoro::Task<void> PingNotificationManager::keep_unanswered(std::string id, std::string reason) {
  const Self self(this);
  auto loaded = co_await bound(self, pings_.fetch_notification(std::move(id)));
  if (!self) co_return;
  const std::string unsent = "Your answer to a ping was not sent (" + reason + ")";
  if (!loaded || !*loaded) {
    set_unsent_answer(unsent + ", and the ping is no longer available.");
    co_return;
  }
  models::AgentNotification notification = std::move(**loaded);
  if (!is_valid_at(notification, now())) {
    set_unsent_answer(unsent + ", and the ping has expired.");
    co_return;
  }
  const std::string title = notification.title.value_or(std::string(default_title));
  if (append_queued(std::move(notification))) emit notificationQueueChanged();
  set_unsent_answer("Your answer to \u201c" + title + "\u201d was not sent (" + reason +
                    "). The ping is waiting for an answer.");
}

QCoro::Task<void> PingNotificationManager::open_notification(std::string id) {
  const Self self(this);
  auto loaded = co_await bound(self, pings_.fetch_notification(std::move(id)));
  if (!loaded) {
    set_response_error("Failed to load notification: " + loaded.error().localized_description);
    co_return;
  }
  if (!*loaded) {
    set_response_error("Notification no longer available");
    co_return;
  }
  show_notification(std::move(**loaded));
}

void PingNotificationManager::show_notification(models::AgentNotification notification) {
  if (!is_valid_at(notification, now())) {
    set_response_error("Notification has expired");
    return;
  }
  if (append_queued(std::move(notification))) emit notificationQueueChanged();
  set_show_response_sheet(true);
}

}  // namespace mw::state
