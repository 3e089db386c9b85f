// The realtime connection against the emulator at scaled timings: connect,
// heartbeats and dead connections, joins and their time-out, the frame
// limit, reconnection with back-off and rejoins, lost events, tokens,
// leaving a channel, and teardown in every state and as the process ends.

#include <algorithm>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>

#include "core/supabase/realtime/io_thread.hpp"
#include "core/supabase/realtime/websocket.hpp"
#include "tests/core/supabase/realtime/realtime_fixture.hpp"
#include "tests/core/supabase/realtime/sample_rows.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase::realtime {
namespace {

using namespace test_support;
using test::cloud::RealtimeAction;
using test::cloud::RealtimeBehaviour;
using test::LogCapture;

// Whether the emulator has answered a channel's join: changes seeded
// before that are not sent.
bool join_answered(test::cloud::CloudEmulator& emulator) {
  // Looks for a frame from the emulator that is a `phx_reply` and also names a `realtime:public:`
  // topic; replies to heartbeats lack such a topic and must not count. It searches the whole
  // journal and does not say which channel was answered, so a test that connects more than once
  // has to clear the journal first.
  return std::ranges::any_of(emulator.journal().frames(), [](const auto& frame) {
    return !frame.from_client && frame.payload.find("phx_reply") != std::string::npos &&
           frame.payload.find("realtime:public:") != std::string::npos;
  });
}

// Takes one connection through loss and recovery: join, three unanswered heartbeats, a back-off of
// one scaled second, a rejoin on the same topic with a new ref, and last a late reply to the old
// ref. The refs matter because a reply is matched by them, and the topic stays the same across the
// two joins.
TEST_F(RealtimeTest, UnansweredHeartbeatsEndTheConnectionAndTheChannelsAreRejoined) {
  const auto timings = RealtimeTimings::scaled(100);
  auto rt = client(timings);
  ASSERT_TRUE(rt->connect());
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
  auto handle = rt->subscribe(tables({"notes"}));
  ASSERT_TRUE(handle) << handle.error().display();
  const std::string topic = rt->channel_topics().at(0);
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic),
            (std::vector<std::string>{"Connected", "SubscriptionConfirmed " + topic}));
  // Kept from the first join, because the rejoin must use another and the late reply at the end is
  // sent with this one.
  const std::string old_ref = client_frames(emulator, "phx_join").at(0)["ref"];

  // The socket stays open and the emulator merely stops answering, so the client has to find the
  // loss by itself.
  emulator.set_realtime({.ignore_heartbeats = true});
  EXPECT_EQ(events_until(*rt, "Reconnecting 1"),
            (std::vector<std::string>{"Disconnected Connection appears dead: 3 consecutive heartbeats unanswered",
                                      "Reconnecting 1"}));
  emulator.set_realtime({});
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic),
            (std::vector<std::string>{"Reconnected 1", "SubscriptionConfirmed " + topic}));
  EXPECT_EQ(backoffs.in_units(timings.second).at(0), 1);

  // Three heartbeats went unanswered; the fourth tick found the connection
  // dead. The new connection's first frame is the rejoin on the old topic.
  const auto frames = client_frames(emulator);
  // The names sit at the same positions as the frames, so an iterator found in one gives the index
  // into the other.
  std::vector<std::string> events;
  for (const auto& frame : frames) events.push_back(frame["event"]);
  const auto first_join = std::find(events.begin(), events.end(), "phx_join");
  const auto rejoin = std::find(first_join + 1, events.end(), "phx_join");
  ASSERT_NE(rejoin, events.end());
  const auto& rejoined = frames[static_cast<std::size_t>(rejoin - events.begin())];
  EXPECT_EQ(rejoined["topic"], topic);
  // The rejoin is a new join to the service: its ref is fresh, `join_ref` repeats that ref, and
  // the token goes along again.
  EXPECT_NE(rejoined["ref"], old_ref);
  EXPECT_EQ(rejoined["ref"], rejoined["join_ref"]);
  EXPECT_EQ(rejoined["payload"]["access_token"], token);
  std::size_t heartbeats_after_loss = 0;
  // Counts from the first join up to the rejoin. A heartbeat answered before the emulator fell
  // silent counts too, hence at least three and not exactly three.
  for (auto at = first_join; at != rejoin; ++at) heartbeats_after_loss += *at == "heartbeat";
  EXPECT_GE(heartbeats_after_loss, 3u);
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});

  // A late answer to the old join confirms nothing.
  emulator.realtime_act({.kind = RealtimeAction::Kind::text,
                         .payload = nlohmann::json{{"topic", topic},
                                                   {"event", "phx_reply"},
                                                   {"payload", {{"status", "ok"}}},
                                                   {"ref", old_ref},
                                                   {"join_ref", old_ref}}
                                        .dump()});
  emulator.realtime_act({.kind = RealtimeAction::Kind::text,
                         .payload = R"({"topic":"t","event":"marker","payload":null})"});
  // Frames are handled in order. The marker was sent after the late reply, so a confirmation would
  // have to come before it in this list.
  EXPECT_EQ(events_until(*rt, "Unknown marker"), (std::vector<std::string>{"Unknown marker"}));
}

TEST_F(RealtimeTest, RepliesWithoutJoinRefConfirmByTheirRef) {
  // In this form a reply carries no `join_ref`, so the channel has to be found by the reply's own
  // `ref`, which is the ref the join was sent with.
  emulator.set_realtime({.legacy_form = true});
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  ASSERT_TRUE(rt->subscribe(tables({"notes"})));
  const std::string topic = rt->channel_topics().at(0);
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic),
            (std::vector<std::string>{"Connected", "SubscriptionConfirmed " + topic}));
}

TEST_F(RealtimeTest, AnIgnoredJoinIsGivenUpAndNotRejoined) {
  emulator.set_realtime({.ignore_joins = true});
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  ASSERT_TRUE(rt->subscribe(tables({"notes"})));
  const std::string topic = rt->channel_topics().at(0);
  // The join time-out is an event of its own, not a disconnect, and the topic is no longer listed
  // once it has been reported.
  EXPECT_EQ(events_until(*rt, "Error subscription join timeout for topic: " + topic),
            (std::vector<std::string>{"Connected", "Error subscription join timeout for topic: " + topic}));
  EXPECT_TRUE(rt->channel_topics().empty());
  // Two more heartbeats go out and come back: the channel is not tried again.
  const auto seen = client_frames(emulator, "heartbeat").size();
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "heartbeat").size() >= seen + 2; }));
  // Heartbeats serve as the clock: two more of them have passed with the number of joins still at
  // one.
  EXPECT_EQ(client_frames(emulator, "phx_join").size(), 1u);
}

