// The account on the cloud notebook: signing in and restoring hand the
// session to the open cloud client, signing out revokes both sessions and
// empties the client's, and the devices dialog lists the user's devices.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/daemon/keychain_token_storage.hpp"
#include "tests/tui_cloud/cloud_app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using K = TuiActionKind;

// Adds to the cloud fixture what account tests need: an App whose account calls reach the
// emulator, a count of sign-out requests, and a sign-in through the prompts.
class AccountCloudTest : public CloudAppFixture {
 protected:
  App& open() {
    App& a = open_cloud_app();
    // Account calls go through the App's own HTTP client and not the notebook's, so it needs a
    // real one to reach the emulator.
    a.services.http = std::make_shared<net::CurlHttpClient>();
    EXPECT_TRUE(store->update("tos_accepted", "true"));
    return a;
  }
  std::size_t logouts() {
    // The journal covers requests from all clients since the emulator started, so a test that
    // signs a client out first takes the count before the step it checks.
    const auto all = emulator.journal().requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(all, [](const auto& r) { return r.path == "/auth/v1/logout"; }));
  }
  // The email prompt is followed by the password prompt, and each round expects one to be open. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void sign_in_through_the_dialog(App& a) {
    (void)a.handle_action(Action(K::ShowAuthDialog));
    for (const char* text : {kEmail, kPassword}) {
      ASSERT_TRUE(a.context.prompt);
      (void)a.context.prompt->text_area().insert_str(text);
      // The action is taken out before it is handled, because handling it replaces the prompt it
      // came from.
      const Action enter = a.context.prompt->action();
      (void)a.handle_action(enter);
    }
    ASSERT_TRUE(a.context.auth_state.user);
  }
};

TEST_F(AccountCloudTest, SignInHandsTheSessionToTheOpenCloudClient) {
  App& a = open();
  // The fixture opens device A already signed in; emptying it first means that a user id seen
  // later can only come from the dialog.
  device_a->logout();
  ASSERT_FALSE(device_a->user_id());
  sign_in_through_the_dialog(a);
  EXPECT_EQ(device_a->user_id(), user_id);
  // A real request shows that the session handed over works, beyond the user id being set.
  auto devices = a.store.backend()->fetch_devices({});
  EXPECT_TRUE(devices) << devices.error().display();
}

TEST_F(AccountCloudTest, RestoreHandsTheStoredSessionToTheOpenCloudClient) {
  App& a = open();
  device_a->logout();
  const auto session = emulator.auth().sign_in(kEmail, kPassword);
  ASSERT_TRUE(session);
  // Written straight to the token storage, so the restore has nothing but the stored tokens to
  // start from.
  ASSERT_TRUE(daemon::store_auth_tokens(*secrets, SecretString(session->access_token),
                                          SecretString(session->refresh_token), session->user_id, kEmail,
                                          4'000'000'000ULL, std::nullopt));
  (void)a.handle_action(Action(K::AuthRestoreSession));
  ASSERT_TRUE(a.context.auth_state.user);
  EXPECT_EQ(device_a->user_id(), user_id);
}

TEST_F(AccountCloudTest, SignOutRevokesTheStoredAndTheClientsSessionAndEmptiesTheClient) {
  App& a = open();
  sign_in_through_the_dialog(a);
  // Copied before signing out, as the check below needs the old token. The dereference relies on
  // the sign-in having stored one.
  const std::string stored = *static_cast<test::MemoryKeychain&>(*secrets->keychain())
                                  .value(keychain_service, access_token_account);
  (void)a.handle_action(Action(K::AuthLogout));
  EXPECT_GE(logouts(), 1u);
  // The emulator no longer knows a caller for the old token, so it was revoked there and not just
  // forgotten locally.
  EXPECT_FALSE(emulator.auth().caller_for(stored));
  EXPECT_FALSE(device_a->user_id());
  EXPECT_FALSE(a.context.auth_state.user);
}

TEST_F(AccountCloudTest, SignOutWithAClientWithoutSessionSendsOnlyTheStoredOne) {
  App& a = open();
  device_a->logout();
  // Taken after the client's own logout, which may itself have sent a request. This test stores no
  // session and the client has none left, so the count must not move.
  const auto before = logouts();
  (void)a.handle_action(Action(K::AuthLogout));
  EXPECT_EQ(logouts(), before);
  EXPECT_FALSE(device_a->user_id());
}

TEST_F(AccountCloudTest, TheDevicesDialogMarksThisDeviceAndRemovesAnother) {
  App& a = open();
  auto mine = device_a->register_device({.name = "laptop", .platform = "linux"});
  auto other = device_b->register_device({.name = "desktop", .platform = "linux"});
  ASSERT_TRUE(mine && other) << (mine ? other.error().display() : mine.error().display());
  // Replaces the fixed id the fixture gave the client with the one from registration, which is
  // what the dialog can match against its list.
  device_a->set_current_device_id(mine->id);
  (void)a.handle_action(Action(K::OpenDevicesDialog));
  ASSERT_TRUE(a.context.devices_dialog);
  EXPECT_EQ(a.context.devices_dialog->this_device_id, mine->id);
  EXPECT_EQ(a.context.devices_dialog->devices.size(), 2u);
  (void)a.handle_action(Action(tui::make<K::RemoveDevice>(other->id)));
  ASSERT_TRUE(a.context.devices_dialog);
  // The size is asserted, not just expected, because the next line reads element 0.
  ASSERT_EQ(a.context.devices_dialog->devices.size(), 1u);
  EXPECT_EQ(a.context.devices_dialog->devices[0].name, "laptop");
  EXPECT_FALSE(a.context.alert_message);
}

}  // namespace
}  // namespace mw::tui::testing
