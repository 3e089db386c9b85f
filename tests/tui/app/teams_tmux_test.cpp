// The team actions on a local notebook, in the real program under tmux:
// teams live only in the cloud, so each one shows the local back end's
// refusal in the alert.

#include <filesystem>

#include "tests/tui/support/tmux_pane.hpp"
#include "tui/keychain/keychain.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class TeamsUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  // A stored sign-in in the temporary configuration directory's file, the
  // only credential store the program finds without a session bus.
  void store_sign_in() {
    fs::create_directories(config());
    keychain::KeychainTokenStorage storage(nullptr, config());
    ASSERT_TRUE(keychain::store_auth_tokens(storage, SecretString("access"), SecretString("refresh"),
                                            "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "a@example.com", 4102444800,
                                            std::nullopt));
  }
  void start() {
    fs::create_directories(home());
    start_pane("export HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                   "'\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME SUPABASE_URL SUPABASE_ANON_KEY COLORTERM",
               "'" + std::string(MW_MARBLEWICK_BINARY) + "'", 100, 30);
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  }
};

TEST_F(TeamsUnderTmux, EachTeamActionShowsTheLocalRefusal) {
  store_sign_in();
  start();
  send_keys("f");  // the default notebook, a local database
  ASSERT_TRUE(wait_for_text("Notes")) << capture();
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Teams")) << capture();
  send_keys("jjjjjjl");  // the teams section, its rows
  send_key("Enter");     // My Teams
  // The alert wraps its text.
  ASSERT_TRUE(wait_for_text("Failed to fetch teams: todo: teams")) << capture();
  EXPECT_NE(capture().find("require cloud backend"), std::string::npos) << capture();
  send_keys("x");
  send_keys("j");
  send_key("Enter");  // Invitations
  ASSERT_TRUE(wait_for_text("Failed to fetch invitations: todo:")) << capture();
  EXPECT_NE(capture().find("require cloud backend"), std::string::npos) << capture();
  send_keys("x");
  send_keys("q");
}

}  // namespace
}  // namespace mw::tui::testing
