#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

using std::chrono::seconds;
using State = ConnectionState::Kind;

ConnectionState reconnecting(int attempt) {
  return ConnectionState{.kind = State::reconnecting, .attempt = attempt};
}

class RealtimeSupervisionTest : public RealtimeFeedTest {
 protected:
  // The notes and tags feeds open, every state change recorded.
  void open_feeds(rt::RealtimeTimings timings = {}) {
    auto& feeds = service(timings);
    feeds.set_on_connection_state_change([this](ConnectionState state) { states_.push_back(state); });
    feeds.set_on_reconnected([this] { ++reconnections_; });
    ASSERT_TRUE(wait(feeds.subscribe_to_notes(calls_.handlers<realtime::NoteRowChange>(note_row_detail))));
    ASSERT_TRUE(wait(feeds.subscribe_to_tags(calls_.handlers<models::Tag>(tag_detail))));
    // A join still unconfirmed when a test moves the clock on would time
    // out: under load the replies can lag behind the subscriptions.
    settle_replies("phx_join");
  }
  RealtimeStatus status() { return wait(service().status()); }
  // The switches are posted to the service's thread; a status read after
  // one runs after it.
  void pause() {
    service().pause_reconnection();
    (void)status();
  }
  void resume() {
    service().resume_reconnection();
    (void)status();
  }
  // Until the service's state is `state`.
  bool reaches(const ConnectionState& state) {
    return until([&] { return status().connection_state == state; });
  }
  // Until the service's thread has looked at its clock (moved by hand).
  void tick() { wait(service().next_look()); }
  // The connection lost, with no way back until `open_listener`.
  void lose_connection() {
    emulator_.close_listener();
    emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::reset});
  }

  // Until the server has answered every leave the client sent, and the
  // service has had time to see the answers: traffic after the clock moves
  // would count as life.
  void settle_leaves() { settle_replies("phx_leave"); }
  // Until the server has answered every `event` frame the client sent, and
  // the service has had time to see the answers.
  void settle_replies(const std::string& event) {
    ASSERT_TRUE(until([&] {
      std::set<std::string> unanswered;
      for (const auto& frame : emulator_.journal().frames()) {
        if (frame.binary) continue;
        const auto parsed = json::parse(frame.payload, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("ref") || !parsed["ref"].is_string()) continue;
        const std::string ref = parsed["ref"].get<std::string>();
        if (frame.from_client && parsed["event"] == event) unanswered.insert(ref);
        if (!frame.from_client && parsed["event"] == "phx_reply") unanswered.erase(ref);
      }
      return unanswered.empty();
    }));
    // The answers are read from the socket with no event of the service's
    // own to wait on: the time to read them, waited out.
    QTest::qWait(80);
    (void)status();
  }

  Calls calls_;
  std::vector<ConnectionState> states_;
  int reconnections_ = 0;
};

// An outage is tried through to its end, as the daemon tries it: after 1,
// 2, then every 3 s, none the last, so the network's return is noticed
// within 3 s however long the outage was.
TEST_F(RealtimeSupervisionTest, AnOutageIsTriedOneTwoThenEveryThreeSecondsThroughToItsEnd) {
  open_feeds();
  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  for (int attempt = 2; attempt <= 12; ++attempt) {
    const seconds delay(std::min(1 << (attempt - 2), 3));
    clock_.advance(delay - std::chrono::milliseconds(100));
    tick();
    EXPECT_EQ(status().connection_state, reconnecting(attempt - 1)) << "not before " << delay.count() << " s";
    clock_.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(reaches(reconnecting(attempt))) << attempt;
  }
  emulator_.open_listener();
  clock_.advance(seconds(3));
  ASSERT_TRUE(until([&] { return reconnections_ == 1; }));
  EXPECT_EQ(status().channels, (std::vector<std::string>{"notes", "tags"}));
  EXPECT_TRUE(status().events_may_have_been_missed) << "down for half a minute";
  service().forget_missed_events();
  EXPECT_FALSE(status().events_may_have_been_missed);
}

