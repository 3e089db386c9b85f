// Two accounts on the hosted-backend emulator, each with an App on the
// cloud notebook in a home of its own: the owner makes a team and invites
// the other, who joins; the owner promotes the new member, makes a shared
// workspace, adds and shares a note, and opens the workspace in the tree.
// Every step is driven by keys, as the user would.

#include <gtest/gtest.h>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/cloud/functions_bug_report.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/tui/support/actions.hpp"
#include "tests/tui/support/golden.hpp"
#include "tests/tui_cloud/cloud_app_fixture.hpp"
#include "tui/actions/settings/app_settings.hpp"
#include "tui/app/app.hpp"
#include "tui/logger/logger.hpp"
#include "tui/toolkit/memory_backend.hpp"

namespace mw::tui::testing {
namespace {

constexpr const char* kAccountPassword = "passphrase123";

std::unique_ptr<supabase::SupabaseClient> signed_in(test::cloud::CloudEmulator& cloud, const std::string& email) {
  auto client = supabase::SupabaseClient::connect(
      cloud.base_url(), cloud.anon_key(), email, SecretString(kAccountPassword),
      supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                            .realtime = {.timings = supabase::realtime::RealtimeTimings::scaled(100)}});
  EXPECT_TRUE(client) << client.error().display();
  return client ? std::move(*client) : nullptr;
}

// Keys pressed on one App, and what it shows.
struct Driver {
  App* app = nullptr;

  void key(KeyInput key) { (void)app->handle_key(key); }
  void press(KeyKind kind) { key(KeyInput::key(kind)); }
  void type(std::string_view text) {
    for (const char c : text) key(KeyInput::ch(static_cast<unsigned char>(c)));
  }
  std::optional<std::string> alert() const { return app->context.alert_message; }
  // Any key closes the alert.
  void dismiss_alert() {
    ASSERT_TRUE(app->context.alert_message);
    key(KeyInput::ch(U'x'));
    ASSERT_FALSE(app->context.alert_message);
  }
  // The layer drawn last, the topmost.
  std::optional<Layer> top_layer() const {
    const auto layers = app->context.dialogs_to_draw();
    if (layers.empty()) return std::nullopt;
    return layers.back();
  }
  std::string screen() {
    Buffer buffer = Buffer::empty(Rect{0, 0, 100, 30});
    Frame frame(buffer);
    app->draw(frame);
    return text_layer(frame);
  }
};

// A second account's App on the cloud notebook, in its own home.
class Device : public Driver {
 public:
  Device(test::cloud::CloudEmulator& cloud, std::string email) : email_(std::move(email)) {
    std::filesystem::create_directories(home());
    EXPECT_TRUE(store_.init());
    EXPECT_TRUE(logger::init(store_));
    user_id = cloud.auth().add_user(email_, kAccountPassword);
    AppServices s;
    s.paths = test::user_paths(home(), temp_.path() / "config");
    s.clock = &clock_;
    s.settings_store = &store_;
    s.keychain = &secrets_;
    s.environment = [&cloud](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "SUPABASE_URL") return cloud.base_url();
      if (std::string_view(name) == "SUPABASE_ANON_KEY") return cloud.anon_key();
      return std::nullopt;
    };
    s.daemon_running = [] { return false; };
    s.openers.supabase = [&cloud, email = email_](EntryEvent::OpenSupabase) -> store::OpenedBackend {
      auto client = signed_in(cloud, email);
      if (!client) return std::unexpected(Error::not_found("no session"));
      return std::unique_ptr<CoreBackend>(std::move(client));
    };
    owned_ = App::with_settings({}, std::move(s));
    app = owned_.get();
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSupabase{cloud.base_url(), cloud.anon_key(), email_, {}}));
    EXPECT_NE(app->store.backend(), nullptr);
    app->context.auth_state.user = SignedInUser{user_id, email_};
    app->context.alert_message.reset();
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }

  std::string user_id;

 private:
  std::string email_;
  test::TempDir temp_;
  test::ManualClock clock_;
  daemon::KeychainTokenStorage secrets_{std::make_unique<test::MemoryKeychain>(), temp_.path() / "secrets"};
  config::platform::Store store_{temp_.path() / "config", secrets_, clock_};

  // Last, so it goes before the home and the services it was given.
  std::unique_ptr<App> owned_;
};

