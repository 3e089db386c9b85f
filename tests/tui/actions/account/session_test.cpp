// Session restore, sign-out (the server session revoked whatever the
// notebook, every store emptied, the ping credentials checked), the
// account rows and menu, the website links and the devices dialog.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/supabase/client.hpp"
#include "tests/tui/actions/account/account_fixture.hpp"
#include "tui/actions/account/account.hpp"

namespace mw::tui::testing {
namespace {

using K = TuiActionKind;

class SessionTest : public AccountFixture {
 protected:
  // Signs in through the dialog, as the user would.
  void sign_in() {
    emulator.auth().add_user(kEmail, kPassword);
    open_dialog();
    submit(kEmail);
    submit(kPassword);
    ASSERT_TRUE(app->context.auth_state.user) << error();
  }
  std::size_t journal_count(std::string_view line) {
    return static_cast<std::size_t>(std::ranges::count(keychain().journal, std::string(line)));
  }
  std::size_t requests_to(std::string_view path) {
    const auto all = emulator.journal().requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(all, [&](const auto& request) { return request.path == path; }));
  }
};

TEST_F(SessionTest, RestoreWithAnEmptyStoreStaysSignedOutAndRefreshesTheFlag) {
  app->context.settings.signed_in = true;
  act(K::AuthRestoreSession);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_FALSE(app->context.settings.signed_in);
  EXPECT_NE(log_text().find("No auth tokens in keychain"), std::string::npos);
}

// Another program (`marblewick mcp logout`) emptied the store while this
// App was signed in: the next read of it signs the App out and says how to
// sign in again.
TEST_F(SessionTest, RestoreAfterASignOutElsewhereSignsOutAndSaysHowToSignInAgain) {
  sign_in();
  ASSERT_TRUE(secrets->clear_tokens());
  act(K::AuthRestoreSession);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_FALSE(app->context.settings.signed_in);
  ASSERT_TRUE(app->context.status_message);
  EXPECT_EQ(app->context.status_message->first, "Signed out: sign in again with Ctrl+A");
}

// An open cloud notebook follows the store as the daemon does: after a
// sign-out elsewhere its next request sends nothing as the account that
// left, and the App signs out and says how to sign in again.
TEST_F(SessionTest, AnOpenCloudNotebookFollowsTheStoreAndSaysWhenItIsSignedOutElsewhere) {
  sign_in();
  app->handle_dispatch_action(
      mw::Event(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), kEmail, SecretString(kPassword)}));
  auto* cloud = app->store.backend() ? app->store.backend()->as<supabase::SupabaseClient>() : nullptr;
  ASSERT_NE(cloud, nullptr) << log_text();
  act(K::AuthRestoreSession);
  (void)take_queued();
  ASSERT_TRUE(cloud->add_note({.directory_id = cloud->root_id(), .name = "before"})) << log_text();

  ASSERT_TRUE(secrets->clear_tokens());
  EXPECT_FALSE(cloud->add_note({.directory_id = cloud->root_id(), .name = "after"}));
  std::size_t after = 0;
  for (const auto& row : emulator.rows("notes")) after += row["name"] == "after" ? 1 : 0;
  EXPECT_EQ(after, 0u) << "a note went up after the user signed out";
  bool told = false;
  for (TuiAction& queued : take_queued()) {
    told = told || queued.kind == K::AuthRestoreSession;
    act(std::move(queued));
  }
  EXPECT_TRUE(told);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_EQ(status(), "Signed out: sign in again with Ctrl+A");
}

TEST_F(SessionTest, RestoreReplacesTheAccountByTheStoredOne) {
  app->context.auth_state.user = SignedInUser{.id = "old", .email = "old@example.com"};
  ASSERT_TRUE(daemon::store_auth_tokens(*secrets, SecretString("a"), SecretString("r"), "u-1", kEmail, 5,
                                          std::nullopt));
  act(K::AuthRestoreSession);
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(app->context.auth_state.user->id, "u-1");
  EXPECT_EQ(app->context.auth_state.user->email, kEmail);
  EXPECT_FALSE(app->context.auth_state.user->created_at);
  EXPECT_TRUE(app->context.settings.signed_in);
  EXPECT_NE(log_text().find("Auth session restored from keychain"), std::string::npos);
}

TEST_F(SessionTest, SignOutWithoutACloudNotebookRevokesTheStoredSessionAndClearsEverything) {
  sign_in();
  const std::string access = stored(access_token_account);
  ASSERT_TRUE(emulator.auth().caller_for(access));
  app->context.settings.items_focused = true;
  app->context.settings.section = 0;
  app->context.settings.item_list.select(3);
  act(K::ShowAccountMenu);
  act(K::AuthLogout);
  EXPECT_EQ(requests_to("/auth/v1/logout"), 1u);
  EXPECT_FALSE(emulator.auth().caller_for(access));
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_FALSE(app->context.account_menu);
  EXPECT_FALSE(app->context.settings.signed_in);
  EXPECT_EQ(app->context.settings.item_list.selected, 0u);
  for (auto account : token_accounts) EXPECT_EQ(stored(account), "<none>") << account;
  EXPECT_FALSE(app->context.alert_message);
  const std::string log = log_text();
  EXPECT_NE(log.find("Logged out successfully"), std::string::npos);
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  // Fully confirmed: the legacy entry is not cleared a second time.
  EXPECT_EQ(journal_count("remove default"), 1u);
  EXPECT_EQ(log.find(access), std::string::npos);
}

