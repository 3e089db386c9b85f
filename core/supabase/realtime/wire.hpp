#pragma once

// What the connection needs of the channel protocol: the frames it sends,
// the frames it reads, the change feed's decoding and the events it makes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/security/secret_string.hpp"
#include "core/supabase/realtime/frames.hpp"

namespace mw::supabase::realtime {

struct PostgresChangeConfig {
  std::string event;
  std::string schema;
  std::string table;
  std::optional<std::string> filter;
  bool operator==(const PostgresChangeConfig&) const = default;
};

struct SubscriptionHandle {
  std::uint64_t id = 0;
  // Ids from one process-wide counter that starts at 1.
  [[nodiscard]] static SubscriptionHandle make();
};

struct ChannelState {
  std::string topic;
  std::vector<PostgresChangeConfig> configs;
  std::string join_ref;
  std::chrono::steady_clock::time_point join_sent_at;
  std::uint64_t handle_id = 0;
  bool joined = false;
};

struct RealtimeEvent {
  enum class Kind {
    Connected,
    Reconnected,
    Disconnected,
    Reconnecting,
    Error,
    SubscriptionConfirmed,
    Unknown,
    FullSyncRequired,
    Change,
  };
  Kind kind = Kind::Unknown;
  std::string text;  // Error: message; Disconnected, FullSyncRequired: reason; SubscriptionConfirmed: topic;
                     // Unknown: event type; Change: table
  std::uint64_t number = 0;  // Reconnecting, Reconnected: attempt; FullSyncRequired: dropped count
  nlohmann::json payload;    // Unknown: the frame's payload; Change: the change record
};

[[nodiscard]] RealtimeEvent connected_event();
[[nodiscard]] RealtimeEvent reconnected_event(std::uint32_t attempt);
[[nodiscard]] RealtimeEvent disconnected_event(std::string reason);
[[nodiscard]] RealtimeEvent reconnecting_event(std::uint32_t attempt);
[[nodiscard]] RealtimeEvent error_event(std::string message);
[[nodiscard]] RealtimeEvent subscription_confirmed_event(std::string topic);
[[nodiscard]] RealtimeEvent unknown_event(std::string event_type, nlohmann::json payload);
[[nodiscard]] RealtimeEvent full_sync_event(std::uint64_t dropped);

// The event a "postgres_changes" frame's change stands for, if any.
[[nodiscard]] std::optional<RealtimeEvent> change_event(const PostgresChangePayload& change);

// The frames the client sends, written as one text message each.
[[nodiscard]] std::string join_frame(const std::string& topic, const std::vector<PostgresChangeConfig>& configs,
                                     const std::string& ref, const std::optional<SecretString>& access_token);
[[nodiscard]] std::string heartbeat_frame(const std::string& ref);
[[nodiscard]] std::string access_token_frame(const std::string& topic, const SecretString& token,
                                             const std::string& ref);

}  // namespace mw::supabase::realtime