// A is the fixture's user, its App on the cloud notebook; B an account of
// its own with an App in another home.
class TeamsCloud : public CloudAppFixture {
 protected:
  Driver owner() {
    App& opened = open_cloud_app();
    opened.context.auth_state.user = SignedInUser{user_id, kEmail};
    return Driver{&opened};
  }
};

TEST_F(TeamsCloud, OwnerAndInviteeShareAWorkspace) {
  Driver a = owner();
  Device b(emulator, "b@example.com");
  ASSERT_TRUE(b.app);

  // A: Settings, My Teams, n, "Alpha".
  SettingsActions::of(*a.app).open_settings_at_section(6, Screen::Notebook, 0);
  a.app->context.screen = Screen::Settings;
  a.press(KeyKind::Enter);
  ASSERT_TRUE(a.app->context.teams_dialog) << a.alert().value_or("");
  a.key(KeyInput::ch(U'n'));
  ASSERT_TRUE(a.app->context.prompt);
  EXPECT_EQ(a.top_layer(), Layer::Prompt);
  a.type("Alpha");
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.alert(), "Team 'Alpha' created");
  EXPECT_EQ(a.top_layer(), Layer::Alert);
  a.dismiss_alert();
  ASSERT_EQ(a.app->context.teams_dialog->teams.size(), 1u);

  // Its detail; i invites B.
  a.press(KeyKind::Enter);
  ASSERT_TRUE(a.app->context.team_detail_dialog) << a.alert().value_or("");
  const std::string team_id = a.app->context.team_detail_dialog->team_id;
  a.key(KeyInput::ch(U'i'));
  EXPECT_EQ(a.top_layer(), Layer::Prompt);
  a.type("b@example.com");
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.alert(), "Invitation sent to b@example.com");
  a.dismiss_alert();

  // B: Settings, Invitations shows "Alpha"; a joins.
  SettingsActions::of(*b.app).open_settings_at_section(6, Screen::Notebook, 1);
  b.app->context.screen = Screen::Settings;
  b.press(KeyKind::Enter);
  ASSERT_TRUE(b.app->context.invitations_dialog) << b.alert().value_or("");
  EXPECT_EQ(b.app->context.invitations_dialog->team_names, std::vector<std::string>{"Alpha"});
  EXPECT_NE(b.screen().find("Alpha"), std::string::npos);
  b.key(KeyInput::ch(U'a'));
  EXPECT_EQ(b.alert(), "Joined team 'Alpha'");
  EXPECT_EQ(b.app->context.pending_invitations_count, 0u);

  // A: the detail again lists B as Member; Enter and yes make B an admin.
  a.press(KeyKind::Esc);
  a.press(KeyKind::Enter);
  ASSERT_TRUE(a.app->context.team_detail_dialog);
  auto& detail = *a.app->context.team_detail_dialog;
  ASSERT_EQ(detail.members.size(), 2u);
  const auto row = detail.members[0].user_id == b.user_id ? 0u : 1u;
  EXPECT_EQ(detail.members[row].role, 2);
  detail.members_list.select(row);
  a.press(KeyKind::Enter);
  ASSERT_TRUE(a.app->context.confirm);
  EXPECT_EQ(a.app->context.confirm->message, "Change role to Admin?");
  EXPECT_EQ(a.top_layer(), Layer::Confirm);
  EXPECT_NE(a.screen().find("Change role to Admin?"), std::string::npos);
  a.key(KeyInput::ch(U'y'));
  EXPECT_EQ(a.alert(), "Role changed to Admin");
  a.dismiss_alert();

  // s: the team's shared workspaces; n "Ideas".
  a.key(KeyInput::ch(U's'));
  ASSERT_TRUE(a.app->context.shared_workspaces_dialog) << a.alert().value_or("");
  EXPECT_EQ(a.app->context.shared_workspaces_dialog->team_name, "Alpha");
  a.key(KeyInput::ch(U'n'));
  EXPECT_EQ(a.top_layer(), Layer::Prompt);
  a.type("Ideas");
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.alert(), "Workspace 'Ideas' created successfully");
  a.dismiss_alert();
  ASSERT_EQ(a.app->context.shared_workspaces_dialog->workspaces.size(), 1u);
  const std::string workspace_id = a.app->context.shared_workspaces_dialog->workspaces[0].id;

  // a adds a note through the picker.
  CoreBackend& backend = *a.app->store.backend();
  auto plan = backend.add_note({.directory_id = backend.root_id(), .name = "Plan"});
  auto task = backend.add_note({.directory_id = backend.root_id(), .name = "Task"});
  ASSERT_TRUE(plan && task);
  a.key(KeyInput::ch(U'a'));
  ASSERT_TRUE(a.app->context.note_picker_dialog) << a.alert().value_or("");
  EXPECT_EQ(a.top_layer(), Layer::NotePicker);
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.alert(), "Note added to workspace");
  a.dismiss_alert();

  // The note menu's share: the team, then the workspace.
  a.press(KeyKind::Esc);
  a.press(KeyKind::Esc);
  a.press(KeyKind::Esc);
  ASSERT_FALSE(a.app->context.teams_dialog);
  (void)a.app->handle_tui_action(testing::action_of(TuiActionKind::OpenShareToTeamDialog, {task->id}), KeyInput{});
  ASSERT_TRUE(a.app->context.share_to_team_dialog) << a.alert().value_or("");
  a.press(KeyKind::Enter);
  ASSERT_TRUE(a.app->context.share_to_team_dialog->workspace_step) << a.alert().value_or("");
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.alert(), "Note shared successfully");
  a.dismiss_alert();

  // The tree's shared workspace shows both notes.
  (void)a.app->handle_tui_action(testing::action_of(TuiActionKind::EnterSharedWorkspace, {workspace_id}),
                                 KeyInput{});
  EXPECT_FALSE(a.alert());
  std::vector<std::string> rows;
  for (const auto& item : a.app->context.notebook.items) rows.emplace_back(item.id());
  std::ranges::sort(rows);
  std::vector<std::string> expected{plan->id, task->id};
  std::ranges::sort(expected);
  EXPECT_EQ(rows, expected);

  // B, an admin now, sees the workspace of the team it joined.
  auto mine = b.app->store.backend()->fetch_team_shared_workspaces({.team_id = team_id});
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->size(), 1u);
}