// Makes a JSON frame of exactly `size` bytes by padding the payload with `x`. The fixed text takes
// 40 bytes, so a frame of 1048576 holds 1048536 of them. `size` must be at least 40, as the
// subtraction is unsigned and would wrap to a huge length below that.
std::string frame_of_size(std::size_t size) {
  const std::string head = R"({"topic":"t","event":"big","payload":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(RealtimeTest, FramesUpToTheLimitAreReadAndLongerOnesRefusedWhileTheLoopGoesOn) {
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  ASSERT_EQ(events_until(*rt, "Connected"), (std::vector<std::string>{"Connected"}));
  // Sent whole and in four pieces, because the limit applies to the message put together, not to
  // one piece. The longest allowed frame goes first and the one a byte longer second, so both
  // sides of the limit are tried on one connection.
  for (const std::size_t pieces : {std::size_t{1}, std::size_t{4}}) {
    emulator.realtime_act(
        {.kind = RealtimeAction::Kind::fragmented, .payload = frame_of_size(max_frame_bytes), .pieces = pieces});
    emulator.realtime_act(
        {.kind = RealtimeAction::Kind::fragmented, .payload = frame_of_size(max_frame_bytes + 1), .pieces = pieces});
    // What the refused frame carried is lost: the consumer is told to catch up.
    const std::string catch_up = "FullSyncRequired 1 event(s) dropped due to channel backpressure";
    EXPECT_EQ(events_until(*rt, catch_up),
              (std::vector<std::string>{"Unknown big", "Error Message too large: 1048577 bytes (max 1048576)",
                                        catch_up}));
    // The lost frame was counted as one dropped event; taking the notice sets the count back to
    // zero.
    EXPECT_EQ(rt->health().dropped_events, 0u);
  }
  LogCapture logs;
  // Three frames in a row: text that is no JSON gives an error event, a binary frame gives
  // nothing, and the well-formed one after them still arrives.
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = "not json"});
  emulator.realtime_act({.kind = RealtimeAction::Kind::binary, .payload = "ignored"});
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = R"({"topic":"t","event":"after","payload":{}})"});
  EXPECT_EQ(events_until(*rt, "Unknown after"), (std::vector<std::string>{"Error Connection error", "Unknown after"}));
  const auto text = logs.text();
  EXPECT_NE(text.find("error Failed to parse Phoenix message"), std::string::npos) << text;
  EXPECT_NE(text.find("error Failed to handle incoming message error=realtime connection failed: message parse error"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("not json"), std::string::npos) << "frames stay out of the log";
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
}

// The client reads the upgrade's reply, and may be handed frames, before the
// service's side of the handshake has ended.
TEST_F(RealtimeTest, FramesSentAsTheUpgradeIsTakenArriveIntactAfterIt) {
  emulator.set_realtime(
      {.on_upgrade = {
           {.kind = RealtimeAction::Kind::text, .payload = R"({"topic":"t","event":"first","payload":{}})"},
           {.kind = RealtimeAction::Kind::fragmented, .payload = frame_of_size(64 * 1024), .pieces = 4},
       }});
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  std::vector<std::string> seen;
  // Takes at most three events. A frame lost with the bytes of the upgrade reply would leave the
  // list short, and one cut wrongly would show as another event.
  for (int i = 0; i < 3; ++i) {
    if (const auto event = next_event(*rt)) seen.push_back(describe(*event));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Connected", "Unknown first", "Unknown big"}));
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
}

TEST_F(RealtimeTest, ConnectRunsOneAttemptAtATimeAndBoundsItsWait) {
  emulator.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::silent});
  auto rt = client();
  // `connect` blocks until it has an answer, so the first call runs on a thread of its own. The
  // wait for `Connecting` below makes sure it is under way before the second call is made.
  auto first = std::async(std::launch::async, [&] { return rt->connect(); });
  ASSERT_TRUE(eventually([&] { return rt->state().kind == ConnectionState::Kind::Connecting; }));
  const auto second = rt->connect();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().display(), "realtime connection failed: connection attempt already in progress");
  // The refusal of the second call leaves the first to run on to its own time-out.
  const auto timed_out = first.get();
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().display(), "realtime connection failed: connection timeout");

  emulator.set_realtime({});
  EXPECT_TRUE(rt->connect()) << "the flag was cleared";
  EXPECT_TRUE(rt->connect()) << "already connected";
}

TEST_F(RealtimeTest, FailedOpeningsSayConnectionFailedAndLeaveTheStateConnecting) {
  LogCapture logs;
  // Builds a client, tries once and gives back the error text, or `connected`. The timings in the
  // seams passed are replaced by scaled ones. The state check records that a failed first connect
  // leaves `Connecting` behind and does not go to `Disconnected`.
  const auto fails = [&](RealtimeConfig config, RealtimeSeams seams = {}) {
    seams.timings = RealtimeTimings::scaled(100);
    RealtimeClient rt(std::move(config), std::move(seams));
    const auto connected = rt.connect();
    EXPECT_EQ(rt.state(), ConnectionState{ConnectionState::Kind::Connecting});
    return connected ? std::string("connected") : connected.error().display();
  };
  const std::string failed = "realtime connection failed: connection failed";
  EXPECT_EQ(fails(RealtimeConfig::make(emulator.base_url(), "wrong key")), failed);
  // In a URL `#` starts the fragment, which is not sent. Pasted in as it is, this key would be cut
  // back to the right one and be accepted.
  EXPECT_EQ(fails(RealtimeConfig::make(emulator.base_url(), emulator.anon_key() + "#x")), failed);
  // A line break in the address could start a header line of its own in the upgrade request, so no
  // connection is made.
  EXPECT_EQ(fails(RealtimeConfig::make(emulator.base_url() + "\r\nX: y", emulator.anon_key())), failed);
  // Plain ws:// beyond this machine would carry the token in clear.
  EXPECT_EQ(fails(RealtimeConfig::make("http://realtime.example.com", emulator.anon_key()),
                  RealtimeSeams{.transport = beast_transport({.resolve = {{"realtime.example.com", "127.0.0.1"}}})}),
            failed);
  EXPECT_EQ(emulator.realtime_sessions(), 0u);
  EXPECT_EQ(logs.text().find(emulator.anon_key()), std::string::npos) << "the URL holds the key";

  test::cloud::CloudEmulator tls({.tls = true});
  const std::string port = std::to_string(tls.port());
  // The name is resolved to the TLS emulator and its CA file is given, yet the connect fails. The
  // client below uses the same CA file with the emulator's own address and connects, so it is the
  // host name that makes the difference.
  EXPECT_EQ(fails(RealtimeConfig::make("https://realtime.example.com:" + port, tls.anon_key()),
                  RealtimeSeams{.transport = beast_transport({.ca_file = tls.certificate_file(),
                                                              .resolve = {{"realtime.example.com", "127.0.0.1"}}})}),
            failed);
  RealtimeClient trusted(RealtimeConfig::make(tls.base_url(), tls.anon_key()),
                         RealtimeSeams{.transport = beast_transport({.ca_file = tls.certificate_file()})});
  EXPECT_TRUE(trusted.connect());
}

TEST_F(RealtimeTest, AnOutageIsRetriedTenTimesWithDoublingBackOffs) {
  auto timings = RealtimeTimings::scaled(1000);
  timings.connect_seconds = 5000;
  auto rt = client(timings);
  ASSERT_TRUE(rt->connect());
  // The listener goes first. Were the session closed while it still accepted, the first attempt
  // would get through and there would be no outage.
  emulator.close_listener();
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  std::vector<std::string> expected = {"Connected", "Disconnected Connection closed", "Reconnecting 1"};
  for (int attempt = 1; attempt <= 10; ++attempt) expected.push_back("Error reconnection failed");
  std::vector<std::string> seen;
  while (seen.size() < expected.size()) {
    auto event = next_event(*rt);
    ASSERT_TRUE(event) << seen.size();
    seen.push_back(describe(*event));
  }
  EXPECT_EQ(seen, expected);
  // After the tenth failure nothing more is tried.
  EXPECT_FALSE(eventually([&] { return rt->poll_event().has_value(); }, timings.backoff(10) * 3));
  // The wait doubles from one second: 1, 2, 4 and so on up to 256. The tenth would be 512 and is
  // held at 300.
  EXPECT_EQ(backoffs.in_units(timings.second),
            (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 300}));
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Disconnected});
}

