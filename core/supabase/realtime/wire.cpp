#include "core/supabase/realtime/wire.hpp"

#include <atomic>

namespace mw::supabase::realtime {
namespace {

RealtimeEvent event_of(RealtimeEvent::Kind kind, std::string text = {}, std::uint64_t number = 0) {
  return RealtimeEvent{.kind = kind, .text = std::move(text), .number = number, .payload = nullptr};
}

}  // namespace

SubscriptionHandle SubscriptionHandle::make() {
  static std::atomic<std::uint64_t> next{1};
  return SubscriptionHandle{next++};
}

RealtimeEvent connected_event() { return event_of(RealtimeEvent::Kind::Connected); }
RealtimeEvent reconnected_event(std::uint32_t attempt) {
  return event_of(RealtimeEvent::Kind::Reconnected, {}, attempt);
}
RealtimeEvent disconnected_event(std::string reason) {
  return event_of(RealtimeEvent::Kind::Disconnected, std::move(reason));
}
RealtimeEvent reconnecting_event(std::uint32_t attempt) {
  return event_of(RealtimeEvent::Kind::Reconnecting, {}, attempt);
}
RealtimeEvent error_event(std::string message) { return event_of(RealtimeEvent::Kind::Error, std::move(message)); }
RealtimeEvent subscription_confirmed_event(std::string topic) {
  return event_of(RealtimeEvent::Kind::SubscriptionConfirmed, std::move(topic));
}
RealtimeEvent unknown_event(std::string event_type, nlohmann::json payload) {
  auto event = event_of(RealtimeEvent::Kind::Unknown, std::move(event_type));
  event.payload = std::move(payload);
  return event;
}
RealtimeEvent full_sync_event(std::uint64_t dropped) {
  return event_of(RealtimeEvent::Kind::FullSyncRequired,
                  std::to_string(dropped) + " event(s) dropped due to channel backpressure during disconnection",
                  dropped);
}

std::optional<RealtimeEvent> change_event(const PostgresChangePayload& change) {
  auto event = event_of(RealtimeEvent::Kind::Change, change.table);
  event.payload = change_to_json(change);
  return event;
}

std::string join_frame(const std::string& topic, const std::vector<PostgresChangeConfig>& configs,
                       const std::string& ref, const std::optional<SecretString>& access_token) {
  nlohmann::json changes = nlohmann::json::array();
  for (const auto& config : configs) {
    nlohmann::json entry = {{"event", config.event}, {"schema", config.schema}, {"table", config.table}};
    if (config.filter) entry["filter"] = *config.filter;
    changes.push_back(std::move(entry));
  }
  nlohmann::json payload = {{"config", {{"postgres_changes", std::move(changes)}}}};
  if (access_token) payload["access_token"] = std::string(access_token->expose());
  return write_frame({.topic = topic,
                      .event = "phx_join",
                      .payload = json::OwnedRawValue::of(payload),
                      .ref = ref,
                      .join_ref = ref});
}

std::string heartbeat_frame(const std::string& ref) {
  return write_frame({.topic = "phoenix",
                      .event = "heartbeat",
                      .payload = json::OwnedRawValue::of(nlohmann::json::object()),
                      .ref = ref,
                      .join_ref = std::nullopt});
}

std::string access_token_frame(const std::string& topic, const SecretString& token, const std::string& ref) {
  return write_frame({.topic = topic,
                      .event = "access_token",
                      .payload = json::OwnedRawValue::of({{"access_token", std::string(token.expose())}}),
                      .ref = ref,
                      .join_ref = std::nullopt});
}

}  // namespace mw::supabase::realtime
