#pragma once

// PingService: the questions AI agents put to the user ("pings", the
// "agent_notifications" table) and the answers written for them in advance
// ("agent_notification_queue"), in Marblewick Cloud.
//
// Every operation builds its requests afresh with the client the manager
// holds (notInitialized without one) and is sent once: none is repeated
// after a network failure. Which rows a request sees and may change is the
// backend's to decide, by the signed-in user's rules; inserts name the
// user as the session's id in lower case.
//
// Answering and dismissing are two steps, a read and an update that holds
// only while the ping is still pending; when another device answered in
// between, the update changes nothing and the call fails with invalidState
// "Notification has already been responded to". Answers are never logged.
//
// The service keeps nothing between calls. Use it on the GUI thread.

#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/date.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

class PingService {
 public:
  // Outlives the service.
  explicit PingService(SupabaseClientManager& manager);

  // The pings still waiting for an answer and not expired, newest first. A
  // row that does not read, or whose status is none of the four, is left
  // out (and logged by its place in the reply), never shown as pending.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::AgentNotification>>> fetch_pending_notifications();
  // None when no row has that id (a UUID; anything else is a validation
  // error).
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::AgentNotification>>> fetch_notification(std::string id);
  // Fails: notFound "Notification not found", expired "Notification has
  // expired" (judged before the status), invalidState "Notification has
  // already been responded to".
  [[nodiscard]] QCoro::Task<CloudResult<void>> respond(std::string notification_id, std::string response,
                                                       std::optional<std::string> device_id = std::nullopt);
  // As `respond`, with the same failures.
  [[nodiscard]] QCoro::Task<CloudResult<void>> dismiss(std::string notification_id);
  // A ping to the signed-in user with three choices; notFound "Agent
  // notification not created" when the insert returns no row.
  [[nodiscard]] QCoro::Task<CloudResult<models::AgentNotification>> send_test_notification();

  // notFound "Queue item not created" when the insert returns no row.
  [[nodiscard]] QCoro::Task<CloudResult<models::QueuedResponse>> add_queued_response(
      std::string message, std::optional<models::Date> expires_at);
  // The answers not used yet and not expired, oldest first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::QueuedResponse>>> fetch_queued_responses();
  // No row with that id is no error.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_queued_response(std::string id);

 private:
  SupabaseClientManager& manager_;
};

}  // namespace mw::services