TEST_F(SessionTest, ARefusedRefreshTokenDeletionIsReportedAndTheLegacyEntryStillCleared) {
  sign_in();
  keychain().journal.clear();
  keychain().fail_removal_of = {std::string(refresh_token_account)};
  act(K::AuthLogout);
  EXPECT_FALSE(app->context.auth_state.user);
  // The primary deletion stops after the access token; the ping library's
  // deletes the rest, then finds the refresh token still there.
  ASSERT_GE(keychain().journal.size(), 2u);
  EXPECT_EQ(keychain().journal[0], "remove supabase_access_token");
  EXPECT_EQ(keychain().journal[1], "remove supabase_access_token");
  EXPECT_EQ(journal_count("remove supabase_user_id"), 1u);
  EXPECT_EQ(journal_count("remove default"), 2u);
  const std::string log = log_text();
  EXPECT_NE(log.find("Failed to clear auth tokens: "), std::string::npos);
  EXPECT_NE(log.find("Failed to clear ping credentials after logout: Token storage error: Failed to delete token: "
                     "credentials are still present after logout"),
            std::string::npos)
      << log;
  EXPECT_LT(log.find("Failed to clear ping credentials"), log.find("Logged out successfully"));
}

// Signing out dismisses every pending ping: it asks first, saying how
// many, and only its yes signs out.
TEST_F(SessionTest, SignOutAsksFirstWhilePingsArePending) {
  sign_in();
  app->context.pending_pings = {PendingPingNotification{.id = "p1"}, PendingPingNotification{.id = "p2"}};
  act(K::AskAuthLogout);
  ASSERT_TRUE(app->context.confirm);
  EXPECT_EQ(app->context.confirm->message, "Signing out dismisses 2 pending pings. Sign out? (y/n)");
  EXPECT_EQ(app->context.confirm->action, Action(K::AuthLogout));
  EXPECT_TRUE(app->context.auth_state.user) << "nothing happens before the answer";
  EXPECT_EQ(requests_to("/auth/v1/logout"), 0u);

  act(K::AuthLogout);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_TRUE(app->context.pending_pings.empty());
}

TEST_F(SessionTest, SignOutWithoutPendingPingsAsksNothing) {
  sign_in();
  act(K::AskAuthLogout);
  EXPECT_FALSE(app->context.confirm);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_EQ(requests_to("/auth/v1/logout"), 1u);
}

TEST_F(SessionTest, SignOutSignedOutSendsNothing) {
  act(K::AuthLogout);
  EXPECT_EQ(requests_to("/auth/v1/logout"), 0u);
  EXPECT_NE(log_text().find("Logged out successfully"), std::string::npos);
}

TEST_F(SessionTest, AccountRows) {
  act(tui::make<K::AccountSettingsSelect>(std::size_t{1}));
  EXPECT_FALSE(app->context.auth_dialog);
  act(tui::make<K::AccountSettingsSelect>(std::size_t{0}));
  EXPECT_TRUE(app->context.auth_dialog);
  app->context.auth_dialog.reset();
  app->context.auth_state.user = SignedInUser{.id = "u", .email = kEmail};
  act(tui::make<K::AccountSettingsSelect>(std::size_t{9}));
  act(tui::make<K::AccountSettingsSelect>(std::size_t{0}));
  EXPECT_TRUE(app->context.auth_state.user);
  EXPECT_FALSE(app->context.alert_message);
  // Manage Devices goes to the cloud with the stored session, whatever
  // notebook is open; here none is stored.
  act(tui::make<K::AccountSettingsSelect>(std::size_t{2}));
  EXPECT_EQ(app->context.alert_message, "Signed out: sign in again with Ctrl+A");
  act(tui::make<K::AccountSettingsSelect>(std::size_t{3}));
  EXPECT_FALSE(app->context.auth_state.user);
}

TEST_F(SessionTest, TheAccountMenuOpensOnlySignedInAndAlwaysAtItsFirstRow) {
  act(K::ShowAccountMenu);
  EXPECT_FALSE(app->context.account_menu);
  app->context.auth_state.user = SignedInUser{.id = "u", .email = kEmail};
  act(K::ShowAccountMenu);
  ASSERT_TRUE(app->context.account_menu);
  app->context.account_menu->select_next();
  EXPECT_EQ(app->context.account_menu->selected, 0u);
  app->context.account_menu->selected = 5;
  act(K::ShowAccountMenu);
  EXPECT_EQ(app->context.account_menu->selected, 0u);
  EXPECT_EQ(app->context.account_menu->email, kEmail);
}

