// The ping settings screen: the shared "pingEnabled" switch, and the test
// ping made by the real ping service on the emulator, answered from its
// sheet or dismissed with it.

#include <gtest/gtest.h>

#include <QSettings>

#include <string>

#include "desktop/views/windows/ping/settings_state.hpp"
#include "tests/desktop/views/ping/ping_views_home.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace ping_settings_tests {

using views::ping::PingSettingsState;

TEST(PingSettingsSwitch, PingsAreOnUntilSwitchedOffAndTheChoiceIsKept) {
  TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "desktop.ini").string());
  class NoPings final : public views::ping::TestPings {
   public:
    state::ProviderTask<models::AgentNotification> send_test_notification() override {
      co_return std::unexpected(models::MarblewickError{});
    }
    state::ProviderTask<void> respond(std::string, std::string) override { co_return state::ProviderResult<void>{}; }
    state::ProviderTask<void> dismiss(std::string) override { co_return state::ProviderResult<void>{}; }
  } pings;
  {
    QSettings preferences(file, QSettings::IniFormat);
    PingSettingsState screen(pings, &preferences);
    EXPECT_TRUE(screen.ping_enabled()) << "no stored value reads as on";
    screen.set_ping_enabled(false);
    EXPECT_FALSE(screen.ping_enabled());
  }
  QSettings again(file, QSettings::IniFormat);
  EXPECT_EQ(again.value("pingEnabled"), QVariant(false)) << "stored under the shared key";
  PingSettingsState next(pings, &again);
  EXPECT_FALSE(next.ping_enabled());

  PingSettingsState this_run_only(pings, nullptr);
  EXPECT_TRUE(this_run_only.ping_enabled());
  this_run_only.set_ping_enabled(false);
  EXPECT_FALSE(this_run_only.ping_enabled());
}

TEST(PingSettingsTexts, TheScreenNamesTheTwoSetUpCommands) {
  EXPECT_EQ(PingSettingsState::setup_add_command(),
            "claude mcp add --transport stdio marblewick-ping -- marblewick-ping");
  EXPECT_EQ(PingSettingsState::setup_auth_command(), "marblewick-ping auth");
  EXPECT_EQ(PingSettingsState::test_label(), "Send Test Ping");
}

class PingSettingsTest : public PingViewsHome {
 protected:
  views::ping::ServiceTestPings service_pings_{*pings_};
  PingSettingsState screen_{service_pings_, nullptr};
};

TEST_F(PingSettingsTest, TheTestPingOpensItsSheetAndItsAnswerReachesTheCloud) {
  auto testing = screen_.send_test_ping();
  EXPECT_TRUE(screen_.is_testing_ping());
  EXPECT_FALSE(screen_.test_button_enabled());
  wait(std::move(testing));
  EXPECT_FALSE(screen_.is_testing_ping());
  EXPECT_TRUE(screen_.test_button_enabled());
  EXPECT_FALSE(screen_.show_error());
  ASSERT_TRUE(screen_.test_notification());
  EXPECT_TRUE(screen_.show_test_response());
  const std::string id = screen_.test_notification()->id;
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "pending");
  EXPECT_FALSE(screen_.test_notification()->effective_options().value_or(std::vector<std::string>{}).empty());

  wait(screen_.respond_to_test("Option A"));
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
  EXPECT_EQ(row_of("agent_notifications", id)["response"], "Option A");
  EXPECT_TRUE(row_of("agent_notifications", id)["responded_device_id"].is_null());

  // Closing the sheet after the answer leaves the answer as it is.
  wait(screen_.dismiss_test_response());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.test_notification());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
}

TEST_F(PingSettingsTest, DismissingTheSheetDismissesTheTestPingInTheCloud) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  wait(screen_.dismiss_test_response());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.test_notification());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "dismissed");
}

TEST_F(PingSettingsTest, AFailedTestShowsTheErrorAndLeavesTheEarlierPing) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string first = screen_.test_notification()->id;
  // Closed by the platform: the ping is kept.
  screen_.set_show_test_response(false);
  EXPECT_TRUE(screen_.test_notification());

  emulator_.add_fault(cloud::Fault{.method = "POST",
                                   .path = "/rest/v1/agent_notifications",
                                   .status = 500,
                                   .body = R"({"message":"the server is down"})"});
  wait(screen_.send_test_ping());
  EXPECT_TRUE(screen_.show_error());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.is_testing_ping());
  EXPECT_NE(screen_.error_alert_message().toStdString().find("the server is down"), std::string::npos)
      << screen_.error_alert_message().toStdString();
  ASSERT_TRUE(screen_.test_notification());
  EXPECT_EQ(screen_.test_notification()->id, first);

  // The next press starts without the old message.
  screen_.set_show_error(false);
  emulator_.journal().clear_faults();
  auto next = screen_.send_test_ping();
  EXPECT_EQ(screen_.error_message(), "");
  wait(std::move(next));
  EXPECT_NE(screen_.test_notification()->id, first);
}

TEST_F(PingSettingsTest, ARefusedAnswerShowsNothing) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  ASSERT_TRUE(wait(service_pings_.dismiss(id)));
  wait(screen_.respond_to_test("Option A"));
  EXPECT_FALSE(screen_.show_error());
  EXPECT_EQ(screen_.error_message(), "");
  EXPECT_TRUE(screen_.show_test_response());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "dismissed");
}

}  // namespace ping_settings_tests
}  // namespace mw::test
