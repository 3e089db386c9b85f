// Settings mode in the running shell, driven by keys and clicks: the tab
// search, and the About pane's update check against the tests' loopback
// update server, through the panes the shell's factory makes.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>

#include "core/ffi/abi.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/update_server.hpp"

namespace mw::test {
namespace {

class SettingsShellTest : public ShellHome {
 protected:
  void SetUp() override {
    start_shell();
    // The core trusts the test server's certificate and signing key.
    state().core().pointer()->core->set_update_source({.server_url = "https://updates.invalid",
                                                      .public_key = server_.public_key_hex(),
                                                      .transport = server_.transport(),
                                                      .package_lists = home() / "no-package-lists"});
    window_ = shell_->main_window();
    press(window_, Qt::Key_Comma, Qt::ControlModifier);
  }

  void click(const char* name) { click_shown(window_, name); }

  UpdateServer server_;
  ScopedEnv update_server_env_{"MARBLEWICK_UPDATE_SERVER", server_.url()};
  QQuickWindow* window_ = nullptr;
};

TEST_F(SettingsShellTest, TypingInTheSearchFieldLeavesTheTabsItFinds) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(window_, "settingsTab_Account") != nullptr; }, 30000));
  click("searchField");
  for (const char key : std::string("mic")) QTest::keyClick(window_, key);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(window_, "settingsTab_Account") == nullptr; }, 30000));
  EXPECT_NE(shown_item(window_, "settingsTab_Dictation"), nullptr);
  EXPECT_EQ(shown_item(window_, "settingsTab_Mirrors"), nullptr);
}

TEST_F(SettingsShellTest, AboutsCheckForUpdatesShowsTheNewerVersion) {
  (void)server_.publish({.version = "0.9.0"});
  click("settingsTab_About");
  click("aboutCheckForUpdatesButton");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text_of(shown_item(window_, "aboutUpdateStatus")) == QStringLiteral("Version 0.9.0 is available."); },
      30000))
      << text_of(item_named(window_, "aboutUpdateStatus")).toStdString();
  EXPECT_EQ(server_.requests_to(UpdateServer::latest_path).size(), 1u);
}

}  // namespace
}  // namespace mw::test