TEST_F(SessionTest, LinksOpenTheWebsitesPagesAndReportAFailingOpener) {
  AccountActions::of(*app).website_url = "https://site.test";
  for (auto kind : {K::OpenWebsite, K::OpenDocumentation, K::OpenTerms, K::AuthOpenTerms, K::OpenPrivacyPolicy,
                    K::AuthOpenPrivacy}) {
    act(kind);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://site.test", "https://site.test/docs",
                                              "https://site.test/infopages/terms", "https://site.test/infopages/terms",
                                              "https://site.test/infopages/privacy",
                                              "https://site.test/infopages/privacy"}));
  open_failure = "xdg-open: not found";
  act(K::OpenWebsite);
  EXPECT_EQ(app->context.alert_message, "Failed to open browser: xdg-open: not found");
  open_failure.reset();
  act(K::OpenDocumentation);
  EXPECT_EQ(app->context.alert_message, "Failed to open browser: xdg-open: not found");
}

class DevicesTest : public AccountFixture {
 protected:
  // Signed in, a local notebook open, and two devices of the account in
  // the cloud.
  void SetUp() override {
    emulator.auth().add_user(kEmail, kPassword);
    open_dialog();
    submit(kEmail);
    submit(kPassword);
    ASSERT_TRUE(app->context.auth_state.user) << error();
    open_memory_notebook();
    auto cloud = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(kEmail),
                                                   SecretString(kPassword));
    ASSERT_TRUE(cloud) << cloud.error().display();
    auto laptop = (*cloud)->register_device({.name = "laptop", .platform = "linux"});
    auto phone = (*cloud)->register_device({.name = "phone", .platform = "ios"});
    ASSERT_TRUE(laptop && phone);
    laptop_id = laptop->id;
    phone_id = phone->id;
  }
  // A key for the open dialog, as the main loop hands it on.
  void key(KeyInput input) { (void)pass(input); }
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const auto& device : app->context.devices_dialog->devices) names.push_back(device.name);
    std::ranges::sort(names);
    return names;
  }
  std::size_t row_of(std::string_view name) const {
    const auto& devices = app->context.devices_dialog->devices;
    return static_cast<std::size_t>(
        std::ranges::find_if(devices, [&](const auto& d) { return d.name == name; }) - devices.begin());
  }

  std::string laptop_id;
  std::string phone_id;
};

// Manage Devices lists the account's devices from the cloud whatever
// notebook is open, and removes one there once confirmed.
TEST_F(DevicesTest, TheAccountsDevicesAreListedAndRemovedInTheCloudWhateverNotebookIsOpen) {
  act(K::OpenDevicesDialog);
  ASSERT_TRUE(app->context.devices_dialog) << app->context.alert_message.value_or("");
  EXPECT_FALSE(app->context.devices_dialog->this_notebook_only);
  EXPECT_EQ(listed(), (std::vector<std::string>{"laptop", "phone"}));
  EXPECT_EQ(app->context.devices_dialog->list.selected, 0u);

  app->context.devices_dialog->list.select(row_of("phone"));
  key(KeyInput::ch(U'd'));
  ASSERT_TRUE(app->context.confirm);
  EXPECT_EQ(app->context.confirm->message, "Remove device 'phone'?");
  EXPECT_EQ(listed().size(), 2u);
  key(KeyInput::ch(U'y'));
  EXPECT_FALSE(app->context.confirm);
  EXPECT_EQ(listed(), std::vector<std::string>{"laptop"});
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_EQ(emulator.rows("devices").size(), 1u);
}

// The account's own client follows the store as well: after a sign-out in
// another program it sends nothing more, and the App signs out and says
// how to sign in again.
TEST_F(DevicesTest, ASignOutInAnotherProgramEndsTheAccountsClientAndSignsTheAppOut) {
  act(K::OpenDevicesDialog);
  ASSERT_TRUE(app->context.devices_dialog);
  app->context.devices_dialog.reset();
  (void)take_queued();
  ASSERT_TRUE(secrets->clear_tokens());
  emulator.journal().clear();

  act(K::OpenDevicesDialog);
  for (const auto& request : emulator.journal().requests()) {
    EXPECT_NE(request.path, "/rest/v1/devices") << "asked the cloud as the account that left";
  }
  bool told = false;
  for (TuiAction& queued : take_queued()) {
    told = told || queued.kind == K::AuthRestoreSession;
    act(std::move(queued));
  }
  EXPECT_TRUE(told);
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_EQ(status(), "Signed out: sign in again with Ctrl+A");
}

TEST_F(DevicesTest, SignedOutBothHandlersSayToSignIn) {
  act(K::AskAuthLogout);
  ASSERT_FALSE(app->context.auth_state.user);
  act(K::OpenDevicesDialog);
  EXPECT_EQ(app->context.alert_message, "Sign in to use devices");
  EXPECT_FALSE(app->context.devices_dialog);
  app->context.alert_message.reset();
  act(tui::make<K::RemoveDevice>(phone_id));
  EXPECT_EQ(app->context.alert_message, "Sign in to use devices");
  EXPECT_EQ(emulator.rows("devices").size(), 2u);
}

}  // namespace
}  // namespace mw::tui::testing
