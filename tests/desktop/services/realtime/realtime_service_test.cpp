/*
 * Runs the realtime service against the emulated backend through the life of a feed: joining,
 * delivering, dropping repeats, reporting gaps, replacing, removing and reconnecting. Handlers
 * write into Calls, client_frames and join_for show what the client sent, and status() gives the
 * service's own account. Time stands on a manual clock, so timeouts, the repeat window and the
 * wait before a reconnection pass only when a test moves it. A test therefore waits for the event
 * it depends on before it advances the clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

using Kind = models::MarblewickErrorKind;
constexpr const char* stamp = realtime_stamp;

TEST_F(RealtimeFeedTest, ANoteRenamedOnAnotherDeviceReachesTheHandlerOnTheGuiThreadOnce) {
  const std::string id = seed_note("Plan");
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));

  send_as_second_device("PATCH", "/rest/v1/notes?id=eq." + id, {{"name", "Plan B"}});
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  // Gives a second delivery the time to arrive before the exact comparison.
  settle(1);
  // The detail is name@version. A rename leaves the version alone, so it is still 1.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"update:Plan B@1"}));
  EXPECT_FALSE(calls.off_gui_thread);

  const RealtimeStatus status = wait(service().status());
  EXPECT_EQ(status.channels, (std::vector<std::string>{"notes"}));
  EXPECT_EQ(status.connection_state.kind, ConnectionState::Kind::connected);
  // Only the row change counts here; the answer to the join does not.
  EXPECT_EQ(status.total_messages_received, 1U);
  EXPECT_TRUE(status.last_subscription_time);
}

TEST_F(RealtimeFeedTest, ChangesAtOneVersionAreAllDelivered) {
  const std::string id = seed_note("Plan", 3);
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));

  // A rename and then a pin keep the version; each is a change of its own.
  send_as_second_device("PATCH", "/rest/v1/notes?id=eq." + id, {{"name", "Plan B"}});
  // Row, event and version are the same for both writes, so the second between them is what sets
  // the pin apart from a repeat of the rename.
  advance(std::chrono::seconds(1));
  send_as_second_device("PATCH", "/rest/v1/notes?id=eq." + id, {{"is_pinned", true}});
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; })) << calls.seen.size();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"update:Plan B@3", "update:Plan B@3"}));
}

// The window is tested at its edge: with exactly 60 seconds gone the same insert is delivered
// again. Three changes are received and two delivered.
TEST_F(RealtimeFeedTest, ARepeatedChangeIsDroppedForAMinute) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  // Waits for both pushes to be taken in; otherwise the count of one could simply mean that the
  // repeat was still on its way.
  settle(2);
  EXPECT_EQ(calls.seen.size(), 1U) << "the repeat within the minute";

  clock_.advance(std::chrono::seconds(60));
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; })) << "a minute later it is news again";
  EXPECT_EQ(wait(service().status()).total_messages_received, 3U) << "every change is counted, repeats too";
}

// Version 3 is the first one seen and has nothing to be compared with, so no gap is reported. 4
// follows on from it, and 6 skips 5. The gap is told first and the update is still delivered, so a
// listener may start to catch up but must not expect the update to be held back.
TEST_F(RealtimeFeedTest, AVersionGapIsReportedBeforeTheUpdateIsDelivered) {
  Calls calls;
  // Gaps go into the same list as the deliveries, which is what makes their order visible.
  service().set_on_gap_detected([&](std::vector<std::string> ids) { calls.add("gap:" + ids.at(0)); });
  ASSERT_TRUE(wait(service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));
  push_change("notes", "UPDATE", note_row("n1", 3, "2026-01-01T00:00:01Z"), json::object());
  push_change("notes", "UPDATE", note_row("n1", 4, "2026-01-01T00:00:02Z"), json::object());
  push_change("notes", "UPDATE", note_row("n1", 6, "2026-01-01T00:00:03Z"), json::object());
  ASSERT_TRUE(until([&] { return calls.seen.size() == 4; })) << calls.seen.size();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"update:Plan@3", "update:Plan@4", "gap:n1", "update:Plan@6"}));
  EXPECT_EQ(wait(service().status()).detected_gaps, 1U);
  EXPECT_TRUE(wait(service().status()).events_may_have_been_missed);
}

// The insert shows the tag's name but the delete only its id, because a delete hands its handler
// no row.
TEST_F(RealtimeFeedTest, AnInsertAndADeleteOfOneRowArriveInThatOrder) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_tags(calls.handlers<models::Tag>(tag_detail))));
  send_as_second_device("POST", "/rest/v1/tags", {{"name", "urgent"}, {"user_id", user_id_}});
  // Read between the two writes, as the row is gone after the second.
  const std::string id = emulator_.rows("tags").back()["id"].get<std::string>();
  send_as_second_device("DELETE", "/rest/v1/tags?id=eq." + id);
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; })) << calls.seen.size();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:urgent", "delete:" + id}));
}

TEST_F(RealtimeFeedTest, RowsThatDoNotReadAreLoggedAndTheFeedGoesOn) {
  test::LogCapture log;
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_teams(
      calls.handlers<models::Team>([](const models::Team& team) { return team.name + "/" + team.owner_id; }))));
  const json without_owner = {{"id", "t1"}, {"name", "Core"}, {"created_at", stamp}, {"updated_at", stamp}};
  json with_owner = without_owner;
  // An id of its own keeps this row from being taken for a repeat of the first.
  with_owner["id"] = "t2";
  with_owner["owner_id"] = user_id_;
  push_change("teams", "INSERT", without_owner, json::object());
  // The id is a number, not a text, so there is nothing to hand to the delete handler.
  push_change("teams", "DELETE", nullptr, {{"id", 7}});
  push_change("teams", "INSERT", with_owner, json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  // Three changes were pushed and one is delivered; the count is of those pushed.
  settle(3);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:Core/" + user_id_}));
  EXPECT_EQ(log.lines_starting("error Failed to decode team insert: ").size(), 1U) << log.text();
  EXPECT_TRUE(log.has("error Failed to extract ID from team delete")) << log.text();
}

TEST_F(RealtimeFeedTest, AnInvitationOfAnUnknownRoleIsLoggedOnceAndNotDelivered) {
  test::LogCapture log;
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_team_invitations(
      calls.handlers<models::TeamInvitation>([](const models::TeamInvitation& invitation) { return invitation.id; }))));
  // Role and status are both unknown; the log names the role, which is checked first.
  const json viewer = {{"id", "i1"},          {"team_id", "t1"},     {"email", "bo@example.com"},
                       {"role", "viewer"},    {"status", "revoked"}, {"expires_at", stamp},
                       {"created_at", stamp}, {"updated_at", stamp}, {"token", "b3f0c4"}};
  push_change("team_invitations", "INSERT", viewer, json::object());
  // The same row again: one log line for two pushes shows that a repeat is dropped before it is
  // decoded, and that a row counts as seen even when decoding it failed.
  push_change("team_invitations", "INSERT", viewer, json::object());
  // No delivery will come, so the service having taken in both changes is the only thing to wait
  // for.
  settle(2);
  EXPECT_TRUE(calls.seen.empty());
  EXPECT_EQ(log.lines_starting("error Failed to decode team invitation insert: ").size(), 1U) << log.text();
  EXPECT_TRUE(log.has("error Failed to decode team invitation insert: Validation error: Unknown team role: viewer"))
      << log.text();
  // The row does carry the token, so an error text that quoted the whole row would show up here.
  EXPECT_EQ(log.text().find("b3f0c4"), std::string::npos) << "the token is never logged";
}

// This feed differs from the others in two ways: it asks the server for one user's rows only, and
// it drops no repeats. Of four changes, the two equal inserts and the first delete are delivered,
// and the delete without team_id is logged.
TEST_F(RealtimeFeedTest, TheMembershipFeedAsksForTheUsersRowsAndReadsKeyOnlyDeletes) {
  Calls calls;
  test::LogCapture log;
  ASSERT_TRUE(wait(service().subscribe_to_team_membership(
      user_id_, calls.handlers<realtime::TeamMembershipChange>(
                    [](const realtime::TeamMembershipChange& change) { return change.team_id + "/" + change.role; }))));
  const auto join = join_for("team_members");
  ASSERT_TRUE(join);
  const json& entries = (*join)["payload"]["config"]["postgres_changes"];
  ASSERT_EQ(entries.size(), 3U);
  // Each event has an entry of its own, so the filter has to be on all three; an entry without it
  // would ask for other users' rows as well.
  for (const auto& entry : entries) EXPECT_EQ(entry["filter"], "user_id=eq." + user_id_);

  const std::string team = "5b0e3c1a-1111-4222-8333-444455556666";
  push_change("team_members", "INSERT",
              {{"team_id", team}, {"user_id", user_id_}, {"role", "member"}, {"joined_at", stamp}}, json::object());
  push_change("team_members", "INSERT",
              {{"team_id", team}, {"user_id", user_id_}, {"role", "member"}, {"joined_at", stamp}}, json::object());
  // The table's key is (team_id, user_id): an old row of its key alone.
  push_change("team_members", "DELETE", nullptr, {{"team_id", team}, {"user_id", user_id_}});
  // Without team_id the handler could not be told which team was left.
  push_change("team_members", "DELETE", nullptr, {{"user_id", user_id_}});
  ASSERT_TRUE(until([&] { return calls.seen.size() == 3; })) << calls.seen.size();
  settle(4);
  EXPECT_EQ(calls.seen,
            (std::vector<std::string>{"insert:" + team + "/member", "insert:" + team + "/member", "delete:" + team}))
      << "memberships keep no recent changes";
  EXPECT_TRUE(log.has("error Failed to extract team_id from membership delete")) << log.text();
}

// The id becomes part of the filter text "user_id=eq.<id>", where "&user_id=neq.0" would read as a
// further condition. It is refused before a join is sent, yet the handlers are stored as with
// other failed openings.
TEST_F(RealtimeFeedTest, AMembershipFeedForAnIdThatIsNoUuidIsRefused) {
  Calls calls;
  auto opened = wait(service().subscribe_to_team_membership(
      "x&user_id=neq.0", calls.handlers<realtime::TeamMembershipChange>(
                             [](const realtime::TeamMembershipChange& change) { return change.team_id; })));
  ASSERT_FALSE(opened);
  EXPECT_FALSE(join_for("team_members"));
  EXPECT_TRUE(wait(service().status()).has_stored_handlers);
}

TEST_F(RealtimeFeedTest, OpeningAFeedAgainLeavesItsFirstChannelAndOnlyTheNewHandlersHearChanges) {
  Calls first;
  Calls second;
  ASSERT_TRUE(wait(service().subscribe_to_tags(first.handlers<models::Tag>(tag_detail))));
  // Copied before the second subscription, since from then on two joins name the tags table.
  const json first_join = *join_for("tags");
  ASSERT_TRUE(wait(service().subscribe_to_tags(second.handlers<models::Tag>(tag_detail))));

  const auto leaves = client_frames("phx_leave");
  ASSERT_EQ(leaves.size(), 1U);
  // The topic tells which of the two channels was left; leaving the new one would also make one
  // leave, but end the feed.
  EXPECT_EQ(leaves[0]["topic"], first_join["topic"]);
  EXPECT_EQ(client_frames("phx_join").size(), 2U);
  EXPECT_EQ(wait(service().status()).channels, (std::vector<std::string>{"tags"}));

  // A row seeded straight into the emulator is announced to open feeds just like a REST write.
  emulator_.seed("tags", json::array({{{"name", "later"}, {"user_id", user_id_}}}));
  ASSERT_TRUE(until([&] { return !second.seen.empty(); }));
  // Only after this does the empty first list mean that the old handlers were passed over.
  settle(1);
  EXPECT_TRUE(first.seen.empty());
  EXPECT_EQ(second.seen, (std::vector<std::string>{"insert:later"}));
}

TEST_F(RealtimeFeedTest, ARemovedFeedsHandlersAreNotCalledAgainButStayStored) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_tags(calls.handlers<models::Tag>(tag_detail))));
  wait(service().remove_subscription(std::string(feed_key::tags)));
  emulator_.seed("tags", json::array({{{"name", "later"}, {"user_id", user_id_}}}));
  // The removed feed counts nothing: no change of it can be waited for.
  wait_out_a_stray_delivery();
  EXPECT_TRUE(calls.seen.empty());
  EXPECT_EQ(client_frames("phx_leave").size(), 1U);
  const RealtimeStatus status = wait(service().status());
  EXPECT_TRUE(status.channels.empty());
  // Removing a feed closes its channel but does not forget its handlers, so this flag says nothing
  // about whether a feed is open.
  EXPECT_TRUE(status.has_stored_handlers);
}

// The near side of the ten-second limit; the next test takes the far side.
TEST_F(RealtimeFeedTest, AJoinConfirmedAfterNineSecondsSucceeds) {
  std::vector<ConnectionState::Kind> states;
  service().set_on_connection_state_change([&](ConnectionState state) { states.push_back(state.kind); });
  // The emulator leaves joins unanswered, so the test decides when the answer comes and sends it
  // by hand.
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{.ignore_joins = true});
  Calls calls;
  auto opening = service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail));
  // The join has to be out before the clock moves, or the nine seconds would pass before there was
  // anything to wait for.
  ASSERT_TRUE(test::eventually([&] { return join_for("notes").has_value(); }));
  clock_.advance(std::chrono::seconds(9));
  wait(service().next_look());

  const json join = *join_for("notes");
  // A Phoenix reply is matched to its request by topic and reference, so these are copied from the
  // join that was sent.
  const json reply = {{"topic", join["topic"]},
                      {"event", "phx_reply"},
                      {"payload", {{"status", "ok"}, {"response", {{"postgres_changes", json::array()}}}}},
                      {"ref", join["ref"]},
                      {"join_ref", join["join_ref"]}};
  emulator_.realtime_act(
      test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::text, .payload = reply.dump()});
  auto opened = wait(std::move(opening));
  ASSERT_TRUE(opened) << opened.error().localized_description;
  // States are told asynchronously and may trail the result of the subscription.
  ASSERT_TRUE(until([&] { return states.size() >= 2; })) << states.size() << " states told";
  EXPECT_EQ(states,
            (std::vector<ConnectionState::Kind>{ConnectionState::Kind::connecting, ConnectionState::Kind::connected}));
}

// At exactly ten seconds the join counts as failed. The server might still have taken it up, so
// the channel is also left, and the handlers stay stored.
TEST_F(RealtimeFeedTest, AJoinNotConfirmedWithinTenSecondsFailsAndIsLeft) {
  emulator_.set_realtime(test::cloud::RealtimeBehaviour{.ignore_joins = true});
  Calls calls;
  auto opening = service().subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail));
  ASSERT_TRUE(test::eventually([&] { return join_for("notes").has_value(); }));
  clock_.advance(std::chrono::seconds(10));
  auto opened = wait(std::move(opening));
  ASSERT_FALSE(opened);
  ASSERT_TRUE(opened.error().app_error);
  EXPECT_EQ(opened.error().app_error->kind, Kind::timeout);
  EXPECT_EQ(opened.error().app_error->description(), "Operation timed out: Subscription timed out after 10s");

  const json join = *join_for("notes");
  // The leave may go out after the caller has its error, so it is waited for.
  ASSERT_TRUE(test::eventually([&] { return !client_frames("phx_leave").empty(); }));
  EXPECT_EQ(client_frames("phx_leave")[0]["topic"], join["topic"]);
  const RealtimeStatus status = wait(service().status());
  EXPECT_TRUE(status.channels.empty());
  EXPECT_EQ(status.connection_state.kind, ConnectionState::Kind::connecting)
      << "a failed notes join moves nothing back";
  EXPECT_TRUE(status.has_stored_handlers);
}

TEST_F(RealtimeFeedTest, AJoinTheServerRefusesFailsWithItsReason) {
  // The session's token has run out by the server's clock.
  emulator_.clock().advance(std::chrono::hours(3));
  Calls calls;
  auto opened = wait(service().subscribe_to_tags(calls.handlers<models::Tag>(tag_detail)));
  ASSERT_FALSE(opened);
  // This is what tells a refusal from the timeout above, which does carry an app_error.
  EXPECT_FALSE(opened.error().app_error) << "the connection's own error";
  EXPECT_FALSE(opened.error().localized_description.empty());
  EXPECT_TRUE(wait(service().status()).channels.empty());
  ASSERT_TRUE(test::eventually([&] { return !client_frames("phx_leave").empty(); }));
}

TEST_F(RealtimeFeedTest, AnIdleConnectionStaysJoinedAndItsHeartbeatsCountAsTraffic) {
  const auto timings = rt::RealtimeTimings::scaled(100);
  Calls calls;
  // The timings are passed on the first use of service(); the later calls without them reach the
  // same service.
  ASSERT_TRUE(wait(service(timings).subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));
  const auto joined_at = wait(service().status()).last_traffic;
  ASSERT_TRUE(joined_at);

  // Ten quiet minutes, in steps of the heartbeat check's period, each
  // until a heartbeat was answered after it.
  for (int step = 0; step < 20; ++step) {
    clock_.advance(std::chrono::seconds(30));
    until_traffic_since_now();
  }
  const RealtimeStatus status = wait(service().status());
  EXPECT_GT(status.last_traffic, joined_at) << "the heartbeat answers moved it";
  // Traffic and messages are kept apart: a heartbeat answer moves last_traffic, while
  // last_message_time is for row changes.
  EXPECT_EQ(status.last_message_time, std::nullopt) << "no row changed";
  EXPECT_EQ(status.connection_state.kind, ConnectionState::Kind::connected);
  EXPECT_EQ(status.consecutive_heartbeat_failures, 0);
  EXPECT_TRUE(client_frames("phx_leave").empty());
  EXPECT_EQ(client_frames("phx_join").size(), 1U) << "no rejoin";
  EXPECT_GE(client_frames("heartbeat").size(), 10U);
  EXPECT_EQ(status.channels, (std::vector<std::string>{"notes"}));
}

// After a drop both feeds come back by themselves, in the order they were opened and on a single
// connection.
TEST_F(RealtimeFeedTest, AfterTheConnectionDropsTheFeedsAreOpenedAgainAndRepeatsAreNewsAgain) {
  std::vector<ConnectionState> states;
  int reconnections = 0;
  auto& feeds = service();
  feeds.set_on_connection_state_change([&](ConnectionState state) { states.push_back(state); });
  feeds.set_on_reconnected([&] { ++reconnections; });
  Calls calls;
  ASSERT_TRUE(wait(feeds.subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));
  ASSERT_TRUE(wait(feeds.subscribe_to_tags(calls.handlers<models::Tag>(tag_detail))));
  // This insert is sent again, unchanged, after the reconnection, to show whether it is still
  // remembered.
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return calls.seen.size() == 1; }));

  emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::close});
  ASSERT_TRUE(until([&] { return !states.empty() && states.back().kind == ConnectionState::Kind::reconnecting; }));
  EXPECT_EQ(states.back(),
            (ConnectionState{.kind = ConnectionState::Kind::reconnecting, .attempt = 1}));
  // Moved only once the service has told that it is reconnecting, so the second counts towards its
  // wait.
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(until([&] { return reconnections == 1; }));
  const RealtimeStatus status = wait(feeds.status());
  EXPECT_EQ(status.channels, (std::vector<std::string>{"notes", "tags"}));
  EXPECT_EQ(status.connection_state.kind, ConnectionState::Kind::connected);
  EXPECT_EQ(status.recent_changes, 0U) << "the last minute's changes are forgotten";
  EXPECT_EQ(emulator_.realtime_sessions(), 1U) << "one connection";
  const auto joins = client_frames("phx_join");
  // Two joins from opening and two from reopening; entries 2 and 3 belong to the new connection.
  ASSERT_EQ(joins.size(), 4U);
  EXPECT_EQ(joins[2]["payload"]["config"]["postgres_changes"][0]["table"], "notes") << "notes first";
  EXPECT_EQ(joins[3]["payload"]["config"]["postgres_changes"][0]["table"], "tags");

  // Barely a second has passed on the clock, so with the recent changes still kept this would be
  // dropped as a repeat.
  push_change("notes", "INSERT", note_row("n1", 1), json::object());
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; })) << "after a reconnection a change may be missed news";
}

// Without a configured client.
class UnconfiguredRealtimeTest : public ServicesTest {};

// The manager is built but not configured, so there is no client to open a channel with. The
// failure has its own kind, notInitialized, and the state stays disconnected, where the join that
// timed out had got as far as connecting.
TEST_F(UnconfiguredRealtimeTest, OpeningAFeedFailsButKeepsItsHandlers) {
  SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  RealtimeService service(manager, RealtimeServiceSeams{.clock = &clock_});
  Calls calls;
  auto opened = QCoro::waitFor(service.subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail)));
  ASSERT_FALSE(opened);
  ASSERT_TRUE(opened.error().app_error);
  EXPECT_EQ(opened.error().app_error->kind, Kind::notInitialized);
  const RealtimeStatus status = QCoro::waitFor(service.status());
  // The handlers are stored although nothing was opened, so they are not lost with the failed
  // call.
  EXPECT_TRUE(status.has_stored_handlers);
  EXPECT_TRUE(status.channels.empty());
  EXPECT_EQ(status.connection_state.kind, ConnectionState::Kind::disconnected);
}

}  // namespace
}  // namespace mw::services::test_support
