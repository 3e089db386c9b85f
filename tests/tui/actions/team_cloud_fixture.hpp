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

#include "tests/support/cloud/emulator.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/tui/actions/prompt_typing.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/support/actions.hpp"

namespace mw::tui::testing {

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

  // A client of its own signed in as `email`, beside the App's. Its type
  // stays behind the interface so that only team_cloud_fixture.cpp parses
  // the hosted-backend client.
  std::unique_ptr<CoreBackend> client(std::string_view email);

  // The App on a notebook signed in as `email`, the user shown as signed in.
  App& open_as(std::string_view email);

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
  // Whether the App's notebook shows itself as the hosted-backend client it
  // is (for what asks the cloud beyond the operations); set once it is open.
  bool client_revealed = false;
  // The App's notebook, whose calls the tests read.
  test::ForwardingBackend* notebook = nullptr;
};

}  // namespace mw::tui::testing
