// Settings mode in the running shell, driven by keys and clicks: the tab
// search and the panes it leads to, and the About pane's update check
// against the tests' loopback update server, through the panes the shell's
// factory makes.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>

#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/desktop/bridge_support/update_source.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/update_server.hpp"

namespace mw::test {
namespace {

class SettingsShellTest : public ShellHome {
 protected:
  void SetUp() override {
    start_shell();
    // The core trusts the test server's certificate and signing key.
    set_update_source(state().core(), {.server_url = "https://updates.invalid",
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

// A word a tab's title does not hold finds it, and the tab found opens its
// pane.
TEST_F(SettingsShellTest, TypingInTheSearchFieldLeavesTheTabsItFinds) {
  struct Case {
    const char* typed;
    const char* found;
    const char* pane;
    const char* left_out;
  } const cases[] = {
      {"mic", "settingsTab_Dictation", "dictationSettingsPane", "settingsTab_Mirrors"},
      {"theme", "settingsTab_Appearance", "appearanceSettingsPane", "settingsTab_Security"},
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(window_, "settingsTab_Account") != nullptr; }, 30000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    click("searchField");
    // Over what the case before left in the field.
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Backspace);
    for (const char key : std::string(c.typed)) QTest::keyClick(window_, key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(window_, "settingsTab_Account") == nullptr; }, 30000));
    EXPECT_NE(shown_item(window_, c.found), nullptr);
    EXPECT_EQ(shown_item(window_, c.left_out), nullptr);
    click(c.found);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(window_, c.pane) != nullptr; }, 30000)) << c.pane;
  }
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
