#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include "desktop/services/ping/ping_service.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

using std::chrono::seconds;
using Kind = models::MarblewickErrorKind;
using PingState = PingConnectionState::Kind;

constexpr const char* pings_table = "agent_notifications";

// The ping service over the realtime service of the fixture; its waits end
// only when the test moves the clock through `waits_`.
class PingChannelTest : public RealtimeFeedTest {
 protected:
  void TearDown() override {
    pings_.reset();
    RealtimeFeedTest::TearDown();
    // A wait the service queued on Qt's pool may start only now, ended at
    // once by its stopped token, but still through `waits_`: it must not
    // outlive it.
    ASSERT_TRUE(mw::work::work_pool().waitForDone(60000));
    // Such a wait, stopped as it began, resumes through the event loop too.
    QCoreApplication::sendPostedEvents();
  }

  PingService& pings(rt::RealtimeTimings timings = {}) {
    if (!pings_) pings_ = std::make_unique<PingService>(*manager_, service(timings), &waits_);
    return *pings_;
  }

  PingHandlers recording() {
    return PingHandlers{
        .on_new = [this](models::AgentNotification ping) { calls_.add("new:" + ping.message); },
        .on_responded = [this](std::string id) { calls_.add("answered:" + id); },
        .on_connection_state_change = [this](PingConnectionState state) { states_.push_back(state.kind); },
    };
  }
  // Returns once the heartbeat's first wait has begun, so that the waits a
  // test steps through next are the ones it means.
  void subscribe(rt::RealtimeTimings timings = {}) {
    auto subscribed = wait(pings(timings).subscribe_to_pings(recording()));
    ASSERT_TRUE(subscribed) << subscribed.error().localized_description;
    ASSERT_TRUE(until([&] { return waits_.waiting_for(PingService::heartbeat_interval) == 1; })) << trace();
  }

  json ping_row(const std::string& status, const std::string& message = "Deploy now?") {
    return {{"id", "6d0f4c1e-2b7a-4c1e-9a51-3f2d9d8b7c10"},
            {"user_id", user_id_},
            {"message", message},
            {"status", status},
            {"created_at", realtime_stamp},
            {"expires_at", "2099-01-01T00:00:00.000Z"}};
  }
  // Moves the clock through the ping service's waits; the ones it ends
  // resume through the event loop, here.
  void advance(std::chrono::nanoseconds by) {
    waits_.advance(by);
    QCoreApplication::sendPostedEvents();
  }
  // As advance, once a wait of `wait` has begun at the clock's present
  // reading: moving the clock before it begins would put its end out of reach.
  void step(std::chrono::nanoseconds wait, std::chrono::nanoseconds by) {
    ASSERT_TRUE(until([&] { return waits_.waiting_for(wait) > 0; })) << trace();
    advance(by);
  }
  void step(std::chrono::nanoseconds wait) { step(wait, wait); }
  // Resets the connection and waits for the first attempt's wait to begin
  // and the heartbeat's own wait to end with the channel.
  void lose_connection() {
    emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::reset});
    ASSERT_TRUE(until([&] {
      return !states_.empty() && states_.back() == PingState::reconnecting &&
             waits_.waiting_for(PingService::base_reconnect_delay) == 1 && waits_.waiting() == 1;
    })) << trace();
  }
  std::string trace() const {
    std::string out;
    for (auto state : states_) out += std::to_string(static_cast<int>(state)) + " ";
    return out + "waiting " + std::to_string(waits_.waiting()) + " started " + std::to_string(waits_.started()) +
           " cancelled " + std::to_string(waits_.cancelled());
  }
  int count(PingState state) const { return static_cast<int>(std::ranges::count(states_, state)); }
  std::size_t ping_joins() {
    std::size_t joins = 0;
    for (auto& join : client_frames("phx_join")) {
      for (const auto& entry : join["payload"]["config"]["postgres_changes"]) {
        if (entry["table"] == pings_table) {
          ++joins;
          break;
        }
      }
    }
    return joins;
  }

  test::ClockSleeper waits_{clock_};
  std::unique_ptr<PingService> pings_;
  Calls calls_;
  std::vector<PingState> states_;
};

TEST_F(PingChannelTest, NothingJoinsWithoutHandlersOrAClient) {
  auto unjoined = wait(pings().connect_channel());
  ASSERT_FALSE(unjoined);
  EXPECT_EQ(unjoined.error().app_error->description(), "Invalid state: Handlers not set. Call subscribeToPings first.");
  auto unsubscribed = wait(pings().reconnect());
  ASSERT_FALSE(unsubscribed);
  EXPECT_EQ(unsubscribed.error().app_error->description(),
            "Invalid state: Not subscribed. Call subscribeToPings first.");
  EXPECT_TRUE(states_.empty());
  EXPECT_EQ(pings().connection_state().kind, PingState::disconnected);
}

