// The cloud's teams, devices, settings sync and agent pings from a real
// terminal: `marblewick` under tmux in a temporary home, signed in to the
// emulator of this test as bob (his session stored before the start, as a
// sign-in leaves it), on this machine's notebook.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "core/daemon/device_identity.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/data/json/json.hpp"
#include "core/platform/host.hpp"
#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "ping/local_storage.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/tui/support/tmux_pane.hpp"
#include "tui/config/platform_store.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTeamsPassword = "passphrase123";
constexpr const char* kAnnEmail = "ann@example.com";
constexpr const char* kBobEmail = "bob@example.com";

class TeamsUnderTmux : public TmuxPaneTest {
 protected:
  void SetUp() override {
    TmuxPaneTest::SetUp();
    emulator.auth().add_user(kAnnEmail, kTeamsPassword);
    emulator.auth().add_user(kBobEmail, kTeamsPassword);
    ann = connect(kAnnEmail);
    bob = connect(kBobEmail);
    ASSERT_TRUE(ann && bob);
  }

  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  std::unique_ptr<supabase::SupabaseClient> connect(const char* email) {
    auto client =
        supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(email),
                                          SecretString(kTeamsPassword));
    EXPECT_TRUE(client) << client.error().display();
    return client ? std::move(*client) : nullptr;
  }

  // Settings and bob's session where the program reads them.
  void store_settings(const std::vector<std::pair<std::string, std::string>>& settings) {
    fs::create_directories(config());
    daemon::KeychainTokenStorage secrets(nullptr, config());
    const config::platform::Store store(config(), secrets);
    ASSERT_TRUE(store.init());
    for (const auto& [key, value] : settings) ASSERT_TRUE(store.update(key, value)) << key;
  }
  void store_bobs_session() {
    fs::create_directories(config());
    daemon::KeychainTokenStorage secrets(nullptr, config());
    const auto tokens = bob->session_tokens();
    ASSERT_TRUE(tokens);
    ASSERT_TRUE(daemon::store_auth_tokens(secrets, tokens->access_token, tokens->refresh_token, tokens->user_id,
                                          tokens->email, tokens->expires_at, tokens->user_created_at));
  }

  void start() {
    ASSERT_NO_FATAL_FAILURE(store_bobs_session());
    fs::create_directories(home());
    start_pane("export HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                   "' SUPABASE_URL='" + emulator.base_url() + "' SUPABASE_ANON_KEY='" + emulator.anon_key() +
                   "'\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME COLORTERM",
               "'" + std::string(MW_MARBLEWICK_BINARY) + "'", 100, 30);
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
    ASSERT_TRUE(wait_for_text("[^a] bob@example")) << "signed in: " << capture();
  }
  void open_notebook() {
    send_keys("f");
    ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  }
  // The screen's words in one line, frames dropped: a text the alert
  // wraps is found whole.
  static std::string words_of(const std::string& screen) {
    std::string flat;
    std::istringstream in(screen);
    for (std::string word; in >> word;) {
      if (word == "│" || word == "┌" || word == "└") continue;
      if (!flat.empty()) flat += ' ';
      flat += word;
    }
    return flat;
  }
  bool wait_for_words(const std::string& text) {
    return wait_for_screen([&](const std::string& s) { return words_of(s).find(text) != std::string::npos; });
  }
  void wait_gone(const std::string& text) {
    ASSERT_TRUE(wait_for_screen([&](const std::string& s) { return s.find(text) == std::string::npos; }))
        << text << ": " << capture();
  }
  // From the notebook's tree: Settings, the section `down` rows below the
  // first, its rows.
  void settings_section(int down, const std::string& shown) {
    send_keys(",");
    ASSERT_TRUE(wait_for_text("Sections")) << capture();
    send_keys(std::string(static_cast<std::size_t>(down), 'j'));
    send_keys("l");
    ASSERT_TRUE(wait_for_text(shown)) << capture();
  }
  void quit() {
    send_key("C-c");
    ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
  }

  // Ann's team Alpha with the shared workspace Plans, bob invited.
  void anns_team_with_plans() {
    auto team = ann->create_team({.name = "Alpha"});
    ASSERT_TRUE(team) << team.error().display();
    team_id = team->id;
    auto plans = ann->create_shared_workspace({.team_id = team_id, .name = "Plans"});
    ASSERT_TRUE(plans) << plans.error().display();
    workspace_id = plans->id;
    ASSERT_TRUE(ann->invite_to_team({.team_id = team_id, .email = kBobEmail, .send_email = true}));
  }
  void bob_accepts() {
    auto invitations = bob->fetch_user_invitations({});
    ASSERT_TRUE(invitations && invitations->size() == 1u);
    ASSERT_TRUE(bob->accept_invitation({.token = std::string(invitations->front().token->expose())}));
  }

  test::cloud::CloudEmulator emulator;
  std::unique_ptr<supabase::SupabaseClient> ann;
  std::unique_ptr<supabase::SupabaseClient> bob;
  std::string team_id;
  std::string workspace_id;
};

