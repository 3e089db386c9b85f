// Signing in on a real terminal: `marblewick` under tmux in a temporary
// home, its hosted backend the emulator of this test. The account is made
// through the dialog with the code from the emulator's mailbox, the
// session survives a restart, the code log-in resets the password, and
// signing out revokes the session and leaves no stored copy. With the
// update banner up, what is typed into the dialog stays text.

#include <filesystem>
#include <fstream>

#include "core/daemon/device_identity.hpp"
#include "core/platform/host.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/update_server.hpp"
#include "tests/tui/support/tmux_pane.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmail = "tester@example.com";

class AccountUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  // `exports` are more shell words for the export line; `program` is the
  // built one unless given.
  void start(const std::string& exports = "", const std::string& program = MW_MARBLEWICK_BINARY) {
    fs::create_directories(home());
    start_pane("export HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                   "' SUPABASE_URL='" + emulator.base_url() + "' SUPABASE_ANON_KEY='" + emulator.anon_key() + "' " +
                   exports + "\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME COLORTERM",
               "'" + program + "'", 100, 30);
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  }
  // Opens the default notebook.
  void open_notebook() {
    send_keys("f");
    ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  }
  // Ends the program and its pane, so the next start has a fresh one.
  void quit() {
    send_key("C-c");
    ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
    ASSERT_TRUE(tmux({"kill-session", "-t", "pane"}));
  }
  std::string last_code() {
    const auto codes = emulator.sent_codes();
    return codes.empty() ? std::string() : codes.back().code;
  }
  std::size_t logouts() {
    const auto all = emulator.journal().requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(all, [](const auto& r) { return r.path == "/auth/v1/logout"; }));
  }

  test::cloud::CloudEmulator emulator;
};