TEST_F(PingChannelTest, WithoutAConfiguredClientSubscribingFailsBeforeAnyStateChange) {
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path() / "other"),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  RealtimeService channels(unconfigured, RealtimeServiceSeams{.clock = &clock_});
  PingService service(unconfigured, channels, &waits_);
  auto subscribed = wait(service.subscribe_to_pings(recording()));
  ASSERT_FALSE(subscribed);
  EXPECT_EQ(subscribed.error().app_error->kind, Kind::notInitialized);
  EXPECT_TRUE(states_.empty());
  // The handlers stay: the failure of a reconnect is the client's, not theirs.
  auto again = wait(service.reconnect());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().app_error->kind, Kind::notInitialized);
}

TEST_F(PingChannelTest, TheChannelJoinsInsertsAndUpdatesOfPingsOnTheFeedsOwnConnection) {
  ASSERT_TRUE(wait(service().subscribe_to_notes(calls_.handlers<realtime::NoteRowChange>(note_row_detail))));
  subscribe();
  EXPECT_EQ(states_, (std::vector<PingState>{PingState::connecting, PingState::connected}));
  EXPECT_EQ(emulator_.realtime_sessions(), 1U) << "one socket for the feeds and the pings";

  const auto join = join_for(pings_table);
  ASSERT_TRUE(join);
  std::vector<std::string> events;
  for (const auto& entry : (*join)["payload"]["config"]["postgres_changes"]) {
    EXPECT_EQ(entry["schema"], "public");
    EXPECT_FALSE(entry.contains("filter"));
    events.push_back(entry["event"].get<std::string>());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"INSERT", "UPDATE"}));
  const auto status = wait(service().status());
  EXPECT_EQ(status.channels, (std::vector<std::string>{"agent-notifications-changes", "notes"}));
}

TEST_F(PingChannelTest, InsertsOfPendingPingsAndUpdatesThatCloseOneReachTheSubscriber) {
  subscribe();
  test::LogCapture log;
  struct Case {
    const char* type;
    json row;
    const char* seen;  // nullptr: nothing reaches the subscriber
  };
  json stranger = ping_row("pending", "Not yours");
  stranger["user_id"] = "0b5e6f2a-1111-4a2b-8c3d-9e8f7a6b5c4d";
  json unreadable = ping_row("pending");
  unreadable.erase("message");
  const std::vector<Case> cases = {
      {"INSERT", ping_row("pending"), "new:Deploy now?"},
      {"INSERT", ping_row("responded"), nullptr},
      // A status of none of the four words is no pending ping.
      {"INSERT", ping_row("Pending"), nullptr},
      {"INSERT", stranger, nullptr},
      {"INSERT", unreadable, nullptr},
      {"UPDATE", ping_row("responded"), "answered:6d0f4c1e-2b7a-4c1e-9a51-3f2d9d8b7c10"},
      {"UPDATE", ping_row("dismissed"), "answered:6d0f4c1e-2b7a-4c1e-9a51-3f2d9d8b7c10"},
      {"UPDATE", ping_row("expired"), "answered:6d0f4c1e-2b7a-4c1e-9a51-3f2d9d8b7c10"},
      {"UPDATE", ping_row("pending"), nullptr},
      {"UPDATE", ping_row("Responded"), nullptr},
  };
  for (const auto& test : cases) {
    calls_.seen.clear();
    push_change(pings_table, test.type, test.row, json::object());
    // A row pushed after it shows that the one before was handled.
    push_change(pings_table, "INSERT", ping_row("pending", "marker"), json::object());
    ASSERT_TRUE(until([&] { return !calls_.seen.empty() && calls_.seen.back() == "new:marker"; }));
    const std::vector<std::string> expected = test.seen == nullptr ? std::vector<std::string>{"new:marker"}
                                                                   : std::vector<std::string>{test.seen, "new:marker"};
    EXPECT_EQ(calls_.seen, expected) << test.type << " " << test.row.dump();
  }
  EXPECT_FALSE(calls_.off_gui_thread);
  EXPECT_EQ(log.lines_starting("error Failed to decode Realtime insertion: ").size(), 2U);
  EXPECT_EQ(log.lines_starting("error Failed to decode Realtime update: ").size(), 1U);
  EXPECT_EQ(log.lines_containing("Not yours").size(), 0U);
}

TEST_F(PingChannelTest, APingAnAgentCreatesArrivesLive) {
  subscribe();
  send_as_second_device("POST", "/rest/v1/agent_notifications",
                        {{"user_id", user_id_}, {"message", "Ship it?"}, {"options", {"Yes", "No"}}});
  ASSERT_TRUE(until([&] { return calls_.seen == std::vector<std::string>{"new:Ship it?"}; }));
}

TEST_F(PingChannelTest, AfterTheConnectionIsLostTheChannelIsJoinedAgainOneSecondLater) {
  subscribe();
  const auto joins = ping_joins();
  lose_connection();
  step(seconds(1));
  ASSERT_TRUE(until([&] { return states_.back() == PingState::connected; }));
  EXPECT_EQ(states_, (std::vector<PingState>{PingState::connecting, PingState::connected, PingState::reconnecting,
                                             PingState::connecting, PingState::connected}));
  EXPECT_EQ(ping_joins(), joins + 1);
  push_change(pings_table, "INSERT", ping_row("pending", "after"), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen == std::vector<std::string>{"new:after"}; }));
}