// Kept trying, an outage gets attempts past the tenth, none further apart
// than the probe, each wait spread over its upper half by the draws, and
// the first one after the service is back connects.
TEST_F(RealtimeTest, AnOutageKeptTryingIsTriedEveryFewSecondsThroughToItsEnd) {
  auto timings = RealtimeTimings::scaled(1000);
  timings.connect_seconds = 5000;
  timings.keep_trying = true;
  auto draws = std::make_shared<std::atomic<int>>(0);
  // Stands in for the random draw and alternates between the two ends of its range, so the spread
  // can be checked exactly. The counter is shared and atomic because the function is kept by the
  // client and may run on another thread.
  auto rt = client(timings, nullptr, [draws] { return draws->fetch_add(1) % 2 == 0 ? 0.0 : 1.0; });
  ASSERT_TRUE(rt->connect());
  emulator.close_listener();
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  int failures = 0;
  // Fifteen failures are past the ten after which an outage is otherwise given up.
  while (failures < 15) {
    auto event = next_event(*rt);
    ASSERT_TRUE(event) << failures;
    if (describe(*event) == "Error reconnection failed") ++failures;
  }
  // Quarter seconds keep the halves whole: half of 3 seconds is 1.5, or 6 quarters. A draw of 0.0
  // gives half the wait and 1.0 all of it, so the base waits 1, 2, 3, 3, 3 come out as 2, 8, 6,
  // 12, 6.
  const auto waits = backoffs.in_units(timings.second / 4);
  ASSERT_GE(waits.size(), 15u);
  // In quarter seconds: half of 1, all of 2, half of 3, all of 3, ...
  EXPECT_EQ(std::vector<std::int64_t>(waits.begin(), waits.begin() + 5), (std::vector<std::int64_t>{2, 8, 6, 12, 6}));
  EXPECT_LE(*std::ranges::max_element(waits), RealtimeTimings::probe_seconds * 4);
  EXPECT_GE(*std::ranges::min_element(waits), 2);
  emulator.open_listener();
  bool reconnected = false;
  // Failures from before the listener opened may still be in the queue, so events are skipped
  // until the reconnect. The attempt number depends on timing and is not compared.
  while (!reconnected) {
    auto event = next_event(*rt);
    ASSERT_TRUE(event) << "never reconnected";
    reconnected = describe(*event).starts_with("Reconnected");
  }
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
}

TEST_F(RealtimeTest, AServerThatClosesAtOnceIsReconnectedAsAFirstAttemptEachTime) {
  const auto timings = RealtimeTimings::scaled(100);
  auto rt = client(timings);
  ASSERT_TRUE(rt->connect());
  // Each later session is accepted and then closed. As every one of them did open, the count of
  // attempts starts again at 1 and the back-off does not grow.
  emulator.set_realtime({.close_on_accept = true});
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  std::vector<std::string> seen;
  while (std::count(seen.begin(), seen.end(), "Reconnected 1") < 3) {
    auto event = next_event(*rt);
    ASSERT_TRUE(event);
    seen.push_back(describe(*event));
    // An old session must be gone by the time the next appears; more than one at a time would mean
    // that reconnects pile up.
    EXPECT_LE(emulator.realtime_sessions(), 1u);
  }
  for (const auto& event : seen) {
    EXPECT_TRUE(event == "Connected" || event == "Disconnected Connection closed" || event == "Reconnecting 1" ||
                event == "Reconnected 1")
        << event;
  }
  for (const auto units : backoffs.in_units(timings.second)) EXPECT_EQ(units, 1);
  rt.reset();
  EXPECT_TRUE(eventually([&] { return emulator.realtime_sessions() == 0; }));
}

TEST_F(RealtimeTest, EventsLostToAFullQueueBecomeOneFullSyncBeforeReconnected) {
  // Polled while the link is down, or only once it is up again: the notices
  // the daemon's catch-up hangs on arrive whole either way.
  for (const bool poll_after_reconnect : {false, true}) {
    SCOPED_TRACE(poll_after_reconnect ? "polled after the reconnect" : "polled while reconnecting");
    // The emulator is shared by both rounds. Without this the first round's join reply would
    // satisfy `join_answered` in the second, and rows could be seeded before the new channel is
    // ready.
    emulator.journal().clear();
    // Slow enough that the queue is drained within the loop's back-off.
    auto rt = client(RealtimeTimings::scaled(10));
    ASSERT_TRUE(rt->connect());
    ASSERT_TRUE(rt->subscribe(tables({"tags"})));
    nlohmann::json rows = nlohmann::json::array();
    // The second round uses ids 300 to 599, so its rows are new and not repeats of the first
    // round's. The number is padded to twelve digits to complete a UUID: 300 ends in
    // `000000000300`.
    const int first = poll_after_reconnect ? 300 : 0;
    for (int i = first; i < first + 300; ++i) {
      rows.push_back({{"id", "00000000-0000-4000-8000-" + fmt::format("{:012}", i)}, {"user_id", user_id},
                      {"name", "tag " + std::to_string(i)}});
    }
    ASSERT_TRUE(eventually([&] { return rt->health().channels == 1 && rt->health().last_message_at; }));
    ASSERT_TRUE(eventually([&] { return join_answered(emulator); }));
    emulator.seed("tags", rows);
    // Connected, SubscriptionConfirmed and 254 changes fill the queue.
    ASSERT_TRUE(eventually([&] { return rt->health().dropped_events == 46; })) << rt->health().dropped_events;
    // The numbers so far: 2 notices and 254 changes make 256 queued events, and 300 less 254
    // leaves 46 lost. `Reconnecting` then finds no room either, which makes 47.
    emulator.realtime_act({.kind = RealtimeAction::Kind::close});
    ASSERT_TRUE(eventually([&] { return rt->state() == ConnectionState::reconnecting(1); }));
    if (poll_after_reconnect) {
      ASSERT_TRUE(eventually([&] { return rt->state().kind == ConnectionState::Kind::Connected; }));
    }
    std::size_t changes = 0;
    std::vector<std::string> notices;
    // Draining starts only here, so the queue stays full until the close has been noticed. Changes
    // are counted, everything else is kept in order.
    while (auto event = next_event(*rt)) {
      if (describe(*event) == "Change") {
        ++changes;
        continue;
      }
      notices.push_back(describe(*event));
      if (notices.back().starts_with("Disconnected")) {
        // The lost events count as dropped until their notice is taken,
        // whether it is queued already or not.
        EXPECT_GE(rt->health().dropped_events, 47u);
      }
      if (notices.back().starts_with("Reconnected")) break;
    }
    EXPECT_EQ(changes, 254u);
    // The close's Disconnected waited for room; Reconnecting did not, and
    // counts among the lost.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Connected", "SubscriptionConfirmed " + rt->channel_topics().at(0),
                           "Disconnected Connection closed",
                           "FullSyncRequired 47 event(s) dropped due to channel backpressure during disconnection",
                           "Reconnected 1"}));
    // What the full queue refused after the reconnect (the rejoin's reply)
    // is counted afresh and reported once there is room.
    if (const std::uint64_t later = rt->health().dropped_events; later > 0) {
      std::optional<std::string> notice;
      while (auto event = next_event(*rt)) {
        if (describe(*event).starts_with("FullSyncRequired")) {
          notice = describe(*event);
          break;
        }
      }
      EXPECT_EQ(notice, "FullSyncRequired " + std::to_string(later) + " event(s) dropped due to channel backpressure");
    }
    EXPECT_EQ(rt->health().dropped_events, 0u);
    rt.reset();
    // The next round closes sessions through the same emulator, so this one has to be gone first.
    ASSERT_TRUE(eventually([&] { return emulator.realtime_sessions() == 0; }));
  }
}