TEST_F(AccountUnderTmux, SignUpRestoreCodeLogInAndSignOut) {
  start();
  open_notebook();
  send_key("C-a");
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text(" Create Account ")) << capture();
  send_keys(kEmail);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Create a password:")) << capture();
  send_keys("twelve bytes");
  ASSERT_TRUE(wait_for_text("Password: ************")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Confirm your password:")) << capture();
  send_keys("twelve bytes");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Before creating your account:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text(" Verify Email ")) << capture();
  send_keys(last_code());
  send_key("Enter");
  // Signed in with the password typed twice: it is not asked a third time.
  ASSERT_TRUE(wait_for_text("[^a] tester@exam")) << capture();
  EXPECT_EQ(capture().find("Enter your password:"), std::string::npos);
  EXPECT_EQ(capture().find("twelve"), std::string::npos);
  quit();

  // The next start finds the session.
  start();
  send_keys("s");
  ASSERT_TRUE(wait_for_text(std::string("Email: ") + kEmail)) << capture();
  quit();

  // Signed out, then in again with a code, which resets the password.
  start();
  send_key("C-a");
  ASSERT_TRUE(wait_for_text("Log Out")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] Log in")) << capture();
  const auto before = logouts();
  EXPECT_GE(before, 1u);
  open_notebook();
  send_key("C-a");
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  send_key("C-l");
  ASSERT_TRUE(wait_for_text("Mode: Magic link")) << capture();
  send_keys(kEmail);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text(" Reset Password ")) << capture();
  send_keys(last_code());
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter your new password:")) << capture();
  send_keys("another password");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] tester@exam")) << capture();
  EXPECT_TRUE(emulator.auth().sign_in(kEmail, "another password"));

  send_key("C-a");
  ASSERT_TRUE(wait_for_text("Log Out")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] Log in")) << capture();
  EXPECT_EQ(logouts(), before + 1);
  quit();
  start();
  send_keys("s");
  ASSERT_TRUE(wait_for_text("Log in or Create Account")) << capture();
  EXPECT_EQ(capture().find("Sign Out"), std::string::npos);
  quit();
  EXPECT_FALSE(fs::exists(config() / "auth-secrets.json"));
  const std::string log = read_file(config() / "logs.csv");
  for (const char* secret : {"twelve bytes", "another password"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

// An address that starts with "m" and a password that starts with "f" and
// holds a "u", typed while the banner offers an update: the dialog signs
// in with them, and nothing is downloaded or installed. The program is a
// copy of the build that reaches the tests' update server, which an
// install would replace.
TEST_F(AccountUnderTmux, TypingSignsInWhileTheUpdateBannerIsUp) {
  constexpr const char* kAddress = "mira@example.com";
  constexpr const char* kPassword = "fugue unusual 9";
  emulator.auth().add_user(kAddress, kPassword);
  test::UpdateServer updates;
  updates.publish({.version = "99.0.0"});
  const fs::path program = dir_.path() / "bin" / "marblewick";
  fs::create_directories(program.parent_path());
  fs::copy_file(MW_UPDATE_TEST_BINARY, program);
  fs::permissions(program, static_cast<fs::perms>(0755));
  const auto size = fs::file_size(program);
  const auto written = fs::last_write_time(program);
  const auto transport = updates.transport();
  start("MARBLEWICK_UPDATE_SERVER='" + updates.url() + "' MARBLEWICK_TEST_TRUST_ANCHORS='" + transport.ca_file +
            "' MARBLEWICK_TEST_RESOLVE='" + transport.resolve.at(0) + "'",
        program.string());
  open_notebook();
  ASSERT_TRUE(wait_for_text("Update available: v99.0.0")) << capture();

  send_key("C-a");
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  send_keys(kAddress);
  ASSERT_TRUE(wait_for_text(std::string("Email: ") + kAddress)) << capture();
  EXPECT_NE(capture().find("Mode: Password login"), std::string::npos);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Before logging in:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter your password:")) << capture();
  send_keys(kPassword);
  ASSERT_TRUE(wait_for_text("Password: ***************")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] mira@example.c")) << capture();
  EXPECT_NE(capture().find("Update available: v99.0.0"), std::string::npos) << "the banner stays";
  quit();

  // The check asked once; an install would have asked again and fetched
  // the build.
  EXPECT_EQ(updates.requests_to(test::UpdateServer::latest_path).size(), 1u);
  EXPECT_EQ(updates.downloads(), 0u);
  EXPECT_EQ(fs::file_size(program), size);
  EXPECT_EQ(fs::last_write_time(program), written);
  EXPECT_EQ(emulator.sent_codes().size(), 0u) << "no code was asked for";
  const std::string log = read_file(config() / "logs.csv");
  EXPECT_NE(log.find("Login successful"), std::string::npos);
  for (const char* secret : {kPassword, "ugue unusual", "unusual 9"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

// Signed in on a notebook of this machine, the teams are the cloud's: a
// team made here, a second user invited, and that user's answer seen in
// the team's members.
TEST_F(AccountUnderTmux, ATeamIsMadeAndASecondUserInvitedWhoseAnswerIsSeen) {
  constexpr const char* kPassword = "passphrase123";
  constexpr const char* kInvitee = "second@example.com";
  emulator.auth().add_user(kEmail, kPassword);
  emulator.auth().add_user(kInvitee, kPassword);
  start();
  open_notebook();
  send_key("C-a");
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  send_keys(kEmail);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Before logging in:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter your password:")) << capture();
  send_keys(kPassword);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] tester@exam")) << capture();

  // Settings, Teams, My Teams.
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jjjjjj");
  ASSERT_TRUE(wait_for_text("> Teams")) << capture();
  send_keys("l");
  ASSERT_TRUE(wait_for_text("> My Teams")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("No teams yet")) << capture();
  EXPECT_EQ(capture().find("No database connection"), std::string::npos);
  send_keys("n");
  ASSERT_TRUE(wait_for_text("Enter team name:")) << capture();
  send_keys("Alpha");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Team 'Alpha' created")) << capture();
  ASSERT_EQ(emulator.rows("teams").size(), 1u);
  send_key("Enter");

  // The team's detail: invite the second user.
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("(you)")) << capture();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("Enter email to invite:")) << capture();
  send_keys(kInvitee);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text(std::string("Invitation sent to ") + kInvitee)) << capture();
  send_key("Enter");

  // The second user, elsewhere, accepts.
  auto invitee = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(kInvitee),
                                                   SecretString(kPassword));
  ASSERT_TRUE(invitee) << invitee.error().display();
  auto invitations = (*invitee)->fetch_user_invitations({});
  ASSERT_TRUE(invitations && invitations->size() == 1u);
  ASSERT_TRUE((*invitee)->accept_invitation({.token = std::string(invitations->front().token->expose())}));

  // Here the team's members show the answer.
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) { return screen.find("(you)") == std::string::npos; }))
      << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Member")) << capture();
  EXPECT_NE(capture().find("Owner"), std::string::npos) << capture();
  quit();
}