TEST_F(PingChannelTest, FiveRefusedJoinsOneTwoFourEightAndSixteenSecondsApartLeaveItFailed) {
  subscribe();
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{.ignore_joins = true});
  lose_connection();
  int attempt = 0;
  for (const int delay : {1, 2, 4, 8, 16}) {
    ++attempt;
    const auto joins = ping_joins();
    step(seconds(delay), seconds(delay) - std::chrono::milliseconds(1));
    EXPECT_EQ(ping_joins(), joins) << "joined before " << delay << " s";
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(until([&] { return ping_joins() == joins + 1; })) << delay;
    // The join is given up after ten seconds unanswered.
    clock_.advance(seconds(10));
    ASSERT_TRUE(until([&] { return count(PingState::failed) >= attempt; })) << delay << " " << trace();
  }
  ASSERT_TRUE(until([&] { return count(PingState::failed) == 6; })) << "the last: attempts used up";
  EXPECT_EQ(pings().connection_state().kind, PingState::failed);
  ASSERT_TRUE(pings().connection_state().error);
  EXPECT_EQ(pings().connection_state().error->app_error->description(),
            "Network error: Max reconnection attempts reached");
  advance(seconds(60));
  EXPECT_EQ(waits_.waiting(), 0) << "no sixth attempt";
}

TEST_F(PingChannelTest, SubscribingAgainDuringAReconnectionWaitEndsThatRun) {
  subscribe();
  lose_connection();
  subscribe();
  const auto joins = ping_joins();
  advance(seconds(1));
  // A join that should not come has no event to wait on: the time one
  // would take, waited out.
  QTest::qWait(300);
  EXPECT_EQ(ping_joins(), joins) << trace();
  EXPECT_EQ(waits_.waiting(), 1) << "only the heartbeat's";
  EXPECT_EQ(pings().connection_state().kind, PingState::connected);
}

TEST_F(PingChannelTest, TenIdleMinutesWithAnsweredHeartbeatsLeaveNothing) {
  const auto timings = rt::RealtimeTimings::scaled(100);
  subscribe(timings);
  for (int round = 0; round < 20; ++round) {
    step(seconds(30));
    until_traffic_since_now();
  }
  EXPECT_EQ(pings().connection_state().kind, PingState::connected);
  EXPECT_TRUE(client_frames("phx_leave").empty());
  EXPECT_EQ(ping_joins(), 1U);
  EXPECT_EQ(states_, (std::vector<PingState>{PingState::connecting, PingState::connected}));
}

TEST_F(PingChannelTest, AChannelSilentPastTheTimeoutIsLeftAndJoinedAgain) {
  // Heartbeats go unanswered: only the join and the rows count.
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{.ignore_heartbeats = true});
  subscribe();
  test::LogCapture log;
  // The checks at 30, 60 and 90 s fall in the grace period: each is over
  // once the heartbeat's next wait has begun, the channel still held.
  for (int check = 0; check < 3; ++check) step(seconds(30));
  ASSERT_TRUE(until([&] { return waits_.waiting_for(PingService::heartbeat_interval) == 1; })) << trace();
  EXPECT_EQ(states_.back(), PingState::connected);
  // At 120 s: 120 s of silence.
  step(seconds(30));
  ASSERT_TRUE(until([&] { return states_.back() == PingState::reconnecting; })) << trace();
  EXPECT_EQ(log.lines_starting("error Ping heartbeat: no message for 120s (timeout: 90s), reconnecting").size(), 1U);
  ASSERT_TRUE(until([&] { return !client_frames("phx_leave").empty(); }));
  step(seconds(1));
  ASSERT_TRUE(until([&] { return states_.back() == PingState::connected; }));
  EXPECT_EQ(states_, (std::vector<PingState>{PingState::connecting, PingState::connected, PingState::disconnected,
                                             PingState::reconnecting, PingState::connecting, PingState::connected}));
}

TEST_F(PingChannelTest, UnsubscribingTellsTheFormerSubscriberNothingAndLeavesNoWork) {
  subscribe();
  const auto before = states_;
  wait(pings().unsubscribe());
  EXPECT_EQ(states_, before);
  EXPECT_EQ(pings().connection_state().kind, PingState::disconnected);
  ASSERT_TRUE(until([&] { return !client_frames("phx_leave").empty(); }));
  ASSERT_TRUE(until([&] { return waits_.waiting() == 0; }));
  // The old channel's end schedules nothing.
  emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::reset});
  // Work that should not be scheduled has no event to wait on.
  QTest::qWait(300);
  EXPECT_EQ(waits_.waiting(), 0);
  push_change(pings_table, "INSERT", ping_row("pending"), json::object());
  wait_out_a_stray_delivery();
  EXPECT_TRUE(calls_.seen.empty());
}

}  // namespace
}  // namespace mw::services::test_support