TEST_F(TeamsCloud, ABugReportReachesTheFunctionAndATooManyAnswerShows) {
  Driver a = owner();
  auto& cloud = emulator;
  (void)a.app->handle_tui_action(TuiAction(TuiActionKind::OpenBugReport), KeyInput{});
  ASSERT_TRUE(a.app->context.bug_report_dialog);
  a.press(KeyKind::Enter);  // the signed-in address
  a.type("Crash");
  a.press(KeyKind::Enter);
  a.type("It crashes");
  a.key(KeyInput{KeyKind::Enter, 0, 0, true});
  ASSERT_EQ(a.app->context.bug_report_dialog->step, 3);
  cloud.set_function("send-bug-report", test::cloud::bug_report_answering(429, std::nullopt));
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.app->context.bug_report_dialog->step, 3);
  EXPECT_EQ(a.app->context.bug_report_dialog->error, "email sending failed: Too many reports. Please try again later.");
  EXPECT_NE(a.screen().find("Too many reports."), std::string::npos) << a.screen();
  cloud.set_function("send-bug-report", test::cloud::standard_functions()[2].second);
  a.press(KeyKind::Enter);
  EXPECT_EQ(a.app->context.bug_report_dialog->step, 5);
  const auto reports = cloud.bug_reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back()["deviceInfo"].get<std::string>().starts_with("Platform: linux"));
}

}  // namespace
}  // namespace mw::tui::testing