// Signed in on this machine's notebook, the cloud as it is: the Devices
// dialog marks the device this machine registered and keeps it, a team's
// shared workspace shows in the tree with its note, and a note the cloud
// lacks is not said to be shared.
TEST_F(AccountUnderTmux, TheCloudsDevicesSharedWorkspacesAndSharingAsTheyAre) {
  constexpr const char* kPassword = "passphrase123";
  emulator.auth().add_user(kEmail, kPassword);
  auto cloud = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(kEmail),
                                                 SecretString(kPassword));
  ASSERT_TRUE(cloud) << cloud.error().display();
  // This machine's device, as its daemon registered it, and another.
  fs::create_directories(config());
  std::ofstream(config() / daemon::device_token_file) << "0123456789ab";
  ASSERT_TRUE((*cloud)->register_device(
      {.name = daemon::daemon_cloud_device_name(daemon::daemon_host_part(platform::host_name()), "0123456789ab"),
       .platform = std::string(platform::platform_name)}));
  ASSERT_TRUE((*cloud)->register_device({.name = "laptop-ba9876543210", .platform = "linux"}));
  // A team whose shared workspace holds a note of the cloud.
  auto root = (*cloud)->ensure_root_directory();
  ASSERT_TRUE(root) << root.error().display();
  (*cloud)->set_root_directory_id(*root);
  auto roadmap = (*cloud)->add_note({.directory_id = *root, .name = "Roadmap"});
  ASSERT_TRUE(roadmap) << roadmap.error().display();
  auto team = (*cloud)->create_team({.name = "Alpha"});
  ASSERT_TRUE(team) << team.error().display();
  auto plans = (*cloud)->create_shared_workspace({.team_id = team->id, .name = "Plans"});
  ASSERT_TRUE(plans) << plans.error().display();
  ASSERT_TRUE((*cloud)->add_note_to_shared_workspace({.workspace_id = plans->id, .note_id = roadmap->id}));

  start();
  send_key("C-a");
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  send_keys(kEmail);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Before logging in:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter your password:")) << capture();
  send_keys(kPassword);
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[^a] tester@exam")) << capture();
  open_notebook();

  // Settings, Account, Manage Devices.
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("l");
  send_keys("jj");
  ASSERT_TRUE(wait_for_text("> Manage Devices")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Registered Devices")) << capture();
  ASSERT_TRUE(wait_for_text("(this device)")) << capture();
  // d on this device asks nothing and removes nothing; on the other it asks.
  const auto devices = emulator.rows("devices");
  ASSERT_EQ(devices.size(), 2u);
  const bool mine_first = capture().find("> " + std::string(devices[0]["name"])) != std::string::npos;
  if (!mine_first) send_keys("j");
  send_keys("d");
  send_keys(mine_first ? "j" : "k");
  send_keys("d");
  ASSERT_TRUE(wait_for_text("'laptop-ba9876543210'?")) << capture();
  send_keys("n");
  EXPECT_EQ(emulator.rows("devices").size(), 2u) << "this device kept";
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Registered Devices") == std::string::npos; }))
      << capture();

  // General, Show Workspaces in Tree.
  send_keys("h");
  send_keys("jl");
  for (int i = 0; i < 9; ++i) send_keys("j");
  ASSERT_TRUE(wait_for_text("> Show Workspaces in Tree")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Visible [toggle]")) << capture();
  send_keys("q");
  ASSERT_TRUE(wait_for_text("Plans")) << "the team's shared workspace in the tree: " << capture();
  send_keys("jj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Roadmap")) << "its note: " << capture();
  send_keys("h");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Roadmap") == std::string::npos; }))
      << capture();

  // A note of this machine only, shared: refused, and nothing linked.
  send_keys("gg");
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
  send_keys("Local");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("directory: ")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Created note: Local")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  send_keys("jjjjj");  // Share to team
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Alpha")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Plans")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Not shared: this note is not in the")) << capture();
  EXPECT_EQ(capture().find("Note shared successfully"), std::string::npos) << capture();
  EXPECT_EQ(emulator.rows("shared_workspace_notes").size(), 1u) << "only the cloud's note is linked";
  quit();
}

}  // namespace
}  // namespace mw::tui::testing
