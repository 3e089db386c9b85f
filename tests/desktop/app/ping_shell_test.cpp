// The agents' pings in the application as it runs: signed in to the hosted
// backend's emulator, the sidebar's count, the ping window answering a ping
// by clicks, and the settings' test ping.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/platform/clock.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

constexpr const char* ping_email = "ann@example.com";
constexpr const char* ping_password = "secret-pass-1";

class PingShellTest : public ShellHome {
 protected:
  PingShellTest() {
    (void)emulator_.auth().add_user(ping_email, ping_password);
    const auto issued = emulator_.auth().sign_in(ping_email, ping_password);
    EXPECT_TRUE(issued);
    if (!issued) return;
    user_id_ = issued->user_id;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(platform::machine_clock().wall_now().time_since_epoch());
    const AuthTokens tokens{.access_token = SecretString(issued->access_token),
                            .refresh_token = SecretString(issued->refresh_token),
                            .user_id = issued->user_id,
                            .email = issued->email,
                            .expires_at = static_cast<std::uint64_t>(now.count() + issued->expires_in)};
    EXPECT_TRUE(DaemonTokenStorage(nullptr, session_dir_.path()).store_tokens(tokens));
  }

  // The shell signed in to the emulator, started and shown.
  void start_signed_in_shell() {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    shell_ = std::make_unique<shell::Shell>(
        shell::ShellOptions{.state = test_options(),
                            .dictation = dictation_switch(),
                            .cloud_endpoint = services::CloudEndpoint{.url = emulator_.base_url(),
                                                                      .anon_key = SecretString(emulator_.anon_key())},
                            .session_store = std::make_unique<DaemonTokenStorage>(nullptr, session_dir_.path())},
        *engine_);
    ASSERT_TRUE(shell_->start());
    QQuickWindow* window = shell_->main_window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }

  std::string seed_ping(const std::string& message, const std::string& input_type) {
    emulator_.seed("agent_notifications",
                   nlohmann::json::array({{{"user_id", user_id_}, {"message", message}, {"input_type", input_type}}}));
    return emulator_.rows("agent_notifications").back()["id"].get<std::string>();
  }
  nlohmann::json ping_row(const std::string& id) {
    for (const auto& row : emulator_.rows("agent_notifications")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  // Waits for the item to be shown, then clicks its middle.
  void click(QQuickWindow* window, const char* name) { click_shown(window, name); }

  cloud::CloudEmulator emulator_;
  TempDir session_dir_;
  std::string user_id_;
};

TEST_F(PingShellTest, APendingPingIsCountedInTheSidebarAndAnsweredInThePingWindow) {
  const std::string id = seed_ping("Deploy the release?", "confirmation");
  start_signed_in_shell();
  QQuickWindow* main = shell_->main_window();
  // The button sits under the tree, which an empty notebook does not show.
  ASSERT_TRUE(QTest::qWaitFor([this] { return shell_->state().is_initialized(); }, 10000));
  QCoro::waitFor(shell_->commands().create_note());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* badge = shown_item(main, "pingBadgeText");
        return badge != nullptr && badge->property("text").toString() == QStringLiteral("1");
      },
      10000))
      << "the sidebar counts the waiting ping";

  click(main, "pingSidebarButton");
  QQuickWindow* pings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (pings = shell_->windows().window("ping-notifications")) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pings));
  click(pings, "pendingRow0");
  click(pings, "yesButton");

  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "responded"; }, 10000));
  EXPECT_EQ(ping_row(id)["response"], "yes");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(pings, "pendingEmpty") != nullptr; }, 10000))
      << "the answered ping leaves the list";
}

TEST_F(PingShellTest, TheSettingsTestPingIsDismissedInTheCloudWhenItsSheetIsDismissed) {
  start_signed_in_shell();
  QQuickWindow* main = shell_->main_window();
  press(main, Qt::Key_Comma, Qt::ControlModifier);
  // The pings' settings are with the general ones.
  click(main, "settingsTab_General");
  click(main, "sendTestPingButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(main, "testResponseSheet") != nullptr; }, 10000));
  ASSERT_EQ(emulator_.rows("agent_notifications").size(), 1U);
  const std::string id = emulator_.rows("agent_notifications").front()["id"].get<std::string>();

  click(main, "dismissButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "dismissed"; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(main, "testResponseSheet") == nullptr; }, 5000));
}

}  // namespace
}  // namespace mw::test
