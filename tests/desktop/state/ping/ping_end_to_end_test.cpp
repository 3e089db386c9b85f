// The whole way of a ping: an agent's insert in the cloud emulator reaches
// the ping service's live channel on the realtime connection, the manager
// shows it through the real notification centre on a private bus, and the
// answer given there (or in the sheet while offline) lands in the row. And
// a real notification server draws it on a headless screen.

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/ping/ping_service.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/services/notifications/notification_server.hpp"
#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/desktop/state/ping/ping_fakes.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/clock_sleeper.hpp"

namespace mw::state::ping_test {
namespace {

using nlohmann::json;
using services::test_support::full_capabilities;
using services::test_support::NotifyCall;
using std::chrono::seconds;

constexpr int deadline_ms = 30000;

class PingEndToEndTest : public services::test_support::RealtimeFeedTest,
                         public services::test_support::NotificationServer {
 protected:
  void SetUp() override {
    RealtimeFeedTest::SetUp();
    const auto opening = open_bus();
    if (!opening.skip.empty()) GTEST_SKIP() << opening.skip;
    ASSERT_TRUE(opening.failure.empty()) << opening.failure;
    start_server(full_capabilities);
  }
  void TearDown() override {
    pinged_.reset();
    pings_.reset();
    mw::work::work_pool().waitForDone();
    close_bus();
    RealtimeFeedTest::TearDown();
  }

  PingNotificationManager& pinged() {
    if (!pinged_) {
      pings_ = std::make_unique<services::PingService>(*manager_, service(), &waits_);
      pinged_ = std::make_unique<PingNotificationManager>(*pings_, centre(), dir_.path() / "config", clock_, waits_);
    }
    return *pinged_;
  }
  // Started, joined, and the pending list read (a ping that came before
  // that is queued without a notification).
  void start_and_join() {
    pinged().start();
    ASSERT_TRUE(until([&] { return pinged().connection_state().is(State::connected); }));
    ASSERT_TRUE(until([&] {
      const auto requests = emulator_.journal().requests();
      return std::ranges::any_of(requests, [](const test::cloud::JournalEntry& entry) {
        return entry.method == "GET" && entry.path == "/rest/v1/agent_notifications" && entry.status == 200;
      });
    }));
    // Its answer is applied with no event of the manager's to wait on: the
    // time that takes, waited out.
    QTest::qWait(300);
  }
  // An agent's question, inserted as the same user elsewhere; its id.
  std::string agent_asks(const std::string& message, const std::string& input_type) {
    send_as_second_device("POST", "/rest/v1/agent_notifications",
                          {{"user_id", user_id_}, {"message", message}, {"input_type", input_type}});
    return emulator_.rows("agent_notifications").back()["id"].get<std::string>();
  }
  json ping_row(const std::string& id) {
    for (const auto& row : emulator_.rows("agent_notifications")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  test::ClockSleeper waits_{clock_};
  std::unique_ptr<services::PingService> pings_;
  std::unique_ptr<PingNotificationManager> pinged_;
};

TEST_F(PingEndToEndTest, AConfirmationAnAgentAsksIsShownAndItsYesLandsInTheRow) {
  start_and_join();
  const std::string id = agent_asks("Deploy now?", "confirmation");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notify_calls().empty(); }, deadline_ms)) << "never shown";
  const NotifyCall shown = notify_calls().front();
  EXPECT_EQ(shown.body, "Deploy now?");
  EXPECT_TRUE(shown.actions.contains("YES_ACTION"));
  round_trip();

  invoke_action(1, "YES_ACTION");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "responded"; }, deadline_ms));
  EXPECT_EQ(ping_row(id)["response"], "yes");
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(closed_ids(), 1U) == 1; }, deadline_ms));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pinged().notification_queue().empty(); }, deadline_ms));
}

TEST_F(PingEndToEndTest, AnAnswerGivenOfflineIsKeptAndSentOnceTheCloudIsBack) {
  start_and_join();
  const std::string id = agent_asks("Which branch?", "text");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pinged().notification_queue().size() == 1; }, deadline_ms));

  // The cloud goes away: every request and websocket upgrade is cut, and
  // the open connection ends.
  emulator_.add_fault(test::cloud::Fault{.kind = test::cloud::Fault::Kind::cut_before_commit});
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{.upgrade = test::cloud::RealtimeBehaviour::Upgrade::refuse});
  emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::reset});
  pinged().respond("main");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pinged().response_error().has_value(); }, deadline_ms));
  EXPECT_EQ(pinged().response_error(), "You're offline. Response will be sent when connected.");
  ASSERT_EQ(pinged().offline_response_queue().size(), 1U);
  EXPECT_EQ(ping_row(id)["status"], "pending");
  ASSERT_TRUE(until([&] { return !pinged().connection_state().is(State::connected); })) << "the channel never went";

  emulator_.journal().clear_faults();
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{});
  // The channel's next attempts, one second of the clock at a time.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (pinged().connection_state().is(State::connected)) return true;
        waits_.advance(seconds(1));
        return false;
      },
      deadline_ms));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping_row(id)["status"] == "responded"; }, deadline_ms));
  EXPECT_EQ(ping_row(id)["response"], "main");
  EXPECT_TRUE(QTest::qWaitFor([&] { return pinged().offline_response_queue().empty(); }, deadline_ms));
}