TEST_F(RealtimeTest, EventsLostWhileConnectedBecomeOneFullSyncOnceThereIsRoom) {
  auto rt = client(RealtimeTimings::scaled(10));
  ASSERT_TRUE(rt->connect());
  ASSERT_TRUE(rt->subscribe(tables({"tags"})));
  // Rows for the half-open range from `from` up to but without `to`: (0, 300) gives 300 rows,
  // (300, 301) the single one that comes later with an unused id.
  const auto tag_rows = [&](int from, int to) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = from; i < to; ++i) {
      rows.push_back({{"id", "00000000-0000-4000-8000-" + fmt::format("{:012}", i)}, {"user_id", user_id},
                      {"name", "tag " + std::to_string(i)}});
    }
    return rows;
  };
  ASSERT_TRUE(eventually([&] { return join_answered(emulator); }));
  emulator.seed("tags", tag_rows(0, 300));
  ASSERT_TRUE(eventually([&] { return rt->health().dropped_events == 46; })) << rt->health().dropped_events;
  std::size_t changes = 0;
  // Stops as soon as the 254 queued changes are taken. Reading on until the queue is empty could
  // take the notice, too, before the last row is seeded.
  while (changes < 254) {
    auto event = next_event(*rt);
    ASSERT_TRUE(event);
    if (describe(*event) == "Change") ++changes;
  }
  // Still connected: the next change finds room and is preceded by the
  // notice, or a heartbeat delivers it first; either way exactly once.
  emulator.seed("tags", tag_rows(300, 301));
  std::vector<std::string> seen;
  while (seen.empty() || seen.back() != "Change") {
    auto event = next_event(*rt);
    ASSERT_TRUE(event);
    seen.push_back(describe(*event));
  }
  // 46 and not 47: the connection never went down, so no `Reconnecting` was refused.
  EXPECT_EQ(seen, (std::vector<std::string>{"FullSyncRequired 46 event(s) dropped due to channel backpressure",
                                            "Change"}));
  EXPECT_EQ(rt->health().dropped_events, 0u);
  EXPECT_EQ(rt->state().kind, ConnectionState::Kind::Connected);
}

TEST_F(RealtimeTest, SubscriptionsWhileDisconnectedAreQueuedAndSentAfterTheReconnect) {
  LogCapture logs;
  // A hundred joins and their replies take longer than a scaled join
  // time-out under the sanitizers: a slower scale keeps them.
  auto rt = client(RealtimeTimings::scaled(10));
  ASSERT_TRUE(rt->connect());
  emulator.close_listener();
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  ASSERT_TRUE(eventually([&] { return rt->state().kind != ConnectionState::Kind::Connected; }));
  std::vector<PostgresChangeConfig> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(tables({"notes"})[0]);
  // A hundred subscriptions can wait, so the 101st pushes out the oldest. The `dropped_count` of
  // 16 in the log counts that one's change configs, not subscriptions.
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(rt->subscribe(sixteen));
  EXPECT_NE(logs.text().find("warning Dropping oldest pending subscription due to queue overflow dropped_count=16 max=100"),
            std::string::npos);
  EXPECT_TRUE(client_frames(emulator, "phx_join").empty());
  // Nothing goes out while disconnected, the token included.
  rt->set_access_token("new token");
  EXPECT_TRUE(client_frames(emulator, "access_token").empty());
  emulator.open_listener();
  // All waiting subscriptions are joined after the reconnect, with the token set in the meantime.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 100; }));
  ASSERT_TRUE(eventually([&] { return rt->channel_topics().size() == 100; }));
  for (const auto& join : client_frames(emulator, "phx_join")) {
    EXPECT_EQ(join["payload"]["access_token"], "new token");
    // The topic ends in the ref of the join, so topics differ even when the subscriptions ask for
    // the same table.
    EXPECT_EQ(join["topic"], "realtime:public:" + join["ref"].get<std::string>());
  }
  // The emulator refuses the made-up token; its refusals confirm the
  // channels all the same, and the limit counts them.
  ASSERT_TRUE(eventually([&] { return rt->state().kind == ConnectionState::Kind::Connected; }));
  // With a hundred channels joined the next subscription is refused with an error, unlike the
  // waiting list, which makes room by dropping its oldest entry.
  const auto refused = rt->subscribe(sixteen);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "subscription limit exceeded: 100 active subscriptions (max 100)");
}

TEST_F(RealtimeTest, ANewTokenGoesToEveryChannelAndIntoLaterJoins) {
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  ASSERT_TRUE(rt->subscribe(tables({"notes"})));
  ASSERT_TRUE(rt->subscribe(tables({"tags"})));
  const auto topics = rt->channel_topics();
  const std::string fresh = emulator.auth().sign_in("a@example.com", "passphrase123")->access_token;
  rt->set_access_token(fresh);
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "access_token").size() == 2; }));
  // Starts with the refs of both joins. `insert` reports false for a ref already in the set, so
  // the loop proves each token frame has a ref used neither by a join nor by the other frame.
  std::set<std::string> refs;
  for (const auto& join : client_frames(emulator, "phx_join")) refs.insert(join["ref"].get<std::string>());
  std::vector<std::string> updated;
  for (const auto& frame : client_frames(emulator, "access_token")) {
    updated.push_back(frame["topic"]);
    EXPECT_EQ(frame["payload"], (nlohmann::json{{"access_token", fresh}}));
    EXPECT_FALSE(frame.contains("join_ref"));
    EXPECT_TRUE(refs.insert(frame["ref"].get<std::string>()).second) << "a fresh ref";
  }
  EXPECT_EQ(updated, topics);
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  // Two first joins and two rejoins. Those at index 2 and 3 come after the change and must carry
  // the new token.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 4; }));
  for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(client_frames(emulator, "phx_join")[i]["payload"]["access_token"], fresh);
}

// A socket that opens, never receives, and fails every write.
class BrokenWrites final : public WebSocket {
 public:
  // Completes inside the call, with an empty value meaning success.
  void connect(const Endpoint&, std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  // Only stored: nothing is ever received, so the read stays pending until `close`.
  void read(std::size_t, std::function<void(Incoming)> done) override { reader_ = std::move(done); }
  void write(std::string, std::function<void(Sent)> done) override { done(Sent::failed); }
  // Ends the pending read as a real socket would. The handler is taken out of `reader_` before it
  // runs, so a second `close` cannot run it again and whatever it captured is let go afterwards;
  // kept in the member it could hold the connection, and through it this socket, alive.
  void close() override {
    closed = true;
    if (auto reader = std::exchange(reader_, nullptr)) reader({.kind = Incoming::Kind::failed, .error = "closed"});
  }
  bool closed = false;

 private:
  std::function<void(Incoming)> reader_;
};

// Makes sockets that open and then fail, and lets a test ask whether they are gone. The list holds
// weak pointers, as strong ones would keep the sockets alive and the answer would stay no. The
// lock lets `make` and the question run on different threads.
struct FakeTransport final : Transport {
  std::mutex mutex;
  std::vector<std::weak_ptr<BrokenWrites>> made;
  std::shared_ptr<WebSocket> make(boost::asio::any_io_executor) override {
    auto socket = std::make_shared<BrokenWrites>();
    std::lock_guard lock(mutex);
    made.push_back(socket);
    return socket;
  }
  bool all_released() {
    std::lock_guard lock(mutex);
    return std::all_of(made.begin(), made.end(), [](const auto& weak) { return weak.expired(); });
  }
};

// A real socket whose writes fail once told to, its read still waiting: a
// reset by the peer that the next write meets before the read does. The
// failure completes on the socket's executor, as a real one's does.
class WritesFailWhenTold final : public WebSocket {
 public:
  WritesFailWhenTold(boost::asio::any_io_executor executor, std::shared_ptr<WebSocket> real,
                     std::shared_ptr<std::atomic<bool>> failing)
      : executor_(std::move(executor)), real_(std::move(real)), failing_(std::move(failing)) {}
  void connect(const Endpoint& endpoint, std::function<void(std::optional<std::string>)> done) override {
    real_->connect(endpoint, std::move(done));
  }
  void read(std::size_t limit, std::function<void(Incoming)> done) override { real_->read(limit, std::move(done)); }
  void write(std::string text, std::function<void(Sent)> done) override {
    // The flag is read for each write, so a working socket can turn bad between two frames. The
    // result is posted, not called here: the caller is still inside its own write, and a real
    // socket would not call back at that point. The wrapped socket is not told and its read stays
    // open.
    if (failing_->load()) return boost::asio::post(executor_, [done = std::move(done)] { done(Sent::lost); });
    real_->write(std::move(text), std::move(done));
  }
  void close() override { real_->close(); }

