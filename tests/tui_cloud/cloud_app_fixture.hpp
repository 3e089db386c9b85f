#pragma once

// An App on the cloud notebook of the hosted-backend emulator: a signed-up
// user, the App's client as device A (opened through the entry state, as
// the cloud notebook is opened), and a second client of the same user as
// device B, with a home of its own, for the other side of every change.
//
//   class MyTest : public CloudAppFixture {};
//   TEST_F(MyTest, ...) {
//     App& a = open_cloud_app();
//     auto note = device_b->add_note({.directory_id = device_b->root_id(), .name = "Plan"});
//     ...
//   }

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class CloudAppFixture : public AppFixture {
 protected:
  static constexpr const char* kEmail = "a@example.com";
  static constexpr const char* kPassword = "passphrase123";
  static constexpr const char* kDeviceA = "device-a";
  static constexpr const char* kDeviceB = "device-b";

  CloudAppFixture() {
    user_id = emulator.auth().add_user(kEmail, kPassword);
    std::filesystem::create_directories(device_b_home.path() / "home");
    device_b = connect_device(kDeviceB);
  }
  // The App (and its realtime threads) and device B go before the emulator
  // they talk to, which would otherwise wait for their connections to time
  // out.
  ~CloudAppFixture() override {
    app.reset();
    device_b.reset();
  }

  // A client of the fixture's user, signed in with the password, its
  // current device set to `device_id`; null (with a failure) when the
  // emulator refuses it. Its realtime clock runs twenty times fast: a
  // join still has half a second to be answered and a link three seconds
  // of silence before it counts as dead, which a busy machine can keep to
  // (at a hundred times, a join unanswered for 110 ms was given up for
  // good and the feed went quiet).
  std::unique_ptr<supabase::SupabaseClient> connect_device(std::string device_id) {
    auto client = supabase::SupabaseClient::connect(
        emulator.base_url(), emulator.anon_key(), kEmail, SecretString(kPassword),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                              .realtime = {.timings = supabase::realtime::RealtimeTimings::scaled(20)}});
    EXPECT_TRUE(client) << client.error().display();
    if (!client) return nullptr;
    (*client)->set_current_device_id(std::move(device_id));
    return std::move(*client);
  }

  // Services whose cloud opener hands out device A's client (once).
  AppServices cloud_services() {
    auto s = services();
    unopened_device_a_ = connect_device(kDeviceA);
    device_a = unopened_device_a_.get();
    s.openers.supabase = [this](EntryEvent::OpenSupabase) -> store::OpenedBackend {
      if (!unopened_device_a_) return std::unexpected(Error::backend_error("the cloud notebook was opened twice"));
      return std::move(unopened_device_a_);
    };
    return s;
  }

  // The App with `settings`, on the cloud notebook, its first background
  // actions taken out of the queue. The App also knows the emulator as its
  // hosted backend, for the account calls that go around the notebook.
  App& open_cloud_app(AppSettings settings = {}) { return open_cloud_app(std::move(settings), cloud_services()); }
  App& open_cloud_app(AppSettings settings, AppServices s) {
    App& a = make(std::move(settings), std::move(s));
    a.backend_url = emulator.base_url();
    a.backend_key = emulator.anon_key();
    a.handle_dispatch_action(
        mw::Event(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), kEmail, {}}));
    EXPECT_NE(a.store.backend(), nullptr) << status().value_or("");
    (void)take_queued();
    return a;
  }

  test::cloud::CloudEmulator emulator;
  std::string user_id;
  // Device B's own home, for what it writes to disk.
  test::TempDir device_b_home;
  platform::UserPaths device_b_paths() const {
    return test::user_paths(device_b_home.path() / "home", device_b_home.path() / "config");
  }
  std::unique_ptr<supabase::SupabaseClient> device_b;
  // Device A's client, owned by the App's store once the notebook opened.
  supabase::SupabaseClient* device_a = nullptr;

 private:
  std::unique_ptr<supabase::SupabaseClient> unopened_device_a_;
};

}  // namespace mw::tui::testing