// The desktops one outage cut off do not come back in step: each wait is
// spread over its upper half, at the draw's low end half of it.
TEST_F(RealtimeSupervisionTest, EachWaitIsSpreadOverItsUpperHalf) {
  service_ = std::make_unique<RealtimeService>(
      *manager_, RealtimeServiceSeams{.clock = &clock_, .connection = {.draw = [] { return 0.0; }}});
  open_feeds();
  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  for (int attempt = 2; attempt <= 5; ++attempt) {
    const std::chrono::milliseconds delay(std::min(1000 << (attempt - 2), 3000) / 2);
    clock_.advance(delay - std::chrono::milliseconds(100));
    tick();
    EXPECT_EQ(status().connection_state, reconnecting(attempt - 1)) << "not before " << delay.count() << " ms";
    clock_.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(reaches(reconnecting(attempt))) << attempt;
  }
}

// Down for longer than the access token lives: the session is renewed
// before the feeds offer it again (a join with the expired token is
// refused), and the feeds hear again once joined.
TEST_F(RealtimeSupervisionTest, AnOutageLongerThanTheTokensLifeRenewsTheSessionBeforeTheFeedsJoinAgain) {
  open_feeds();
  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  emulator_.open_listener();
  emulator_.journal().clear();
  // Both clocks, past the token's hour.
  advance(seconds(2 * 3600));
  ASSERT_TRUE(until([&] { return reconnections_ == 1; })) << "the feeds never joined again";
  EXPECT_FALSE(requests_to("POST", "/auth/v1/token").empty()) << "joined again without renewing";
  EXPECT_EQ(status().connection_state.kind, State::connected);
  EXPECT_EQ(status().channels, (std::vector<std::string>{"notes", "tags"}));
  for (const auto& frame : emulator_.journal().frames()) {
    EXPECT_EQ(frame.payload.find("JWT expired"), std::string::npos) << "a join offered the expired token";
  }
  settle_replies("phx_join");
  push_change("notes", "UPDATE", note_row("n1", 2), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 1; })) << "the feed does not hear";
}

TEST_F(RealtimeSupervisionTest, ASuccessAtTheThirdAttemptOpensEveryStoredFeedAndForgetsTheRecentChanges) {
  open_feeds();
  push_change("notes", "UPDATE", note_row("n1", 2), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 1; }));
  ASSERT_EQ(status().tracked_versions, 1U);

  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  clock_.advance(seconds(1));
  ASSERT_TRUE(reaches(reconnecting(2)));
  emulator_.open_listener();
  clock_.advance(seconds(2));
  ASSERT_TRUE(until([&] { return reconnections_ == 1; }));

  const RealtimeStatus after = status();
  EXPECT_EQ(after.connection_state.kind, State::connected);
  EXPECT_EQ(after.channels, (std::vector<std::string>{"notes", "tags"}));
  EXPECT_EQ(after.recent_changes, 0U);
  EXPECT_EQ(after.tracked_versions, 0U);
  EXPECT_EQ(after.reconnect_attempts, 0);
  EXPECT_TRUE(after.token_monitor_running);
  EXPECT_FALSE(after.reconnecting);
  EXPECT_TRUE(after.events_may_have_been_missed) << "three seconds down: what changed meanwhile never came";
  ASSERT_GE(states_.size(), 3U);
  EXPECT_EQ(states_.back().kind, State::connected);

  // The same change again is news after a reconnection, and no gap.
  push_change("notes", "UPDATE", note_row("n1", 5), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 2; }));
  EXPECT_EQ(status().detected_gaps, 0U);
}

TEST_F(RealtimeSupervisionTest, DisconnectingEverythingDuringAWaitStopsTheCycleForGood) {
  open_feeds();
  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  wait(service().disconnect_all());
  emulator_.open_listener();
  const auto joins = client_frames("phx_join").size();
  clock_.advance(seconds(120));
  tick();
  clock_.advance(seconds(400));
  tick();

  const RealtimeStatus after = status();
  EXPECT_EQ(after.connection_state.kind, State::disconnected);
  EXPECT_FALSE(after.reconnecting);
  EXPECT_FALSE(after.token_monitor_running);
  EXPECT_FALSE(after.has_stored_handlers);
  EXPECT_TRUE(after.channels.empty());
  EXPECT_EQ(client_frames("phx_join").size(), joins);
  EXPECT_EQ(reconnections_, 0);
  EXPECT_EQ(emulator_.realtime_sessions(), 0U);
}