// The notification as a person sees it: dunst on a headless screen draws
// it in the top right corner, where the screen was black before.
class PingOnScreenTest : public services::test_support::NotificationServerTest {
 protected:
  void TearDown() override {
    manager_.reset();
    mw::work::work_pool().waitForDone();
    mw::test::end_child(dunst_);
    mw::test::end_child(xvfb_);
    NotificationServerTest::TearDown();
  }

  // A headless screen of its own; its display (":N"), empty when it did not
  // come up.
  std::string start_screen() {
    const auto xvfb = mw::test::program_on_path("Xvfb");
    // It writes its display number to the descriptor it is given, once up.
    xvfb_ =
        mw::test::spawn_child({xvfb->string(), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                              mw::test::dbus_child_env());
    std::string number;
    char c = 0;
    while (::read(xvfb_.out, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? std::string() : ":" + number;
  }

  // The mean brightness (0 to 1) of the screen's top right corner.
  double corner_brightness(const std::string& display, const std::string& name) {
    const auto shot = dir_.path() / (name + ".png");
    const auto env = std::map<std::string, std::string>{{"DISPLAY", display}};
    EXPECT_EQ(mw::test::run_child(mw::test::program_on_path("import")->string(), {"-window", "root", shot.string()},
                                  {.env = env})
                  .status,
              0);
    if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) {
      std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    }
    const auto mean = mw::test::run_child(mw::test::program_on_path("convert")->string(),
                                          {shot.string(), "-crop", "440x160+584+0", "-format", "%[fx:mean]", "info:"});
    EXPECT_EQ(mean.status, 0) << mean.err;
    return std::stod(mean.out.empty() ? "0" : mean.out);
  }

  test::TempDir dir_;
  test::ManualClock clock_;
  test::ClockSleeper waits_{clock_};
  FakePings pings_;
  mw::test::SpawnedChild xvfb_;
  mw::test::SpawnedChild dunst_;
  std::unique_ptr<PingNotificationManager> manager_;
};

TEST_F(PingOnScreenTest, APingIsDrawnOnTheScreenByARealNotificationServer) {
  if (!mw::test::program_on_path("Xvfb") || !mw::test::program_on_path("dunst") ||
      !mw::test::program_on_path("import")) {
    GTEST_SKIP() << "Xvfb, dunst or ImageMagick is not installed";
  }
  const std::string display = start_screen();
  ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
  const auto config = dir_.path() / "dunstrc";
  mw::test::write_file(config,
                       "[global]\n    origin = top-right\n    offset = 10x10\n    width = 400\n"
                       "    font = Monospace 12\n");
  auto env = mw::test::dbus_child_env();
  env["DISPLAY"] = display;
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
  const auto dunst = mw::test::program_on_path("dunst");
  dunst_ = mw::test::spawn_child({dunst->string(), "-config", config.string(), "-verbosity", "crit"}, env);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return connection_->interface()->isServiceRegistered(services::test_support::notifications_service); },
      deadline_ms))
      << "dunst never took the notification service";
  EXPECT_EQ(corner_brightness(display, "before"), 0.0);

  manager_ = std::make_unique<PingNotificationManager>(pings_, centre(), dir_.path() / "config", clock_, waits_);
  manager_->start();
  settle();
  ASSERT_TRUE(pings_.handlers.on_new);
  models::AgentNotification ping;
  ping.id = "p1";
  ping.user_id = "user-1";
  ping.message = "Deploy to production?";
  ping.input_type = "confirmation";
  ping.created_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now());
  ping.expires_at = ping.created_at + std::chrono::minutes(10);
  pings_.handlers.on_new(ping);
  EXPECT_TRUE(QTest::qWaitFor([&] { return corner_brightness(display, "after") > 0.05; }, deadline_ms))
      << "nothing drawn where dunst shows notifications";
}

}  // namespace
}  // namespace mw::state::ping_test