 private:
  boost::asio::any_io_executor executor_;
  std::shared_ptr<WebSocket> real_;
  // Shared with the transport, which sets it from the test while the socket may be writing, hence
  // atomic.
  std::shared_ptr<std::atomic<bool>> failing_;
};

struct BreakableTransport final : Transport {
  std::shared_ptr<Transport> real = beast_transport();
  std::mutex mutex;
  std::vector<std::shared_ptr<std::atomic<bool>>> failing;  // one a socket, in the order made
  // Each socket gets a flag of its own, so the one made for the reconnect works although the first
  // is broken. The executor is copied for the real socket first and moved into the wrapper after;
  // the other way round the real one would get a moved-from executor.
  std::shared_ptr<WebSocket> make(boost::asio::any_io_executor executor) override {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex);
    failing.push_back(flag);
    auto socket = real->make(executor);
    return std::make_shared<WritesFailWhenTold>(std::move(executor), std::move(socket), flag);
  }
  std::size_t made() {
    std::lock_guard lock(mutex);
    return failing.size();
  }
  // Throws if no socket has been made, so it must follow a `connect`.
  void break_first() {
    std::lock_guard lock(mutex);
    failing.at(0)->store(true);
  }
};

TEST_F(RealtimeTest, AFailedWriteLosesTheConnectionWhichIsMadeAgainWithItsChannels) {
  const auto timings = RealtimeTimings::scaled(100);
  auto transport = std::make_shared<BreakableTransport>();
  auto rt = client(timings, transport);
  ASSERT_TRUE(rt->connect());
  auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags) << tags.error().display();
  auto notes = rt->subscribe(tables({"notes"}));
  ASSERT_TRUE(notes) << notes.error().display();
  const auto topics = rt->channel_topics();
  ASSERT_EQ(topics.size(), 2u);
  // Both channels have to be confirmed before the break, or it would not be known that the
  // confirmations further down belong to the rejoins.
  ASSERT_EQ(events_until(*rt, "SubscriptionConfirmed " + topics[1]),
            (std::vector<std::string>{"Connected", "SubscriptionConfirmed " + topics[0],
                                      "SubscriptionConfirmed " + topics[1]}));

  LogCapture logs;
  transport->break_first();
  // Writes a frame a channel at once, ahead of the next heartbeat: the
  // first fails with the second queued behind it.
  rt->set_access_token(token);
  EXPECT_EQ(events_until(*rt, "Reconnected 1"),
            (std::vector<std::string>{"Disconnected Connection lost", "Reconnecting 1", "Reconnected 1"}));
  // A reset is an outage's ordinary course: one warning, no error.
  EXPECT_EQ(logs.lines_containing("WebSocket"),
            (std::vector<std::string>{"warning WebSocket connection lost error=write failed"}));
  EXPECT_EQ(logs.lines_starting("error "), std::vector<std::string>{});
  // The channels are rejoined in the order they were first made, and the handles from before the
  // loss still name them.
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + topics[1]),
            (std::vector<std::string>{"SubscriptionConfirmed " + topics[0], "SubscriptionConfirmed " + topics[1]}));
  EXPECT_TRUE(rt->joined(*tags));
  EXPECT_TRUE(rt->joined(*notes));
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
  // Two sockets and one back-off: the write queued behind the failed one did not cause a second
  // loss.
  EXPECT_EQ(transport->made(), 2u);
  EXPECT_EQ(backoffs.in_units(timings.second), (std::vector<std::int64_t>{1}));

  // And heard again.
  emulator.seed("tags", nlohmann::json::array({{{"id", "00000000-0000-4000-8000-000000000001"},
                                                {"user_id", user_id},
                                                {"name", "after the break"}}}));
  EXPECT_EQ(events_until(*rt, "Change"), (std::vector<std::string>{"Change"}));
}

// Another request answered: whatever wait stands before the next attempt
// ends at once, the connection's own after the loss and the handler's
// between attempts alike, and the attempts count from the first again. On
// a clock of hours, so that nothing else ends a wait.
TEST_F(RealtimeTest, RetryNowEndsTheWaitBeforeTheNextAttempt) {
  // One scaled second is an hour here, so a wait that was not cut short would outlast the test.
  const RealtimeTimings hours{.second = std::chrono::hours(1), .keep_trying = true};
  auto rt = client(hours);
  rt->retry_now();  // before any connection: no work
  ASSERT_TRUE(rt->connect());
  auto handle = rt->subscribe(tables({"notes"}));
  ASSERT_TRUE(handle) << handle.error().display();
  const std::string topic = rt->channel_topics().at(0);
  ASSERT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic),
            (std::vector<std::string>{"Connected", "SubscriptionConfirmed " + topic}));
  rt->retry_now();  // connected: no work

  // Refusing the upgrade makes the next attempt fail, which leads to the second kind of wait, the
  // one between attempts.
  emulator.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::refuse});
  emulator.realtime_act({.kind = RealtimeAction::Kind::reset});
  EXPECT_EQ(events_until(*rt, "Reconnecting 1"),
            (std::vector<std::string>{"Disconnected Connection lost", "Reconnecting 1"}));
  rt->retry_now();
  EXPECT_EQ(events_until(*rt, "Error reconnection failed"), (std::vector<std::string>{"Error reconnection failed"}));
  // The second wait has to have begun before `retry_now` is called again, otherwise the call could
  // come too early to end it.
  ASSERT_TRUE(eventually([&] { return backoffs.in_units(hours.second).size() == 2; }));
  // The draw spreads a wait over its upper half, so a base of one hour gives at least 30 minutes.
  for (const auto minutes : backoffs.in_units(std::chrono::minutes(1))) EXPECT_GE(minutes, 30);

  emulator.set_realtime({});
  rt->retry_now();
  // One attempt has already failed, yet the number is 1, because `retry_now` starts the count
  // again.
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic),
            (std::vector<std::string>{"Reconnected 1", "SubscriptionConfirmed " + topic}));
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});
  EXPECT_TRUE(rt->joined(*handle));
  EXPECT_EQ(backoffs.in_units(hours.second).size(), 2u) << "no wait was slept out";
}