TEST_F(RealtimeSupervisionTest, PausingKeepsTheStateAndStopsTheAttempts) {
  open_feeds();
  lose_connection();
  ASSERT_TRUE(reaches(reconnecting(1)));
  pause();
  clock_.advance(seconds(100));
  tick();
  EXPECT_EQ(status().connection_state, reconnecting(1));
  EXPECT_FALSE(status().reconnecting);

  resume();
  tick();
  EXPECT_FALSE(status().reconnecting) << "resuming while reconnecting starts nothing";

  // Forced: from the first attempt again, and on past the fifth until
  // paused.
  service().force_reconnect();
  ASSERT_TRUE(reaches(reconnecting(1))) << "forcing starts again from the first attempt";
  for (int attempt = 2; attempt <= 7; ++attempt) {
    clock_.advance(seconds(std::min(1 << (attempt - 2), 3)));
    ASSERT_TRUE(reaches(reconnecting(attempt)));
  }
  pause();
  clock_.advance(seconds(60));
  tick();
  EXPECT_EQ(status().connection_state, reconnecting(7)) << "paused: no attempt is made";
  EXPECT_FALSE(status().reconnecting);
  resume();
  service().force_reconnect();
  ASSERT_TRUE(reaches(reconnecting(1))) << "resumed and forced: from the first attempt";
}

TEST_F(RealtimeSupervisionTest, TheHeartbeatCheckJudgesSilenceAfterTheGracePeriod) {
  open_feeds();
  // Traffic at 15 s: at the check of 60 s it is exactly 45 s old.
  clock_.advance(seconds(15));
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 1; }));
  clock_.advance(seconds(15));
  tick();
  EXPECT_EQ(status().connection_state.kind, State::connected) << "30 s: within the grace period";
  clock_.advance(seconds(30));
  tick();
  EXPECT_EQ(status().connection_state.kind, State::connected) << "45 s of silence is no failure";
  EXPECT_EQ(status().consecutive_heartbeat_failures, 0);

  // 50 s of silence at the check of 90 s: one failure, the channels kept.
  clock_.advance(seconds(25));
  push_change("notes", "INSERT", note_row("n2", 1), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 2; }));
  clock_.advance(seconds(5));
  tick();
  clock_.advance(seconds(30) + seconds(20));
  tick();
  const RealtimeStatus failed_once = status();
  EXPECT_EQ(failed_once.consecutive_heartbeat_failures, 1);
  EXPECT_EQ(failed_once.connection_state, reconnecting(1));
  EXPECT_TRUE(client_frames("phx_leave").empty()) << "a first failure drops no channel";

  // The reconnection opens the feeds again on the same connection.
  clock_.advance(seconds(1));
  ASSERT_TRUE(until([&] { return reconnections_ == 1; }));
  EXPECT_EQ(status().consecutive_heartbeat_failures, 0);
}

TEST_F(RealtimeSupervisionTest, AConnectionSilentForMoreThanAMinuteIsAZombie) {
  double reported = 0;
  service().set_on_zombie_detected([&](double silence) { reported = silence; });
  open_feeds();
  clock_.advance(seconds(29));
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return calls_.seen.size() == 1; }));
  clock_.advance(seconds(31));
  tick();
  EXPECT_EQ(status().connection_state.kind, State::connected) << "31 s of silence at 60 s";
  clock_.advance(seconds(30));
  ASSERT_TRUE(until([&] { return reported > 0; }));
  EXPECT_DOUBLE_EQ(reported, 61.0);
  EXPECT_TRUE(status().channels.empty()) << "a zombie's channels go at once";
  EXPECT_EQ(status().connection_state, reconnecting(1));
}

TEST_F(RealtimeSupervisionTest, HealthNeedsAChannelTheConnectionAndTrafficWithin45Seconds) {
  open_feeds();
  clock_.advance(seconds(44));
  tick();
  RealtimeHealthMetrics metrics = wait(service().health_metrics());
  EXPECT_TRUE(metrics.is_healthy);
  EXPECT_EQ(metrics.active_channels, 2U);
  EXPECT_FALSE(metrics.has_warnings());

  clock_.advance(seconds(1));
  test::LogCapture log;
  EXPECT_FALSE(wait(service().check_connection_health()));
  EXPECT_TRUE(log.has("error Connection health check failed - triggering reconnection")) << log.text();
  metrics = wait(service().health_metrics());
  EXPECT_FALSE(metrics.is_healthy);
  EXPECT_EQ(metrics.connection_state, reconnecting(1));
}

