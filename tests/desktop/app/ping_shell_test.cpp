// The agents' pings in the application as it runs: signed in to the hosted
// backend's emulator, the sidebar's count, the ping window answering a ping
// by clicks, the settings' test ping, and an answer given offline that
// outlives a quit.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "desktop/state/ping/ping_notification_manager.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/signed_in_shell.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

constexpr const char* ping_email = "ann@example.com";
constexpr const char* ping_password = "secret-pass-1";

class PingShellTest : public SignedInShellHome {
 protected:
  PingShellTest() : SignedInShellHome(ping_email, ping_password) {}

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
};

TEST_F(PingShellTest, APendingPingIsCountedInTheSidebarAndAnsweredInThePingWindow) {
  const std::string id = seed_ping("Deploy the release?", "confirmation");
  start_signed_in_shell();
  QQuickWindow* main = shell_->main_window();
  // The button sits under the tree, which an empty notebook does not show.
  ASSERT_TRUE(QTest::qWaitFor([this] { return shell_->state().is_initialized(); }, 30000));
  QCoro::waitFor(shell_->commands().create_note());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* badge = shown_item(main, "pingBadgeText");
        return badge != nullptr && badge->property("text").toString() == QStringLiteral("1");
      },
      30000))
      << "the sidebar counts the waiting ping";

  click(main, "pingSidebarButton");
  QQuickWindow* pings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (pings = shell_->windows().window("ping-notifications")) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pings));
  click(pings, "pendingRow0");
  click(pings, "yesButton");

  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "responded"; }, 30000));
  EXPECT_EQ(ping_row(id)["response"], "yes");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(pings, "pendingEmpty") != nullptr; }, 30000))
      << "the answered ping leaves the list";
}

TEST_F(PingShellTest, TheSettingsTestPingIsDismissedInTheCloudWhenItsSheetIsDismissed) {
  start_signed_in_shell();
  QQuickWindow* main = shell_->main_window();
  press(main, Qt::Key_Comma, Qt::ControlModifier);
  // The pings' settings are with the general ones.
  click(main, "settingsTab_General");
  click(main, "sendTestPingButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(main, "testResponseSheet") != nullptr; }, 30000));
  ASSERT_EQ(emulator_.rows("agent_notifications").size(), 1U);
  const std::string id = emulator_.rows("agent_notifications").front()["id"].get<std::string>();

  click(main, "dismissButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "dismissed"; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(main, "testResponseSheet") == nullptr; }, 30000));
}

TEST_F(PingShellTest, AnAnswerQueuedOfflineOutlivesAQuitAndTheNextStartSendsIt) {
  const std::string id = seed_ping("Which branch?", "text");
  start_signed_in_shell();
  state::PingNotificationManager& pings = shell_->cloud()->ping_manager();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings.notification_queue().size() == 1; }, 30000))
      << "the pending ping was not loaded";

  // The cloud goes away: every request is cut.
  emulator_.add_fault(cloud::Fault{.kind = cloud::Fault::Kind::cut_before_commit});
  pings.respond("main");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings.offline_response_queue().size() == 1; }, 30000))
      << pings.response_error().value_or("no response error");
  EXPECT_EQ(ping_row(id)["status"], "pending");

  // Quit, as the application lets its services go.
  shell_.reset();
  engine_.reset();
  const std::filesystem::path kept = config_dir() / std::string(state::OfflineResponses::file_name);
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_NE(read_file(kept).find(id), std::string::npos) << read_file(kept);

  // Started again with the cloud back: the answer kept is sent.
  emulator_.journal().clear_faults();
  start_signed_in_shell();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "responded"; }, 30000)) << ping_row(id).dump();
  EXPECT_EQ(ping_row(id)["response"], "main");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell_->cloud()->ping_manager().offline_response_queue().empty(); }, 30000));
}

}  // namespace
}  // namespace mw::test
