#pragma once

// The application state signed in to the hosted backend's emulator with a
// real ping service of the same user beside it, as the shell gives it one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "desktop/services/realtime/realtime_service.hpp"
#include "tests/desktop/state/sync/cloud_manager.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class PingServiceHome : public SyncHome {
 protected:
  PingServiceHome() {
    // The ping service's own session of the same user; the cloud judges
    // expiries on the machine's time, so the service reads that too.
    manager_ = signed_in_manager(
        emulator_, email, password, manager_dir_.path(),
        services::ManagerSeams{.clock = &platform::machine_clock(), .sleeper = &manager_sleeper_, .worker = &worker_},
        &user_id_);
    channels_ =
        std::make_unique<services::RealtimeService>(*manager_, services::RealtimeServiceSeams{.clock = &clock_});
    pings_ = std::make_unique<services::PingService>(*manager_, *channels_, &manager_sleeper_);
  }
  ~PingServiceHome() override {
    // The state goes before the service it was given.
    end_state();
    pings_.reset();
    channels_.reset();
    manager_.reset();
  }

  // Signed in, started up, with the ping service.
  void start_with_pings() {
    auto options = sync_options();
    options.cloud.pings = pings_.get();
    state_ = std::make_unique<state::AppState>(std::move(options));
    connect_state();
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    ASSERT_TRUE(state_->settings_cache().device_id()) << "this device is registered";
  }

  // An agent's question to the user, with any further columns; its id.
  std::string seed_ping(const std::string& message, nlohmann::json columns = nlohmann::json::object()) {
    columns["user_id"] = user_id_;
    columns["message"] = message;
    emulator_.seed("agent_notifications", nlohmann::json::array({columns}));
    return emulator_.rows("agent_notifications").back()["id"].get<std::string>();
  }
  nlohmann::json row_of(const std::string& table, const std::string& id) {
    for (const auto& row : emulator_.rows(table)) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  std::string user_id_;
  TempDir manager_dir_;
  ManualSleeper manager_sleeper_{clock_};
  services::NetworkWorker worker_;
  std::unique_ptr<services::SupabaseClientManager> manager_;
  std::unique_ptr<services::RealtimeService> channels_;
  std::unique_ptr<services::PingService> pings_;
};

}  // namespace mw::test
