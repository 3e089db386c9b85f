#pragma once

// The application state with the real realtime service: SyncHome's home,
// core and device B, and a client manager signed in as the same user on the
// emulator, whose change feeds the state subscribes. A REST write of
// device B (through its core) becomes a change on A's feeds.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "tests/desktop/state/sync/cloud_manager.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class LiveHome : public SyncHome {
 protected:
  LiveHome() {
    manager_ =
        signed_in_manager(emulator_, email, password, manager_dir_.path(),
                          services::ManagerSeams{.clock = &clock_, .sleeper = &manager_sleeper_, .worker = &worker_});
    // Each wait between attempts its whole length, for the clock the test moves.
    service_ = std::make_unique<services::RealtimeService>(
        *manager_, services::RealtimeServiceSeams{.clock = &clock_, .connection = {.draw = [] { return 1.0; }}});
    live_feeds_ = std::make_unique<state::ServiceRealtimeFeeds>(*service_);
    realtime_ = live_feeds_.get();
    device_service_ = std::make_unique<services::DeviceService>(*manager_, unused_core_);
    devices_ = device_service_.get();
  }
  ~LiveHome() override {
    // The state goes before the feeds it was given, the feeds before the
    // service, the service before the manager.
    end_state();
    live_feeds_.reset();
    device_service_.reset();
    service_.reset();
    manager_.reset();
  }

  TempDir manager_dir_;
  ManualSleeper manager_sleeper_{clock_};
  services::NetworkWorker worker_;
  std::unique_ptr<services::SupabaseClientManager> manager_;
  std::unique_ptr<services::RealtimeService> service_;
  std::unique_ptr<state::ServiceRealtimeFeeds> live_feeds_;
  // The device service registers nothing here: its core goes unused.
  bridge::MarblewickCore unused_core_;
  std::unique_ptr<services::DeviceService> device_service_;
};

}  // namespace mw::test
