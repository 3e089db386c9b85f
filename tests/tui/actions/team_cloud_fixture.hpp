#pragma once

// An App whose notebook is a hosted-backend client on the emulator, for the
// team, sharing and bug report tests of tui_tests: the client is reached
// through a forwarding back end that records the calls in order and hides
// the realtime feed (whose threads this executable does not want), so the
// App opens it as it would any notebook.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tests/tui/support/actions.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/tui/actions/prompt_typing.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class CloudNotebook : public test::ForwardingBackend {
 public:
  explicit CloudNotebook(std::unique_ptr<supabase::SupabaseClient> client)
      : ForwardingBackend(*client), client_(std::move(client)) {}

  bool supports_realtime() const override { return false; }
  const CoreBackend& as_any() const override { return *this; }
  CoreBackend& as_any_mut() override { return *this; }

 private:
  std::unique_ptr<supabase::SupabaseClient> client_;
};

class TeamCloudFixture : public AppFixture {
 public:
  static constexpr const char* kPassword = "passphrase123";
  static constexpr const char* kOwner = "a@example.com";
  static constexpr const char* kInvitee = "b@example.com";

  TeamCloudFixture() {
    env["SUPABASE_URL"] = cloud.base_url();
    env["SUPABASE_ANON_KEY"] = cloud.anon_key();
  }
  // The App's notebook and its pooled connections go before the emulator
  // that serves them.
  ~TeamCloudFixture() override { app.reset(); }

  // A client of its own signed in as `email`, beside the App's.
  std::unique_ptr<supabase::SupabaseClient> client(std::string_view email) {
    auto connected = supabase::SupabaseClient::connect(
        cloud.base_url(), cloud.anon_key(), std::string(email), SecretString(kPassword),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>()});
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }

  // The App on a notebook signed in as `email`, the user shown as signed in.
  App& open_as(std::string_view email) {
    auto s = services();
    s.openers.memory = [this, email = std::string(email)]() -> state::OpenedBackend {
      auto signed_in = client(email);
      if (!signed_in) return std::unexpected(Error::not_found("no session"));
      auto opened = std::make_unique<CloudNotebook>(std::move(signed_in));
      notebook = opened.get();
      return opened;
    };
    App& a = make({}, std::move(s));
    open_memory_notebook();
    a.context.auth_state.user = SignedInUser{ids.at(std::string(email)), std::string(email)};
    a.context.alert_message.reset();
    return a;
  }

  // Runs `action` as a key would raise it.
  void run(TuiAction action) { (void)app->handle_tui_action(action, KeyInput{}); }
  void run(TuiActionKind kind, std::vector<std::string> texts = {}) {
    run(testing::action_of(kind, std::move(texts)));
  }
  std::optional<std::string> alert() const { return app->context.alert_message; }

  // A confirmed account; answers its id.
  std::string add_account(const std::string& email) {
    auto id = cloud.auth().add_user(email, kPassword);
    ids[email] = id;
    return id;
  }

  test::cloud::CloudEmulator cloud;
  std::map<std::string, std::string> ids;
  std::string owner_id = add_account(kOwner);
  std::string invitee_id = add_account(kInvitee);
  CloudNotebook* notebook = nullptr;
};

}  // namespace mw::tui::testing
