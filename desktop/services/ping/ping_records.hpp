#pragma once

// The ping service's wire records: the rows of "agent_notifications" (a
// question an agent put to the user) and "agent_notification_queue" (an
// answer written in advance), the bodies the service sends, and the
// conversions into the application's models.
//
// Rows are read strictly: a required key missing or null, or any key of
// another JSON type, fails the row; optional keys may be missing or null;
// keys not listed are ignored. The change feed's rows carry the same column
// names, so one reader serves both.
//
// Fail-closed: a notification whose status is none of the four words does
// not convert (it is no pending question), and one whose expiry does not
// read counts as expired.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"

namespace mw::services::ping {

inline constexpr std::string_view notifications_table = "agent_notifications";
inline constexpr std::string_view queue_table = "agent_notification_queue";

struct QuestionRecord {
  std::string id;
  std::string label;
  std::string type;
  std::optional<std::vector<std::string>> options;
  std::optional<bool> multi_select;
};
MW_OBJECT_RECORD(QuestionRecord, MW_FIELD(id), MW_FIELD(label), MW_FIELD(type), MW_FIELD(options),
                 MW_FIELD(multi_select));

struct AgentNotificationRecord {
  std::string id;
  std::string user_id;
  std::string message;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> response;
  std::optional<std::string> responded_device_id;
  std::string status;
  std::string created_at;
  std::string expires_at;
  std::optional<std::string> input_type;
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> options_data;
  std::optional<std::vector<std::string>> descriptions;
  std::optional<std::string> default_selection;
  std::optional<std::string> default_value;
  std::optional<std::string> mode;
  std::optional<std::vector<QuestionRecord>> questions;
};
MW_OBJECT_RECORD(AgentNotificationRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(message), MW_FIELD(options),
                 MW_FIELD(response), MW_FIELD(responded_device_id), MW_FIELD(status), MW_FIELD(created_at),
                 MW_FIELD(expires_at), MW_FIELD(input_type), MW_FIELD(title), MW_FIELD(options_data),
                 MW_FIELD(descriptions), MW_FIELD(default_selection), MW_FIELD(default_value), MW_FIELD(mode),
                 MW_FIELD(questions));

struct QueuedResponseRecord {
  std::string id;
  std::string user_id;
  std::string message;
  std::string created_at;
  std::optional<std::string> expires_at;
  std::optional<std::string> used_at;
  std::optional<std::string> used_for_notification_id;
};
MW_OBJECT_RECORD(QueuedResponseRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(message), MW_FIELD(created_at),
                 MW_FIELD(expires_at), MW_FIELD(used_at), MW_FIELD(used_for_notification_id));

// A row the service only needs to know was there.
struct PingIdRecord {
  std::string id;
};
MW_OBJECT_RECORD(PingIdRecord, MW_FIELD(id));

// ---- bodies -----------------------------------------------------------------

struct AnswerBody {
  std::string response;
  std::string status = "responded";
  std::optional<std::string> responded_device_id;
};
MW_OBJECT_RECORD(AnswerBody, MW_FIELD(response), MW_FIELD(status), MW_FIELD(responded_device_id, json::skip_if_none));

struct DismissBody {
  std::string status = "dismissed";
};
MW_OBJECT_RECORD(DismissBody, MW_FIELD(status));

inline constexpr std::string_view test_ping_message = "This is a test notification from Marblewick Ping!";

struct TestPingBody {
  std::string user_id;
  std::string message{test_ping_message};
  std::optional<std::vector<std::string>> options = std::vector<std::string>{"Looks good!", "Got it", "Test response"};
};
MW_OBJECT_RECORD(TestPingBody, MW_FIELD(user_id), MW_FIELD(message), MW_FIELD(options, json::skip_if_none));

struct QueuedAnswerBody {
  std::string user_id;
  std::string message;
  std::optional<std::string> expires_at;
};
MW_OBJECT_RECORD(QueuedAnswerBody, MW_FIELD(user_id), MW_FIELD(message), MW_FIELD(expires_at, json::skip_if_none));

// ---- conversions ------------------------------------------------------------

// A timestamp of `field` that does not read is logged with the field's
// name: an expiry reads as long past (the question is no longer open), any
// other time as now.
[[nodiscard]] models::Date date_with_fallback(std::string_view text, std::string_view field,
                                              const platform::Clock& clock);

// A row's failure to read: the application's error (internal), its payload
// the text for the log.
using RowRead = std::expected<models::AgentNotification, models::MarblewickError>;

// Fails for a status that is none of "pending", "responded", "expired" and
// "dismissed" (compared exactly).
[[nodiscard]] RowRead to_agent_notification(AgentNotificationRecord record, const platform::Clock& clock);

[[nodiscard]] models::QueuedResponse to_queued_response(QueuedResponseRecord record, const platform::Clock& clock);

// Not used yet, and unexpired (strictly after `now`) or without expiry.
[[nodiscard]] bool is_usable(const models::QueuedResponse& response, models::Date now);

// The usable responses at `now`, oldest first (equal times keep their order).
[[nodiscard]] std::vector<models::QueuedResponse> usable_in_order(std::vector<models::QueuedResponse> responses,
                                                                  models::Date now);

// One row, as a reply or a realtime change carries it; the failure names
// the place that did not read, never a value (they may be answers).
[[nodiscard]] RowRead notification_of(const nlohmann::json& row, const platform::Clock& clock);

// The notifications of a reply's rows, row by row: a row that does not
// read or convert is logged (by its index, never its text) and left out,
// so it hides no other.
[[nodiscard]] std::expected<std::vector<models::AgentNotification>, models::MarblewickError> notifications_of(
    std::string_view body, const platform::Clock& clock);

}  // namespace mw::services::ping