// Ann's note in the team's workspace opens on bob's machine, whose notebook
// does not hold it: read from the cloud, its text shown and said to be
// read-only, from the tree's view of the workspace and from the shared
// workspaces dialog alike. Nothing of it is written.
TEST_F(TeamsUnderTmux, ATeammatesSharedNoteOpensReadOnlyFromTheCloud) {
  auto root = ann->ensure_root_directory();
  ASSERT_TRUE(root) << root.error().display();
  ann->set_root_directory_id(*root);
  auto roadmap = ann->add_note({.directory_id = *root, .name = "Roadmap"});
  ASSERT_TRUE(roadmap) << roadmap.error().display();
  ASSERT_TRUE(ann->update_note_content({.note_id = roadmap->id, .content = "Ship in March\nthen April\n"}));
  ASSERT_NO_FATAL_FAILURE(anns_team_with_plans());
  ASSERT_TRUE(ann->add_note_to_shared_workspace({.workspace_id = workspace_id, .note_id = roadmap->id}));
  ASSERT_NO_FATAL_FAILURE(bob_accepts());
  const auto notes_before = emulator.rows("notes");

  ASSERT_NO_FATAL_FAILURE(store_settings({{"show_workspaces_section", "true"}}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_TRUE(wait_for_text("Plans")) << capture();
  send_keys("jj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Roadmap")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Ship in March")) << capture();
  EXPECT_NE(capture().find("then April"), std::string::npos) << capture();
  EXPECT_NE(capture().find("Read-only"), std::string::npos) << capture();
  EXPECT_EQ(capture().find("Operation failed"), std::string::npos) << capture();
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Ship in March"));
  send_keys("h");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Roadmap"));

  // Settings, Teams, My Teams: Alpha, its shared workspaces, Plans, Roadmap.
  ASSERT_NO_FATAL_FAILURE(settings_section(6, "> My Teams"));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Alpha")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("(you)")) << capture();
  send_keys("s");
  ASSERT_TRUE(wait_for_text("Plans")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Roadmap")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Ship in March")) << capture();
  EXPECT_NE(capture().find("Read-only"), std::string::npos) << capture();
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Ship in March"));
  EXPECT_NE(capture().find("Roadmap"), std::string::npos) << "back in the dialog: " << capture();
  quit();
  EXPECT_EQ(emulator.rows("notes"), notes_before) << "nothing written";
}

// An invitation accepted in the terminal UI: it says who sent it, the
// team's members list the user by address, and the team's shared
// workspace is in the tree at once, without a restart.
TEST_F(TeamsUnderTmux, AnInvitationAcceptedHereBringsItsWorkspaceToTheTreeAtOnce) {
  ASSERT_NO_FATAL_FAILURE(anns_team_with_plans());
  ASSERT_NO_FATAL_FAILURE(store_settings({{"show_workspaces_section", "true"}}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_TRUE(wait_for_text("Workspaces")) << capture();
  EXPECT_EQ(capture().find("Plans"), std::string::npos) << capture();

  // Settings, Teams, Invitations.
  ASSERT_NO_FATAL_FAILURE(settings_section(6, "Invitations"));
  send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Pending Invitations")) << capture();
  ASSERT_TRUE(wait_for_text("Invitation to: Alpha")) << capture();
  EXPECT_NE(capture().find("From: the owner of Alpha"), std::string::npos) << capture();
  send_keys("a");
  ASSERT_TRUE(wait_for_text("Joined team 'Alpha'")) << capture();
  send_key("Enter");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Joined team"));

  // The team's members: bob by his address.
  send_keys("k");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Alpha")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("(you)")) << capture();
  EXPECT_NE(capture().find(std::string(kBobEmail) + " (you)"), std::string::npos) << capture();
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("(you)"));
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Alpha"));
  send_keys("q");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Sections"));
  ASSERT_TRUE(wait_for_text("Plans")) << "the joined team's workspace, in this run: " << capture();
  quit();
}

// The daemon registers this machine after the terminal UI reached the
// cloud: the devices dialog then marks its device as this one, and d on it
// (y after) removes nothing. A token file an earlier build left readable
// to others is made the owner's alone once read.
TEST_F(TeamsUnderTmux, TheDaemonsDeviceIsThisDeviceWhenItRegisteredLater) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  // Settings, Account, Manage Devices: the account's cloud made, no device.
  ASSERT_NO_FATAL_FAILURE(settings_section(0, "Manage Devices"));
  send_keys("jj");
  ASSERT_TRUE(wait_for_text("> Manage Devices")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Registered Devices")) << capture();
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Registered Devices"));

  // Now the daemon: its token, left 0644, and its device.
  const fs::path token = config() / daemon::device_token_file;
  std::ofstream(token) << "0123456789ab";
  fs::permissions(token, static_cast<fs::perms>(0644));
  auto daemon_client = connect(kBobEmail);
  ASSERT_TRUE(daemon_client);
  ASSERT_TRUE(daemon_client->register_device(
      {.name = daemon::daemon_cloud_device_name(daemon::daemon_host_part(platform::host_name()), "0123456789ab"),
       .platform = std::string(platform::platform_name)}));
  ASSERT_EQ(emulator.rows("devices").size(), 1u);

  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Registered Devices")) << capture();
  ASSERT_TRUE(wait_for_text("(this device)")) << capture();
  send_keys("d");
  send_keys("y");
  send_key("Escape");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Registered Devices"));
  EXPECT_EQ(capture().find("Remove device"), std::string::npos) << capture();
  EXPECT_EQ(emulator.rows("devices").size(), 1u) << "the running daemon's device kept";
  struct stat status {};
  ASSERT_EQ(::stat(token.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  quit();
}

// Signed in, the Sync section gives one answer on the entry screen and
// with this machine's notebook open: Cloud Sync and Sync Now say who
// syncs the notes, the settings-sync switch who stores settings in the
// account, and neither switch turns on. Indeed the cloud's settings table
// stays empty.
TEST_F(TeamsUnderTmux, TheSyncSectionSaysTheSameFromTheEntryAndANotebook) {
  constexpr const char* kSync =
      "This program does not sync notes: the daemon syncs them while this program is closed (Settings > General > "
      "Auto-start Daemon), and so does the desktop app with Cloud Sync on.";
  constexpr const char* kSettings =
      "This program keeps its preferences on this machine: only the desktop app stores its settings in your "
      "account.";
  // Cloud Sync, Sync Settings, Last Sync, Sync Now.
  const std::vector<std::pair<std::string, const char*>> rows = {{"", kSync}, {"j", kSettings}, {"jjj", kSync}};
  const auto each_row = [&] {
    for (const auto& [down, said] : rows) {
      SCOPED_TRACE(said);
      send_keys("gg" + down);
      send_key("Enter");
      ASSERT_TRUE(wait_for_words(said)) << capture();
      send_key("Enter");
      ASSERT_NO_FATAL_FAILURE(wait_gone("This program"));
    }
  };
  ASSERT_NO_FATAL_FAILURE(start());
  // The entry screen's settings, Sync.
  send_keys("s");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jjjjjl");
  ASSERT_TRUE(wait_for_text("Sync Settings")) << capture();
  ASSERT_NO_FATAL_FAILURE(each_row());
  send_keys("q");
  ASSERT_NO_FATAL_FAILURE(wait_gone("Sections"));

  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_NO_FATAL_FAILURE(settings_section(5, "Sync Settings"));
  ASSERT_NO_FATAL_FAILURE(each_row());
  quit();
  EXPECT_TRUE(emulator.rows("user_settings").empty());
  daemon::KeychainTokenStorage secrets(nullptr, config());
  const config::platform::Store store(config(), secrets);
  EXPECT_NE(store.get("settings_sync_enabled").value_or(std::nullopt), "true");
}

// Two agent pings answered one after the other in the pings dialog: the
// alert that says the first answer was sent does not take the first letter
// of the second.
TEST_F(TeamsUnderTmux, ResponseSentDoesNotTakeTheFirstLetterOfTheNextAnswer) {
  ASSERT_NO_FATAL_FAILURE(store_settings({{"ping_enabled", "true"}}));
  fs::create_directories(home());
  auto pings = ping::LocalBackend::create(platform::UserPaths::at_home(home()));
  ASSERT_TRUE(pings) << pings.error().display();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::vector<ping::LocalNotification> asked = {
      {.id = "ping-1", .message = "Deploy now?", .created_at = now},
      {.id = "ping-2", .message = "Rebase first?", .created_at = now},
  };
  {
    std::ofstream out(pings->notifications_path());
    out << json::to_json(asked).dump(2);
  }
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  // The poll has read the two pings: the bar offers them.
  ASSERT_TRUE(wait_for_text("[p] Pings (2)")) << capture();
  send_keys("p");
  ASSERT_TRUE(wait_for_text("Deploy now?")) << capture();

  send_keys("yes please");
  ASSERT_TRUE(wait_for_text("yes please")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Response sent")) << capture();
  send_keys("no");
  ASSERT_TRUE(wait_for_text("Rebase first?")) << capture();
  ASSERT_NO_FATAL_FAILURE(wait_gone("Response sent"));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Response sent")) << capture();
  const auto answered = [&] {
    auto all = json::read<std::vector<ping::LocalNotification>>(read_file(pings->notifications_path()));
    std::map<std::string, std::string> by_id;
    if (all) {
      for (const auto& n : *all) by_id[n.id] = n.response.value_or("");
    }
    return by_id;
  }();
  EXPECT_EQ(answered.at("ping-1"), "yes please");
  EXPECT_EQ(answered.at("ping-2"), "no");
  quit();
}

}  // namespace
}  // namespace mw::tui::testing