TEST_F(RealtimeSupervisionTest, TenIdleMinutesWithAnsweredHeartbeatsLeaveAndJoinNothing) {
  open_feeds(rt::RealtimeTimings::scaled(100));
  const auto joins = client_frames("phx_join").size();
  for (int step = 0; step < 20; ++step) {
    clock_.advance(seconds(30));
    until_traffic_since_now();
  }
  EXPECT_EQ(status().connection_state.kind, State::connected);
  EXPECT_TRUE(client_frames("phx_leave").empty());
  EXPECT_EQ(client_frames("phx_join").size(), joins);
  EXPECT_TRUE(wait(service().check_connection_health()));
}

TEST_F(RealtimeSupervisionTest, ASessionWithFiveMinutesLeftIsRefreshedAndItsTokenHandedOn) {
  struct Case {
    seconds left_at_check;
    bool refreshed;
  };
  for (const auto& [left, refreshed] : {Case{seconds(299), true}, Case{seconds(301), false}}) {
    SCOPED_TRACE(left.count());
    service_.reset();
    emulator_.journal().clear();
    const auto expires = static_cast<std::int64_t>(manager_->session()->expires_at);
    const auto now = static_cast<std::int64_t>(unix_seconds(clock_));
    // Opened 300 s (one check period) before the session has `left` left.
    advance(seconds(expires - now) - left - seconds(300));
    open_feeds(rt::RealtimeTimings::scaled(100));
    for (int step = 0; step < 10; ++step) {
      advance(seconds(30));
      until_traffic_since_now();
    }
    const auto refreshes = requests_to("POST", "/auth/v1/token");
    if (refreshed) {
      ASSERT_TRUE(until([&] { return client_frames("access_token").size() == 2; })) << "one per channel";
      EXPECT_EQ(requests_to("POST", "/auth/v1/token").size(), 1U);
      EXPECT_TRUE(client_frames("phx_leave").empty()) << "no leave, no join";
      EXPECT_EQ(client_frames("phx_join").size(), 2U);
    } else {
      EXPECT_TRUE(refreshes.empty());
      EXPECT_TRUE(client_frames("access_token").empty());
    }
  }
}

TEST_F(RealtimeSupervisionTest, AfterTheMachineSleptTheFeedsAreRebuiltFromTheFirstAttempt) {
  service_ =
      std::make_unique<RealtimeService>(*manager_, RealtimeServiceSeams{.clock = &clock_,
                                                                        .awake_clock = &awake_,
                                                                        .connection = {.draw = whole_waits}});
  open_feeds();
  // Time that passes for both clocks is no sleep.
  clock_.advance(seconds(20));
  awake_.advance(seconds(20));
  tick();
  EXPECT_EQ(status().connection_state.kind, State::connected);

  clock_.advance(seconds(600));
  ASSERT_TRUE(reaches(reconnecting(1))) << "ten minutes asleep";
  clock_.advance(seconds(1));
  ASSERT_TRUE(until([&] { return reconnections_ == 1; }));
  EXPECT_EQ(status().channels, (std::vector<std::string>{"notes", "tags"}));
}

TEST_F(RealtimeSupervisionTest, FailedChecksInARowAreCountedUpToFive) {
  open_feeds();
  pause();
  for (const int expected : {1, 2, 3, 4, 5, 5}) {
    // Opening the notes feed again connects and restarts the monitor,
    // without the reset a reconnection makes; its first check comes late
    // (a step of the clock, as after a sleep), past the grace period.
    if (expected > 1) {
      ASSERT_TRUE(wait(service().subscribe_to_notes(calls_.handlers<realtime::NoteRowChange>(note_row_detail))));
      settle_leaves();
    }
    clock_.advance(seconds(61));
    ASSERT_TRUE(until([&] { return status().connection_state.kind == State::disconnected; })) << expected;
    EXPECT_EQ(status().consecutive_heartbeat_failures, expected);
  }
  EXPECT_TRUE(wait(service().health_metrics()).is_heartbeat_failing());
}

}  // namespace
}  // namespace mw::services::test_support
