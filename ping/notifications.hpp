#pragma once

// The records the ping library exchanges with the hosted backend: the body
// it sends to "create-agent-notification", that function's reply, a row of
// "agent_notifications" as the library reads it, and what a creation hands
// back. Decoding skips keys a record does not name; a repeated key, a
// missing required member or a wrong type fails, naming the member.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/json/reader.hpp"
#include "ping/types.hpp"

namespace mw::ping {

struct AgentNotification {
  std::string id;
  std::string user_id;
  std::string message;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> response;
  NotificationStatus status = NotificationStatus::Pending;
  std::string created_at;  // as the backend wrote it
  std::string expires_at;

  bool operator==(const AgentNotification&) const = default;
};
MW_OBJECT_RECORD(AgentNotification,
                 MW_FIELD(id),
                 MW_FIELD(user_id),
                 MW_FIELD(message),
                 MW_FIELD(options),
                 MW_FIELD(response),
                 MW_FIELD(status),
                 MW_FIELD(created_at),
                 MW_FIELD(expires_at));

struct EdgeFunctionResponse {
  std::string notification_id;
  std::string status;  // a text, not decoded as a NotificationStatus
  std::optional<std::string> response;
};
MW_OBJECT_RECORD(EdgeFunctionResponse, MW_FIELD(notification_id), MW_FIELD(status), MW_FIELD(response));

struct CreateNotificationResult {
  AgentNotification notification;
  std::optional<std::string> response;
  bool responded = false;  // the reply's status was exactly "responded"
};

// The body of a creation, compact: "message", then each member of
// `options` and `rich` that has a value, in the function's order; each
// question an object with its keys in key order.
[[nodiscard]] std::string create_notification_request(std::string_view message,
                                                      const std::optional<std::vector<std::string>>& options,
                                                      const std::optional<RichParams>& rich);

[[nodiscard]] json::ReadResult<std::vector<AgentNotification>> read_agent_notifications(std::string_view text);
[[nodiscard]] json::ReadResult<EdgeFunctionResponse> read_edge_function_response(std::string_view text);

}  // namespace mw::ping
