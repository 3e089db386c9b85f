// `marblewick` under tmux opening a notebook on `marblewick server` at
// 127.0.0.1 through the settings screen's "Proxy Connect", both in
// temporary homes.

#include <filesystem>

#include "tests/tui/support/tmux_pane.hpp"

#define MW_BINARY MW_MARBLEWICK_BINARY
#include "tests/server/server_process.hpp"
#undef MW_BINARY

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class ProxyUnderTmux : public TmuxPaneTest {};

TEST_F(ProxyUnderTmux, OpensANotebookOnAServerOnThisMachine) {
  test::ServerProcess server({});
  ASSERT_TRUE(server.serving()) << server.err();
  start_in_home(MW_MARBLEWICK_BINARY, dir_.path() / "home", dir_.path() / "config");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();

  // Settings, General, its last rows: "Proxy Connect" is the fifth from the end.
  send_keys("s");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jlG");
  ASSERT_TRUE(wait_for_text("> Daemon Status")) << capture();
  send_keys("kkkk");
  ASSERT_TRUE(wait_for_text("> Proxy Connect")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter the proxy server URL:")) << capture();
  send_keys("http://127.0.0.1:" + std::to_string(server.port()));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter the authentication token (optional):")) << capture();
  send_key("Enter");
  // The server's notebook: its root directory in the tree.
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  EXPECT_TRUE(wait_for_text("Notes")) << capture();

  // Esc asks whether to leave the notebook; q quits.
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

}  // namespace
}  // namespace mw::tui::testing
