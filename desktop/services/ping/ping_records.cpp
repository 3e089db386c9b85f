/*
 * Turns stored rows into the application's models and decides which advance answers still count. A
 * reply body passes from notifications_of through notification_of to to_agent_notification; a
 * row's failure travels back up as an internal error, and notifications_of logs it and goes on
 * with the next row. Advance answers arrive as records already read, pass through
 * to_queued_response, and are then filtered and sorted by usable_in_order. Nothing is kept between
 * calls.
 */
#include "desktop/services/ping/ping_records.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/data/json/json.hpp"
#include "desktop/services/date_formatting.hpp"

namespace mw::services::ping {
namespace {

// An unknown word gives none instead of a default, so the caller has to refuse the row.
std::optional<models::AgentNotificationStatus> status_of(std::string_view text) {
  using Status = models::AgentNotificationStatus;
  if (text == "pending") return Status::pending;
  if (text == "responded") return Status::responded;
  if (text == "expired") return Status::expired;
  if (text == "dismissed") return Status::dismissed;
  return std::nullopt;
}

// The texts passed in here are fixed wording, at most with the path of the field that failed, so
// logging the payload writes out no answer.
models::MarblewickError unreadable(std::string why) {
  return {.kind = models::MarblewickErrorKind::internal, .payload = std::move(why)};
}

}  // namespace

models::Date date_with_fallback(std::string_view text, std::string_view field, const platform::Clock& clock) {
  if (auto time = date_formatting::model_date(text)) return *time;
  spdlog::error("Failed to parse {} date: {}, using safe fallback", field, text);
  // The field name is more than log text: "expires_at" contains the word and gives the distant
  // past, while "created_at" and "queue.created_at" do not and give the clock's now.
  if (field.find("expires") != std::string_view::npos) return models::distant_past();
  return date_formatting::model_now(clock);
}

RowRead to_agent_notification(AgentNotificationRecord record, const platform::Clock& clock) {
  const auto status = status_of(record.status);
  if (!status) return std::unexpected(unreadable("unknown notification status"));
  models::AgentNotification out;
  out.id = std::move(record.id);
  out.user_id = std::move(record.user_id);
  out.message = std::move(record.message);
  out.options = std::move(record.options);
  out.response = std::move(record.response);
  out.responded_device_id = std::move(record.responded_device_id);
  out.status = *status;
  out.created_at = date_with_fallback(record.created_at, "created_at", clock);
  // Unlike an unknown status, an unreadable date does not fail the row: the ping can still be
  // fetched by id, but answering it is refused as expired.
  out.expires_at = date_with_fallback(record.expires_at, "expires_at", clock);
  out.input_type = std::move(record.input_type);
  out.title = std::move(record.title);
  out.options_data = std::move(record.options_data);
  out.descriptions = std::move(record.descriptions);
  out.default_selection = std::move(record.default_selection);
  out.default_value = std::move(record.default_value);
  out.mode = std::move(record.mode);
  if (record.questions) {
    std::vector<models::NotificationQuestion> questions;
    questions.reserve(record.questions->size());
    for (auto& question : *record.questions) {
      questions.push_back(models::NotificationQuestion{.id = std::move(question.id),
                                                       .label = std::move(question.label),
                                                       .type = std::move(question.type),
                                                       .options = std::move(question.options),
                                                       .multi_select = question.multi_select});
    }
    out.questions = std::move(questions);
  }
  return out;
}

models::QueuedResponse to_queued_response(QueuedResponseRecord record, const platform::Clock& clock) {
  models::QueuedResponse out;
  out.id = std::move(record.id);
  out.user_id = std::move(record.user_id);
  out.message = std::move(record.message);
  // An unreadable creation time becomes now, which sorts the answer behind those with earlier
  // times.
  out.created_at = date_with_fallback(record.created_at, "queue.created_at", clock);
  if (record.expires_at) out.expires_at = date_formatting::model_date(*record.expires_at);
  if (record.used_at) out.used_at = date_formatting::model_date(*record.used_at);
  out.used_for_notification_id = std::move(record.used_for_notification_id);
  return out;
}

bool is_usable(const models::QueuedResponse& response, models::Date now) {
  if (response.used_at) return false;
  // With an expiry of 12:00:00 the response is already unusable when now is 12:00:00.
  return !response.expires_at || *response.expires_at > now;
}

std::vector<models::QueuedResponse> usable_in_order(std::vector<models::QueuedResponse> responses, models::Date now) {
  std::erase_if(responses, [now](const models::QueuedResponse& response) { return !is_usable(response, now); });
  // Sorts by the converted times, whatever order the reply had: a at 9:00, b at 8:00 and c at 8:00
  // come out as b, c, a.
  std::ranges::stable_sort(responses, {}, &models::QueuedResponse::created_at);
  return responses;
}

RowRead notification_of(const nlohmann::json& row, const platform::Clock& clock) {
  auto record = json::read<AgentNotificationRecord>(row.dump());
  if (!record) {
    const std::string at = record.error().path_text();
    return std::unexpected(unreadable("it does not read" + (at.empty() ? std::string() : " at " + at)));
  }
  return to_agent_notification(std::move(*record), clock);
}

std::expected<std::vector<models::AgentNotification>, models::MarblewickError> notifications_of(
    std::string_view body, const platform::Clock& clock) {
  // With exceptions turned off, malformed text yields a discarded value, which is no array either,
  // so the next check covers both cases. An empty array passes and gives an empty list.
  const auto rows = nlohmann::json::parse(body, nullptr, false);
  if (!rows.is_array()) return std::unexpected(unreadable("the reply is no list of rows"));
  std::vector<models::AgentNotification> out;
  out.reserve(rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    auto notification = notification_of(rows[index], clock);
    if (!notification) {
      spdlog::error("Dropped agent notification row {}: {}", index, notification.error().payload);
      // Of three rows with an unreadable second one, index 1 is logged and two notifications are
      // returned.
      continue;
    }
    out.push_back(std::move(*notification));
  }
  return out;
}

}  // namespace mw::services::ping
