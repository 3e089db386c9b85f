// The settings panes that reach the cloud, in the running shell signed in
// to the hosted backend's emulator: the Account pane's e-mail and this
// device, its sign-out cut off on the way and then done, the Teams pane
// counting the user's teams through the application's team service, and
// the Sync pane's Sync Now and its switch, which a restart keeps.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/signed_in_shell.hpp"

namespace mw::test {
namespace {

// The account passed to the base class is the one each test is signed in with. The emulator, the
// shell, the session store and the application state are inherited from it, and the helpers below
// work on that shared state.
class AccountSettingsShellTest : public SignedInShellHome {
 protected:
  AccountSettingsShellTest() : SignedInShellHome("ada@example.com", "a long enough passphrase") {}

  void SetUp() override {
    start_signed_in_shell();
    window_ = shell_->main_window();
    // Both conditions are awaited because the notebook and the cloud connection become ready in
    // their own time, and the panes depend on both. A fatal failure here keeps the test body from
    // running.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized() && state().is_supabase_connected(); }, 30000));
  }

  // Returns once the Account tab is shown, so a test may click a tab straight away. It is void
  // because ASSERT_TRUE returns from the function it stands in.
  void open_settings() {
    press(window_, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "settingsTab_Account") != nullptr; }, 30000));
  }
  bool shows_text(const char* name, const QString& text, int timeout = 10000) {
    // The item is looked up anew on each round, since the pane may create it only later. Until
    // then `text_of` is handed a null pointer. The wait keeps Qt's event loop turning, which the
    // interface needs to get any further.
    return QTest::qWaitFor([&] { return text_of(shown_item(window_, name)) == text; }, timeout);
  }
  void click(const char* name) { click_shown(window_, name); }

  std::string seed_team(const std::string& name) {
    emulator_.seed("teams", nlohmann::json::array({{{"name", name}, {"owner_id", user_id_}}}));
    // The id is read back from the stored row, so the team must be seeded before the membership
    // that refers to it. The last row is taken, which relies on the new team having been added at
    // the end.
    const std::string team = emulator_.rows("teams").back()["id"].get<std::string>();
    // The user is both owner of the team and a member of it, so the two tables agree about the
    // role.
    emulator_.seed("team_members",
                   nlohmann::json::array({{{"team_id", team}, {"user_id", user_id_}, {"role", "owner"}}}));
    return team;
  }

  // This points into the running shell. When the shell is torn down it must be set again before
  // another helper is used.
  QQuickWindow* window_ = nullptr;
};

TEST_F(AccountSettingsShellTest, TheAccountShowsItsDeviceAndASignOutCutOffKeepsItSignedIn) {
  open_settings();
  ASSERT_TRUE(shows_text("accountEmailValue", QString::fromStdString(email_)))
      << text_of(item_named(window_, "accountEmailValue")).toStdString();
  // The start-up registered this machine; the pane marks it.
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "accountThisDevice") != nullptr; }, 30000));

  // The connection drops: the cloud never heard of the sign-out.
  emulator_.add_fault(cloud::Fault{
      .method = "POST", .path = "/auth/v1/logout", .nth = 0, .kind = cloud::Fault::Kind::cut_before_commit});
  // The fault set up above cuts the connection on the logout request, so this first attempt fails
  // before the cloud has acted on it.
  click("signOutButton");
  click("signOutAlertButtonSignOut");
  // Only the start of the message is compared, because the rest gives the reason of the failed
  // request.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return text_of(shown_item(window_, "signOutError")).startsWith(QStringLiteral("Sign-out failed: ")); },
      30000))
      << text_of(item_named(window_, "signOutError")).toStdString();
  EXPECT_EQ(text_of(shown_item(window_, "accountEmailValue")), QString::fromStdString(email_));
  EXPECT_TRUE(state().is_supabase_connected()) << "the notebook stays connected";

  // Asked again, the sign-out goes through: the sign-in view takes the
  // pane's place and the shared session is gone.
  click("signOutButton");
  click("signOutAlertButtonSignOut");
  ASSERT_TRUE(QTest::qWaitFor([this] { return item_named(window_, "accountSettingsPane") == nullptr; }, 30000));
  EXPECT_FALSE(state().is_supabase_connected());
  // The result has two layers: whether the store could be read, and whether it held a session.
  // They are checked apart so that a failed read is not taken for a signed-out state.
  auto stored = session_store().get_tokens();
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_FALSE(stored->has_value()) << "the session store still holds a session";
}

