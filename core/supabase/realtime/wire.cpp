/*
 * Builds the text of each frame the client sends. Every function assembles a JSON payload and
 * passes it with its topic, event and refs to `write_frame`; nothing is sent or remembered here,
 * so the caller supplies the refs and keeps the join's ref for a later leave.
 */
#include "core/supabase/realtime/wire.hpp"

#include "core/supabase/realtime/frames.hpp"

namespace mw::supabase::realtime {

std::string join_frame(const std::string& topic, const std::vector<PostgresChangeConfig>& configs,
                       const std::string& ref, const std::optional<SecretString>& access_token) {
  nlohmann::json payload = nlohmann::json::object();
  payload["config"] = nlohmann::json{{"postgres_changes", change_list_json(configs)}};
  // The token goes into the frame in plain text, so the returned string is as secret as the token.
  // Without one, the key is left out and not written as null.
  if (access_token) payload["access_token"] = std::string(access_token->expose());
  return write_frame(
      {.topic = topic, .event = "phx_join", .payload = json::OwnedRawValue::of(payload), .ref = ref, .join_ref = ref});
}

std::string leave_frame(const std::string& topic, const std::string& ref, const std::string& join_ref) {
  // The payload is an explicit empty object, since a default JSON value would be written as null.
  return write_frame({.topic = topic,
                      .event = "phx_leave",
                      .payload = json::OwnedRawValue::of(nlohmann::json::object()),
                      .ref = ref,
                      .join_ref = join_ref});
}

std::string heartbeat_frame(const std::string& ref) {
  // Goes to the fixed topic "phoenix" and not to a channel, hence no join ref.
  return write_frame({.topic = "phoenix",
                      .event = "heartbeat",
                      .payload = json::OwnedRawValue::of(nlohmann::json::object()),
                      .ref = ref,
                      .join_ref = std::nullopt});
}

std::string access_token_frame(const std::string& topic, const SecretString& token, const std::string& ref) {
  nlohmann::json payload = nlohmann::json::object();
  payload["access_token"] = std::string(token.expose());
  return write_frame({.topic = topic,
                      .event = "access_token",
                      .payload = json::OwnedRawValue::of(payload),
                      .ref = ref,
                      .join_ref = std::nullopt});
}

}  // namespace mw::supabase::realtime