// The network taking the connection away is one warning, however often an
// outage does it; a peer that breaks the protocol is still an error.
TEST_F(RealtimeTest, AConnectionLostToTheNetworkIsAWarningAndAFaultyPeerAnError) {
  // One way of losing a connection: what the emulator does, how the log line must begin and what
  // the consumer is told. The log text is compared as a prefix, which leaves the reason after
  // `error=` open.
  struct Case {
    const char* name;
    RealtimeAction action;
    std::string logged;
    std::string told;
  };
  const Case cases[] = {
      {"a reset", {.kind = RealtimeAction::Kind::reset}, "warning WebSocket connection lost error=",
       "Disconnected Connection lost"},
      {"a text frame that is not UTF-8",
       {.kind = RealtimeAction::Kind::text, .payload = "\xff\xfe"},
       "error WebSocket error occurred error=", "Disconnected Connection error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = client();
    ASSERT_TRUE(rt->connect());
    ASSERT_EQ(events_until(*rt, "Connected"), (std::vector<std::string>{"Connected"}));
    LogCapture logs;
    emulator.realtime_act(c.action);
    EXPECT_EQ(events_until(*rt, "Reconnected 1"), (std::vector<std::string>{c.told, "Reconnecting 1", "Reconnected 1"}));
    const auto said = logs.lines_containing("WebSocket");
    // The loss is logged once, and the reconnect that follows adds no line of its own about the
    // WebSocket.
    ASSERT_EQ(said.size(), 1u) << logs.text();
    EXPECT_TRUE(said[0].starts_with(c.logged)) << said[0];
    if (c.logged.starts_with("warning")) {
      EXPECT_EQ(logs.lines_starting("error "), std::vector<std::string>{});
    }
    rt.reset();
    ASSERT_TRUE(eventually([&] { return emulator.realtime_sessions() == 0; }));
  }
}

TEST_F(RealtimeTest, TeardownInAnyStateLeavesNoSocketBehind) {
  {
    // The client is destroyed at the end of its block, here with a joined channel, which is the
    // plain case. The blocks after it do the same in harder states.
    auto rt = client();
    ASSERT_TRUE(rt->connect());
    ASSERT_TRUE(rt->subscribe(tables({"notes"})));
  }
  EXPECT_TRUE(eventually([&] { return emulator.realtime_sessions() == 0; }));
  {
    // Torn down while the handler waits out a back-off.
    auto rt = client();
    ASSERT_TRUE(rt->connect());
    emulator.close_listener();
    emulator.realtime_act({.kind = RealtimeAction::Kind::close});
    // The second recorded wait follows a failed attempt, so by now it is the handler between
    // attempts that is waiting and not the connection that was lost.
    ASSERT_TRUE(eventually([&] { return backoffs.in_units(std::chrono::milliseconds(1)).size() >= 2; }));
  }
  emulator.open_listener();
  {
    // Torn down while a reconnect hangs in the upgrade.
    auto rt = client();
    ASSERT_TRUE(rt->connect());
    // Set before the close, so that the reconnect is accepted and then left without an answer.
    emulator.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::silent});
    emulator.realtime_act({.kind = RealtimeAction::Kind::close});
    ASSERT_TRUE(eventually([&] { return rt->state().kind == ConnectionState::Kind::Disconnected; }));
  }
  EXPECT_TRUE(eventually([&] { return emulator.realtime_sessions() == 0; }));
  auto transport = std::make_shared<FakeTransport>();
  {
    auto rt = client(RealtimeTimings::scaled(100), transport);
    ASSERT_TRUE(rt->connect());
  }
  // With this transport each write fails as well, and the check is on the objects: every socket
  // made must have lost its last owner.
  EXPECT_TRUE(eventually([&] { return transport->all_released(); }));
}

// ---- the end of the process ------------------------------------------------

// The real sockets a child process made, counted once the realtime thread is
// gone: made as the program starts, ahead of that thread, this goes after it.
struct SocketsLeftAtExit {
  std::mutex mutex;
  std::vector<std::weak_ptr<WebSocket>> made;
  // Set only in the child that runs the scenario. The object exists in every run of this program,
  // and the parent has nothing to report.
  bool watched = false;
  ~SocketsLeftAtExit() {
    std::lock_guard lock(mutex);
    if (!watched) return;
    const auto left = std::ranges::count_if(made, [](const auto& socket) { return !socket.expired(); });
    // Goes to stderr because that is where the death test looks for its text.
    std::fprintf(stderr, "sockets made: %zu, left: %td\n", made.size(), left);
  }
} sockets_left_at_exit;

struct RememberingTransport final : Transport {
  std::shared_ptr<Transport> real = beast_transport();
  std::shared_ptr<WebSocket> make(boost::asio::any_io_executor executor) override {
    auto socket = real->make(std::move(executor));
    std::lock_guard lock(sockets_left_at_exit.mutex);
    sockets_left_at_exit.made.push_back(socket);
    return socket;
  }
};

// Joins a channel (so a read is pending), then, while the realtime thread is
// held, tears the client down and has the loop stop ahead of that teardown
// or behind it, and exits: the teardown, or the aborted reads and writes it
// leaves, are still queued when the loop stops, as on a loaded machine.
[[noreturn]] void tear_down_as_the_loop_stops(bool stop_first) {
  // `held` tells this thread that the realtime thread is stuck in the posted handler, and
  // `release` lets it go. Between the two nothing posted to the loop can run, which fixes the
  // order in which the stop and the teardown wait there.
  std::promise<void> held;
  std::promise<void> release;
  auto released = release.get_future();
  {
    std::lock_guard lock(sockets_left_at_exit.mutex);
    sockets_left_at_exit.watched = true;
  }
  {
    test::cloud::CloudEmulator emulator;
    (void)emulator.auth().add_user("a@example.com", "passphrase123");
    const auto token = emulator.auth().sign_in("a@example.com", "passphrase123")->access_token;
    auto rt = std::make_unique<RealtimeClient>(
        RealtimeConfig::make(emulator.base_url(), emulator.anon_key()).with_access_token(token),
        RealtimeSeams{.transport = std::make_shared<RememberingTransport>(), .timings = RealtimeTimings::scaled(100)});
    if (!rt->connect() || !rt->subscribe(tables({"notes"}))) std::fprintf(stderr, "no connection\n");
    const std::string topic = rt->channel_topics().at(0);
    const auto seen = events_until(*rt, "SubscriptionConfirmed " + topic);
    if (seen.empty() || seen.back() != "SubscriptionConfirmed " + topic) std::fprintf(stderr, "not joined\n");
    boost::asio::post(realtime_io(), [&] {
      held.set_value();
      released.wait();
    });
    held.get_future().wait();
    std::promise<void> stopped;
    const auto stop = [&stopped] {
      boost::asio::post(realtime_io(), [&stopped] {
        realtime_io().stop();
        stopped.set_value();
      });
    };
    if (stop_first) stop();
    // Returns although the realtime thread is held, so the teardown is only queued at this point.
    // With `stop_first` it waits behind the stop, otherwise ahead of it.
    rt.reset();
    if (!stop_first) stop();
    release.set_value();
    // Until the loop has stopped here, the exit could stop it first, and
    // the stop posted above would then end the exit's own run of what is
    // left.
    stopped.get_future().wait();
  }
  // Runs the destructors of static objects, and with them the count of sockets. The block above
  // has ended by then, so the emulator and the client are gone.
  std::exit(0);
}

class RealtimeExitDeathTest : public ::testing::Test {
 protected:
  // The child starts afresh, with a realtime thread of its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RealtimeExitDeathTest, WorkQueuedWhenTheLoopStopsStillFreesTheConnectionAndItsSocket) {
  for (const bool stop_first : {true, false}) {
    // The pattern asks for at least one socket made, so that `left: 0` cannot come from a run that
    // never connected.
    EXPECT_EXIT(tear_down_as_the_loop_stops(stop_first), ::testing::ExitedWithCode(0),
                "sockets made: [1-9][0-9]*, left: 0\n")
        << "stopped ahead of the teardown: " << stop_first;
  }
}

// ---- leaving a channel ------------------------------------------------------

// "Tag <name>" and "Workspace <name>" for inserts of those tables, else as
// `describe` has it.
std::string leave_test_event(const RealtimeEvent& event) {
  if (const auto* tag = std::get_if<events::TagInsert>(&event.variant())) return "Tag " + tag->record.name;
  if (const auto* space = std::get_if<events::WorkspaceInsert>(&event.variant())) {
    return "Workspace " + space->record.name;
  }
  return describe(event);
}

