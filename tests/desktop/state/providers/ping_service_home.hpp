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
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class PingServiceHome : public SyncHome {
 protected:
  PingServiceHome() {
    // The ping service's own session of the same user; the cloud judges
    // expiries on the machine's time, so the service reads that too.
    const auto issued = emulator_.auth().sign_in(email, password);
    EXPECT_TRUE(issued);
    if (issued) {
      user_id_ = issued->user_id;
      const auto now =
          std::chrono::duration_cast<std::chrono::seconds>(platform::machine_clock().wall_now().time_since_epoch());
      const AuthTokens tokens{.access_token = SecretString(issued->access_token),
                              .refresh_token = SecretString(issued->refresh_token),
                              .user_id = issued->user_id,
                              .email = issued->email,
                              .expires_at = static_cast<std::uint64_t>(now.count() + issued->expires_in)};
      EXPECT_TRUE(DaemonTokenStorage(nullptr, manager_dir_.path()).store_tokens(tokens));
    }
    manager_ = std::make_unique<services::SupabaseClientManager>(
        std::make_unique<DaemonTokenStorage>(nullptr, manager_dir_.path()),
        services::ManagerSeams{.clock = &platform::machine_clock(), .sleeper = &manager_sleeper_, .worker = &worker_});
    auto configured = QCoro::waitFor(manager_->configure(
        services::CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())}));
    EXPECT_TRUE(configured) << (configured ? "" : configured.error().full_description);
    channels_ =
        std::make_unique<services::RealtimeService>(*manager_, services::RealtimeServiceSeams{.clock = &clock_});
    pings_ = std::make_unique<services::PingService>(*manager_, *channels_, &manager_sleeper_);
  }
  ~PingServiceHome() override {
    // The state goes before the service it was given.
    if (state_) (void)wait(state_->core().disconnect_supabase());
    state_.reset();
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
    ASSERT_TRUE(state_->current_device_id) << "this device is registered";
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
