#pragma once

// Agents' pings as the application holds them: the notification with its
// state, its answer choices and its questions, and an answer queued for the
// next ping.
//
// Messages, titles, choices and questions are written by agents and answers
// by people: the models carry them as plain text, and the views show them
// with Text.PlainText, never as markup.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

// The same texts as the ping client's own states, which this room does not
// include.
enum class AgentNotificationStatus : std::uint8_t { pending, responded, expired, dismissed };

MW_ENUM(AgentNotificationStatus, "unknown notification status: ",
        MW_VALUE(pending, "pending"),
        MW_VALUE(responded, "responded"),
        MW_VALUE(expired, "expired"),
        MW_VALUE(dismissed, "dismissed"));

// The answer forms the ping views know, by the ping client's texts; the
// notification keeps its input type as free text, and any other text (or
// none) is the plain notification.
enum class AgentInputType : std::uint8_t { confirmation, choice, multi_select, text, secure_text, questions };

MW_ENUM(AgentInputType, "unknown input type: ",
        MW_VALUE(confirmation, "confirmation"),
        MW_VALUE(choice, "choice"),
        MW_VALUE(multi_select, "multi_select"),
        MW_VALUE(text, "text"),
        MW_VALUE(secure_text, "secure_text"),
        MW_VALUE(questions, "questions"));

struct NotificationQuestion {
  std::string id;
  std::string label;
  std::string type;
  std::optional<std::vector<std::string>> options;
  std::optional<bool> multi_select;

  friend bool operator==(const NotificationQuestion&, const NotificationQuestion&) = default;
};

MW_RECORD(NotificationQuestion,
          MW_FIELD(id),
          MW_FIELD(label),
          MW_FIELD(type),
          MW_FIELD(options, ::mw::json::skip_if_none),
          ::mw::json::field("multiSelect", &Self::multi_select, ::mw::json::skip_if_none));

struct AgentNotification {
  std::string id;
  std::string user_id;
  std::string message;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> response;
  std::optional<std::string> responded_device_id;
  AgentNotificationStatus status = AgentNotificationStatus::pending;
  Date created_at;
  Date expires_at;
  std::optional<std::string> input_type;
  std::optional<std::string> title;
  // When present, these choices replace `options`, even when empty.
  std::optional<std::vector<std::string>> options_data;
  std::optional<std::vector<std::string>> descriptions;
  // Several choices are joined with ",".
  std::optional<std::string> default_selection;
  std::optional<std::string> default_value;
  std::optional<std::string> mode;
  std::optional<std::vector<NotificationQuestion>> questions;

  // options_data when present, else options; the two are never merged.
  [[nodiscard]] const std::optional<std::vector<std::string>>& effective_options() const {
    return options_data ? options_data : options;
  }
  // The answer form the input type names exactly; none for the plain view.
  [[nodiscard]] std::optional<AgentInputType> input_kind() const;
  // A question list shown all at once; any other mode steps through them.
  [[nodiscard]] bool is_accordion() const { return mode == "accordion"; }
  // expires_at strictly before one reading of `clock`, whatever the status.
  [[nodiscard]] bool is_expired(const platform::Clock& clock) const;

  friend bool operator==(const AgentNotification&, const AgentNotification&) = default;
};

MW_RECORD(AgentNotification,
          MW_FIELD(id),
          ::mw::json::field("userId", &Self::user_id),
          MW_FIELD(message),
          MW_FIELD(options, ::mw::json::skip_if_none),
          MW_FIELD(response, ::mw::json::skip_if_none),
          ::mw::json::field("respondedDeviceId", &Self::responded_device_id, ::mw::json::skip_if_none),
          MW_FIELD(status),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("expiresAt", &Self::expires_at),
          ::mw::json::field("inputType", &Self::input_type, ::mw::json::skip_if_none),
          MW_FIELD(title, ::mw::json::skip_if_none),
          ::mw::json::field("optionsData", &Self::options_data, ::mw::json::skip_if_none),
          MW_FIELD(descriptions, ::mw::json::skip_if_none),
          ::mw::json::field("defaultSelection", &Self::default_selection, ::mw::json::skip_if_none),
          ::mw::json::field("defaultValue", &Self::default_value, ::mw::json::skip_if_none),
          MW_FIELD(mode, ::mw::json::skip_if_none),
          MW_FIELD(questions, ::mw::json::skip_if_none));

// An answer prepared in advance for the next ping.
struct QueuedResponse {
  std::string id;
  std::string user_id;
  std::string message;
  Date created_at;
  std::optional<Date> expires_at;
  std::optional<Date> used_at;
  std::optional<std::string> used_for_notification_id;

  friend bool operator==(const QueuedResponse&, const QueuedResponse&) = default;
};

MW_RECORD(QueuedResponse,
          MW_FIELD(id),
          ::mw::json::field("userId", &Self::user_id),
          MW_FIELD(message),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("expiresAt", &Self::expires_at, ::mw::json::skip_if_none),
          ::mw::json::field("usedAt", &Self::used_at, ::mw::json::skip_if_none),
          ::mw::json::field("usedForNotificationId", &Self::used_for_notification_id, ::mw::json::skip_if_none));

}  // namespace mw::models