std::vector<std::string> leave_test_events_until(RealtimeClient& client, const std::string& last) {
  std::vector<std::string> out;
  // Ends at `last` or when no further event comes, so a missing event shows up as a shorter list
  // in the caller's comparison.
  while (auto event = next_event(client)) {
    out.push_back(leave_test_event(*event));
    if (out.back() == last) break;
  }
  return out;
}

// Whether the emulator has answered the client's frame of this ref.
bool reply_sent(test::cloud::CloudEmulator& emulator, const std::string& ref) {
  return std::ranges::any_of(emulator.journal().frames(), [&](const auto& frame) {
    // Frames of the client are passed over, since its join or leave carries the same ref. A
    // refusal is no match either: the status has to be `ok`.
    if (frame.from_client) return false;
    const auto json = nlohmann::json::parse(frame.payload);
    return json["event"] == "phx_reply" && json["ref"] == ref && json["payload"]["status"] == "ok";
  });
}

std::vector<std::string> topics_of(const std::vector<nlohmann::json>& frames) {
  std::vector<std::string> out;
  for (const auto& frame : frames) out.push_back(frame["topic"]);
  return out;
}

class RealtimeLeaveTest : public RealtimeTest {
 protected:
  // Counts up over all tables, so no two rows of a test share an id.
  int next_row = 0;

  void add_row(const std::string& table, const std::string& name) {
    emulator.seed(table, nlohmann::json::array({{{"id", fmt::format("00000000-0000-4000-8000-{:012}", ++next_row)},
                                                 {"user_id", user_id},
                                                 {"name", name}}}));
  }
  // A marker frame, then the events up to it.
  std::vector<std::string> events_up_to_marker(RealtimeClient& rt) {
    // The marker is sent behind whatever the test did before. Once it arrives, an event missing
    // from the list ahead of it was held back and is not merely late.
    emulator.realtime_act({.kind = RealtimeAction::Kind::text,
                           .payload = R"({"topic":"t","event":"marker","payload":null})"});
    return leave_test_events_until(rt, "Unknown marker");
  }
};

TEST_F(RealtimeLeaveTest, ALeftChannelIsNeitherDeliveredNorRejoinedWhileAnotherGoesOn) {
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  const auto tags = rt->subscribe(tables({"tags"}));
  const auto spaces = rt->subscribe(tables({"workspaces"}));
  ASSERT_TRUE(tags && spaces);
  const auto topics = rt->channel_topics();
  ASSERT_EQ(topics.size(), 2u);
  // These refer to the copy in `topics`, so they stay valid when the client drops a channel.
  const std::string& tag_topic = topics[0];
  const std::string& space_topic = topics[1];
  ASSERT_EQ(events_until(*rt, "SubscriptionConfirmed " + space_topic),
            (std::vector<std::string>{"Connected", "SubscriptionConfirmed " + tag_topic,
                                      "SubscriptionConfirmed " + space_topic}));

  rt->unsubscribe(*tags);
  EXPECT_EQ(rt->channel_topics(), (std::vector<std::string>{space_topic}));
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_leave").size() == 1; }));
  const auto leave = client_frames(emulator, "phx_leave").at(0);
  EXPECT_EQ(leave["topic"], tag_topic);
  EXPECT_EQ(leave["join_ref"], client_frames(emulator, "phx_join").at(0)["ref"]);
  EXPECT_EQ(leave["payload"], nlohmann::json::object());
  // The rows below may be added only after the leave is answered; before that the emulator could
  // still send the tag to the channel.
  ASSERT_TRUE(eventually([&] { return reply_sent(emulator, leave["ref"]); }));

  // Leaving again, or with a handle the client never gave, is no work.
  rt->unsubscribe(*tags);
  rt->unsubscribe(SubscriptionHandle{spaces->id + 1000});
  EXPECT_EQ(rt->channel_topics(), (std::vector<std::string>{space_topic}));

  add_row("tags", "left");
  add_row("workspaces", "kept");
  // The leave's reply confirmed nothing, and the left table is silent.
  EXPECT_EQ(events_up_to_marker(*rt), (std::vector<std::string>{"Workspace kept", "Unknown marker"}));
  EXPECT_EQ(client_frames(emulator, "phx_leave").size(), 1u);

  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  EXPECT_EQ(events_until(*rt, "SubscriptionConfirmed " + space_topic),
            (std::vector<std::string>{"Disconnected Connection closed", "Reconnecting 1", "Reconnected 1",
                                      "SubscriptionConfirmed " + space_topic}));
  // Three joins in all: the two first ones and one rejoin. The left topic appears just once.
  EXPECT_EQ(topics_of(client_frames(emulator, "phx_join")),
            (std::vector<std::string>{tag_topic, space_topic, space_topic}));
  EXPECT_EQ(rt->channel_topics(), (std::vector<std::string>{space_topic}));
  add_row("tags", "still left");
  add_row("workspaces", "after the reconnect");
  EXPECT_EQ(events_up_to_marker(*rt), (std::vector<std::string>{"Workspace after the reconnect", "Unknown marker"}));
  rt->unsubscribe(*tags);
  EXPECT_EQ(client_frames(emulator, "phx_leave").size(), 1u);
}

TEST_F(RealtimeLeaveTest, WhatTheServiceSendsForALeftTopicBeforeTakingTheLeaveIsDropped) {
  auto rt = client();
  ASSERT_TRUE(rt->connect());
  const auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags);
  const std::string topic = rt->channel_topics().at(0);
  ASSERT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic).back(), "SubscriptionConfirmed " + topic);

  // Frames for one topic as the service would send them.
  const auto change_on = [&](const std::string& on) {
    nlohmann::json row = sample_row("tags");
    row["name"] = "late";
    return nlohmann::json{{"topic", on},
                          {"event", "postgres_changes"},
                          {"payload",
                           {{"data",
                             {{"schema", "public"}, {"table", "tags"}, {"commit_timestamp", "2026-01-01T00:00:00Z"},
                              {"eventType", "INSERT"}, {"new", row}, {"old", nlohmann::json::object()},
                              {"errors", nullptr}}},
                            {"ids", {1}}}},
                          {"ref", nullptr}}
        .dump();
  };
  const auto close_on = [&](const std::string& on) {
    return nlohmann::json{{"topic", on}, {"event", "phx_close"}, {"payload", nlohmann::json::object()}, {"ref", nullptr}}
        .dump();
  };
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = change_on(topic)});
  // A check of the frame itself: before the leave it is delivered, so its absence afterwards is
  // due to the leave and not to its form.
  EXPECT_EQ(events_up_to_marker(*rt), (std::vector<std::string>{"Tag late", "Unknown marker"}));

  rt->unsubscribe(*tags);
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = change_on(topic)});
  // The service ends a channel it was asked to leave with a close: the
  // connection is not thought lost.
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = close_on(topic)});
  EXPECT_EQ(events_up_to_marker(*rt), (std::vector<std::string>{"Unknown marker"}));
  EXPECT_EQ(rt->state(), ConnectionState{ConnectionState::Kind::Connected});

  // A close of a channel not left is still a disconnect.
  const auto spaces = rt->subscribe(tables({"workspaces"}));
  ASSERT_TRUE(spaces);
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = close_on(rt->channel_topics().at(0))});
  // Only the last event is compared, as the new channel's confirmation may come before it.
  EXPECT_EQ(events_until(*rt, "Disconnected Channel closed").back(), "Disconnected Channel closed");
}

