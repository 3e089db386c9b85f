#pragma once

// A realtime client of one signed-in user on the emulator, at scaled
// timings, with helpers that wait until a deadline for what the client or
// the emulator should come to.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "core/supabase/realtime/connection.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace mw::supabase::realtime::test_support {

inline constexpr auto deadline = std::chrono::seconds(30);

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::nanoseconds limit = deadline) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The next event, waiting for one until the deadline.
inline std::optional<RealtimeEvent> next_event(RealtimeClient& client) {
  std::optional<RealtimeEvent> event;
  (void)eventually([&] { return (event = client.poll_event()).has_value(); });
  return event;
}

// "Kind", "Kind text" or "Kind n" for notices, "Change" for a table
// change: what a test compares.
inline std::string describe(const RealtimeEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, events::Connected>) {
          return "Connected";
        } else if constexpr (std::is_same_v<T, events::Reconnected>) {
          return "Reconnected " + std::to_string(e.attempt);
        } else if constexpr (std::is_same_v<T, events::Reconnecting>) {
          return "Reconnecting " + std::to_string(e.attempt);
        } else if constexpr (std::is_same_v<T, events::Disconnected>) {
          return "Disconnected " + e.reason;
        } else if constexpr (std::is_same_v<T, events::Error>) {
          return "Error " + e.message;
        } else if constexpr (std::is_same_v<T, events::SubscriptionConfirmed>) {
          return "SubscriptionConfirmed " + e.topic;
        } else if constexpr (std::is_same_v<T, events::Unknown>) {
          return "Unknown " + e.event_type.value_or("");
        } else if constexpr (std::is_same_v<T, events::FullSyncRequired>) {
          return "FullSyncRequired " + e.reason;
        } else {
          return "Change";
        }
      },
      event.variant());
}

// Events until one described as `last` (included), or the deadline.
inline std::vector<std::string> events_until(RealtimeClient& client, const std::string& last) {
  std::vector<std::string> out;
  while (auto event = next_event(client)) {
    out.push_back(describe(*event));
    if (out.back() == last) break;
  }
  return out;
}

// The JSON frames the client sent, in order.
inline std::vector<nlohmann::json> client_frames(test::cloud::CloudEmulator& emulator) {
  std::vector<nlohmann::json> out;
  for (const auto& frame : emulator.journal().frames()) {
    if (frame.from_client && !frame.binary) out.push_back(nlohmann::json::parse(frame.payload));
  }
  return out;
}

inline std::vector<nlohmann::json> client_frames(test::cloud::CloudEmulator& emulator, std::string_view event) {
  std::vector<nlohmann::json> out;
  for (auto& frame : client_frames(emulator)) {
    if (frame["event"] == event) out.push_back(std::move(frame));
  }
  return out;
}

inline std::vector<PostgresChangeConfig> tables(std::initializer_list<const char*> names) {
  std::vector<PostgresChangeConfig> out;
  for (const char* name : names) out.push_back({.event = "*", .schema = "public", .table = name});
  return out;
}

// Collects the back-offs a client sleeps.
// The back-offs a client reports. The connection's work may outlive the
// client on the shared I/O thread, so the probe shares what it records
// instead of pointing into the fixture.
struct Backoffs {
  struct Seen {
    std::mutex mutex;
    std::vector<std::chrono::nanoseconds> delays;
  };
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  std::function<void(std::chrono::nanoseconds)> probe() {
    return [seen = seen](std::chrono::nanoseconds delay) {
      std::lock_guard lock(seen->mutex);
      seen->delays.push_back(delay);
    };
  }
  std::vector<std::int64_t> in_units(std::chrono::nanoseconds unit) {
    std::lock_guard lock(seen->mutex);
    std::vector<std::int64_t> out;
    for (auto delay : seen->delays) out.push_back(delay / unit);
    return out;
  }
};

class RealtimeTest : public ::testing::Test {
 protected:
  test::cloud::CloudEmulator emulator;
  std::string user_id;
  std::string token;
  Backoffs backoffs;

  RealtimeTest() {
    user_id = emulator.auth().add_user("a@example.com", "passphrase123");
    token = emulator.auth().sign_in("a@example.com", "passphrase123")->access_token;
  }

  std::unique_ptr<RealtimeClient> client(RealtimeTimings timings = RealtimeTimings::scaled(100),
                                         std::shared_ptr<Transport> transport = nullptr,
                                         std::function<double()> draw = nullptr) {
    return std::make_unique<RealtimeClient>(
        RealtimeConfig::make(emulator.base_url(), emulator.anon_key()).with_access_token(token),
        RealtimeSeams{.transport = std::move(transport),
                      .timings = timings,
                      .on_backoff = backoffs.probe(),
                      .draw = std::move(draw)});
  }
};

}  // namespace mw::supabase::realtime::test_support