TEST_F(AccountSettingsShellTest, TheAccountControlLeadsToTheSignOutThatEndsTheCloudSessionToo) {
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "accountAvatarButton") != nullptr; }, 30000))
      << "signed in, the toolbar shows the account's avatar";
  // The start-up registers this machine in the cloud once the notebook is
  // open, though the session was taken up before.
  const auto listed = [this] {
    // The rows are read from the emulator on each call, so the same function serves the wait for
    // the registration and the check after the sign-out.
    std::vector<std::string> ids;
    for (const auto& row : emulator_.rows("devices")) ids.push_back(row["id"].get<std::string>());
    return ids;
  };
  // Without this wait, the later check for an empty list could pass because the machine had not
  // yet been registered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, 30000)) << "this machine's row in the cloud";
  click("accountAvatarButton");
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "signOutButton") != nullptr; }, 30000))
      << "the avatar opens the Account pane";
  click("signOutButton");
  click("signOutAlertButtonSignOut");
  ASSERT_TRUE(QTest::qWaitFor([this] { return !state().is_supabase_connected(); }, 30000));
  // This is checked without waiting: the device row must already be gone when the state reports
  // the connection as ended.
  EXPECT_TRUE(listed().empty()) << "the sign-out deregisters this machine";
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "authView") != nullptr; }, 30000))
      << "the sign-in screen takes the pane's place";
  auto stored = session_store().get_tokens();
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_FALSE(stored->has_value()) << "the session would come back at the next start";
  // The panes, made afresh as settings open again, see nobody signed in.
  click("backToNotesButton");
  // The old panes have to be gone before settings open again, or the notice looked for below could
  // be sought in a pane made while the user was signed in.
  ASSERT_TRUE(QTest::qWaitFor([this] { return item_named(window_, "teamsSettingsPane") == nullptr; }, 30000));
  open_settings();
  click("settingsTab_Teams");
  EXPECT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "teamsCloudSyncNotice") != nullptr; }, 30000));
}

TEST_F(AccountSettingsShellTest, TheTeamsPaneCountsTheTeamsTheBackendHas) {
  (void)seed_team("Crew");
  (void)seed_team("Night shift");
  // Both teams are seeded before settings open, so the count can be right the first time the pane
  // is filled.
  open_settings();
  click("settingsTab_Teams");
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "yourTeamsBadge") != nullptr; }, 30000))
      << "the Teams pane shows no count";
  // The text is looked up inside this badge and not in the whole window, so the count of another
  // badge cannot be read by mistake.
  EXPECT_EQ(text_of(item_named(shown_item(window_, "yourTeamsBadge"), QStringLiteral("countBadgeText"))),
            QStringLiteral("2"));
  // No invitation was seeded, so its row must be absent, and the sign-in notice must be absent
  // because the user is connected.
  EXPECT_EQ(shown_item(window_, "pendingInvitationsRow"), nullptr);
  EXPECT_EQ(shown_item(window_, "teamsCloudSyncNotice"), nullptr);
}

TEST_F(AccountSettingsShellTest, SyncNowStampsLastSyncAndTheSwitchTurnedOffStaysOffAfterARestart) {
  open_settings();
  click("settingsTab_Sync");
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "cloudSyncSwitch") != nullptr; }, 30000));
  // The click further down only flips the switch, so it turns sync off only if sync is on now.
  EXPECT_TRUE(shown_item(window_, "cloudSyncSwitch")->property("checked").toBool()) << "sync starts on";
  click("syncNowButton");
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "lastSyncRow") != nullptr; }, 30000))
      << "no Last Sync after a sync that worked";
  // The row appears only after the sync has finished, so the state can be read here without
  // another wait.
  EXPECT_TRUE(state().last_sync_completed_at().has_value());
  EXPECT_EQ(shown_item(window_, "lastSyncError"), nullptr);

  click("cloudSyncSwitch");
  // The click on the switch only raises a question; sync goes off once it is confirmed.
  click("syncConfirmationAlertButtonConfirm");
  ASSERT_TRUE(QTest::qWaitFor([this] { return !state().is_sync_enabled(); }, 30000));
  EXPECT_FALSE(shown_item(window_, "cloudSyncSwitch")->property("checked").toBool());
  EXPECT_EQ(shown_item(window_, "syncNowButton"), nullptr) << "Sync Now shows with sync off";

  // The window pointer is stale from here until it is fetched from the new shell. The emulator and
  // the home directory stay as they are, so the restarted shell finds the same account and the
  // stored setting.
  shell_.reset();
  engine_.reset();
  start_signed_in_shell();
  window_ = shell_->main_window();
  // The same wait as in `SetUp`: before the notebook is open, a switch that reads as off would
  // prove nothing about what was kept.
  ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized() && state().is_supabase_connected(); }, 30000));
  EXPECT_FALSE(state().is_sync_enabled()) << "the switch came back on after a restart";
  open_settings();
  click("settingsTab_Sync");
  ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "cloudSyncSwitch") != nullptr; }, 30000));
  // The state was checked above; this asks that the switch, built anew, shows the same thing.
  EXPECT_FALSE(shown_item(window_, "cloudSyncSwitch")->property("checked").toBool());
}

}  // namespace
}  // namespace mw::test