TEST_F(RealtimeLeaveTest, ChannelsLeftWhileDisconnectedAreNeverJoinedAgain) {
  // Slow enough that the reconnect attempts outlast the steps below.
  auto rt = client(RealtimeTimings::scaled(10));
  ASSERT_TRUE(rt->connect());
  const auto joined = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(joined);
  const std::string joined_topic = rt->channel_topics().at(0);
  // Waits for the answer to the join, so that this channel is an established one when the
  // connection drops.
  ASSERT_TRUE(eventually([&] {
    const auto joins = client_frames(emulator, "phx_join");
    return !joins.empty() && reply_sent(emulator, joins[0]["ref"]);
  }));
  emulator.close_listener();
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  ASSERT_TRUE(eventually([&] { return rt->state().kind != ConnectionState::Kind::Connected; }));

  // One joined before the outage, one queued during it, one kept.
  const auto queued = rt->subscribe(tables({"tags"}));
  const auto kept = rt->subscribe(tables({"workspaces"}));
  ASSERT_TRUE(queued && kept);
  rt->unsubscribe(*joined);
  rt->unsubscribe(*queued);
  rt->unsubscribe(*queued);
  // Empty although one subscription is still wanted: a queued one has no topic until it is joined
  // after the reconnect.
  EXPECT_TRUE(rt->channel_topics().empty());

  emulator.open_listener();
  ASSERT_TRUE(eventually([&] { return rt->channel_topics().size() == 1; }));
  const std::string kept_topic = rt->channel_topics().at(0);
  EXPECT_NE(kept_topic, joined_topic);
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 2; }));
  ASSERT_TRUE(eventually([&] { return reply_sent(emulator, client_frames(emulator, "phx_join").at(1)["ref"]); }));
  add_row("tags", "left");
  add_row("workspaces", "kept");
  const auto seen = events_up_to_marker(*rt);
  ASSERT_GE(seen.size(), 2u);
  // The list begins with what happened during the outage, whose length depends on timing, so only
  // its end is compared and the left tag is searched for in the whole.
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"Workspace kept", "Unknown marker"}));
  EXPECT_EQ(std::ranges::count(seen, "Tag left"), 0);
  EXPECT_EQ(topics_of(client_frames(emulator, "phx_join")), (std::vector<std::string>{joined_topic, kept_topic}));
  // Nothing was left over the wire while there was no connection.
  EXPECT_TRUE(client_frames(emulator, "phx_leave").empty());

  // The handle given while disconnected names the channel joined later.
  rt->unsubscribe(*kept);
  EXPECT_TRUE(rt->channel_topics().empty());
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_leave").size() == 1; }));
  EXPECT_EQ(client_frames(emulator, "phx_leave").at(0)["topic"], kept_topic);
}

TEST_F(RealtimeLeaveTest, AHandlesChannelIsUnansweredThenJoinedThenGone) {
  emulator.set_realtime({.ignore_joins = true});
  // Unscaled timings: the join is answered by hand below, and a shortened time-out could give the
  // channel up first.
  auto rt = client(RealtimeTimings{});
  ASSERT_TRUE(rt->connect());
  const auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(rt->join_status(*tags).kind, JoinStatus::Kind::waiting);

  ASSERT_TRUE(eventually([&] { return !client_frames(emulator, "phx_join").empty(); }));
  const auto join = client_frames(emulator, "phx_join").at(0);
  // Copies topic and refs from the join that was really sent, as a reply with other refs would not
  // be matched to it.
  const nlohmann::json reply = {{"topic", join["topic"]},
                                {"event", "phx_reply"},
                                {"payload", {{"status", "ok"}, {"response", nlohmann::json::object()}}},
                                {"ref", join["ref"]},
                                {"join_ref", join["join_ref"]}};
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = reply.dump()});
  ASSERT_TRUE(eventually([&] { return rt->join_status(*tags).kind == JoinStatus::Kind::joined; }));

  rt->unsubscribe(*tags);
  EXPECT_EQ(rt->join_status(*tags).kind, JoinStatus::Kind::gone);
  // A handle that was left and one that never existed give the same answer.
  EXPECT_EQ(rt->join_status(SubscriptionHandle{tags->id + 1000}).kind, JoinStatus::Kind::gone);
}

TEST_F(RealtimeLeaveTest, ARefusedJoinIsNoConfirmation) {
  auto rt = std::make_unique<RealtimeClient>(
      RealtimeConfig::make(emulator.base_url(), emulator.anon_key()).with_access_token("not a token"),
      RealtimeSeams{.timings = RealtimeTimings{}});
  ASSERT_TRUE(rt->connect());
  const auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags);
  ASSERT_TRUE(eventually([&] { return rt->join_status(*tags).kind != JoinStatus::Kind::waiting; }));
  const JoinStatus status = rt->join_status(*tags);
  // A refusal ends the waiting like a confirmation does, but with a status of its own and a
  // reason. No `SubscriptionConfirmed` goes out, which the last two checks show.
  EXPECT_EQ(status.kind, JoinStatus::Kind::refused);
  EXPECT_FALSE(status.reason.empty());
  EXPECT_EQ(events_until(*rt, "Connected"), (std::vector<std::string>{"Connected"}));
  EXPECT_FALSE(rt->poll_event()) << "no confirmation";
}

TEST_F(RealtimeLeaveTest, AQueuedSubscriptionIsUnansweredUntilItsReconnect) {
  auto rt = client();
  // Subscribing works before the first `connect`. There is no connection to join on, so the handle
  // stays `waiting`, and leaving simply takes the entry out of the queue.
  const auto queued = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(queued);
  EXPECT_EQ(rt->join_status(*queued).kind, JoinStatus::Kind::waiting);
  rt->unsubscribe(*queued);
  EXPECT_EQ(rt->join_status(*queued).kind, JoinStatus::Kind::gone);
}

TEST_F(RealtimeLeaveTest, WaitingForAnEventTakesOneThatArrivesMeanwhile) {
  auto rt = client();
  EXPECT_FALSE(rt->wait_event(std::chrono::milliseconds(1))) << "nothing queued before the connect";
  ASSERT_TRUE(rt->connect());
  // Ten seconds is the most it waits; the call returns as soon as an event is there.
  auto connected = rt->wait_event(std::chrono::seconds(10));
  ASSERT_TRUE(connected);
  EXPECT_EQ(describe(*connected), "Connected");
  const auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags);
  // Nothing is queued yet when the wait begins: the confirmation arrives during it.
  auto confirmed = rt->wait_event(std::chrono::seconds(10));
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(describe(*confirmed), "SubscriptionConfirmed " + rt->channel_topics().at(0));
}

TEST_F(RealtimeLeaveTest, AClientThatDoesNotDecodeHandsEveryChangeOnAsItCame) {
  auto config = RealtimeConfig::make(emulator.base_url(), emulator.anon_key()).with_access_token(token);
  // With decoding off a change is handed on as `Unknown` with its raw JSON, although `tags` has a
  // variant of its own for an INSERT.
  config.decode_changes = false;
  auto rt = std::make_unique<RealtimeClient>(std::move(config), RealtimeSeams{.timings = RealtimeTimings::scaled(100)});
  ASSERT_TRUE(rt->connect());
  const auto tags = rt->subscribe(tables({"tags"}));
  ASSERT_TRUE(tags);
  const std::string topic = rt->channel_topics().at(0);
  ASSERT_EQ(events_until(*rt, "SubscriptionConfirmed " + topic).back(), "SubscriptionConfirmed " + topic);

  add_row("tags", "raw");
  auto event = next_event(*rt);
  ASSERT_TRUE(event);
  const auto* change = std::get_if<events::Unknown>(&event->variant());
  ASSERT_NE(change, nullptr) << describe(*event);
  EXPECT_EQ(change->table, "tags");
  EXPECT_EQ(change->event_type, "INSERT");
  EXPECT_EQ(change->payload["new"]["name"], "raw");
  EXPECT_EQ(change->payload["new"]["user_id"], user_id) << "every column, as the row came";
}

}  // namespace
}  // namespace mw::supabase::realtime
