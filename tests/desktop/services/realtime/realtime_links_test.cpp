/*
 * Opens the feeds for link tables, where a row is just a pair of ids, against the emulated backend
 * and checks what reaches the handlers. Changes come in by two routes: REST writes made as a
 * second device, and rows built by hand and pushed as they stand. Calls writes each delivery down
 * as text such as "insert:n1+t1", so one comparison covers kind, ids and order. Delivery is
 * asynchronous: a test subscribes first, makes its changes, then waits for what it expects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/services/notes/tag_service.hpp"
#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

// The detail half of a recorded entry: n1 and t1 give "n1+t1", and Calls puts "insert:" or
// "delete:" in front.
std::string tag_link(const realtime::NoteTagChange& change) { return change.note_id + "+" + change.tag_id; }

LinkHandlers<realtime::NoteWorkspaceChange> calls_for_workspaces(Calls& calls) {
  return calls.links<realtime::NoteWorkspaceChange>(
      [](const realtime::NoteWorkspaceChange& change) { return change.note_id + "+" + change.workspace_id; });
}

// Starts a test with a stored note and a stored tag that are not yet linked, so the first link()
// is a real insert.
class RealtimeLinkTest : public RealtimeFeedTest {
 protected:
  void SetUp() override {
    RealtimeFeedTest::SetUp();
    note_ = seed_note("Plan");
    emulator_.seed("tags", json::array({{{"name", "work"}, {"user_id", user_id_}}}));
    // The seeded row names no id, so the one the emulator gave it is read back from the last row.
    tag_ = emulator_.rows("tags").back()["id"].get<std::string>();
  }
  // Written as the second device, so the service under test can learn of the link only through its
  // feed.
  void link() {
    send_as_second_device("POST", "/rest/v1/note_tags", {{"note_id", note_}, {"tag_id", tag_}, {"user_id", user_id_}});
  }
  // Filters on both ids, so only this pair's row goes.
  void unlink() { send_as_second_device("DELETE", "/rest/v1/note_tags?note_id=eq." + note_ + "&tag_id=eq." + tag_); }

  std::string note_;
  std::string tag_;
};

TEST_F(RealtimeLinkTest, ALinkMadeOnAnotherDeviceReachesItsHandlerOnce) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  link();
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  // The first delivery ends the wait above; settling gives a second one the time to show up in the
  // exact comparison.
  settle(1);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:" + note_ + "+" + tag_}));
  EXPECT_FALSE(calls.off_gui_thread);

  const auto join = join_for("note_tags");
  ASSERT_TRUE(join);
  std::vector<std::string> events;
  for (const auto& entry : (*join)["payload"]["config"]["postgres_changes"]) events.push_back(entry["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"INSERT", "DELETE"})) << "links change by insert and delete alone";
}

// The first and third changes are the same pair inserted twice, two seconds apart. That is well
// inside the minute in which a repeat is dropped, so the ids alone must not decide what a repeat
// is.
TEST_F(RealtimeLinkTest, ALinkMadeRemovedAndMadeAgainWithinTheMinuteIsThreeChanges) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  link();
  advance(std::chrono::seconds(1));
  unlink();
  advance(std::chrono::seconds(1));
  link();
  ASSERT_TRUE(until([&] { return calls.seen.size() == 3; })) << calls.seen.size();
  const std::string pair = note_ + "+" + tag_;
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:" + pair, "delete:" + pair, "insert:" + pair}));
}

// Both inserts carry the same ids and the same time, 00:00:01, and count as one. The delete a
// second later is a change of its own, so three pushes make two deliveries.
TEST_F(RealtimeLinkTest, TheSameChangeTwiceIsDeliveredOnce) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  const json row = {{"note_id", "n1"}, {"tag_id", "t1"}};
  push_change("note_tags", "INSERT", row, json::object(), "2026-01-01T00:00:01Z");
  push_change("note_tags", "INSERT", row, json::object(), "2026-01-01T00:00:01Z");
  // A delete has no new row; its ids are read from the old one.
  push_change("note_tags", "DELETE", nullptr, row, "2026-01-01T00:00:02Z");
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; }));
  settle(3);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:n1+t1", "delete:n1+t1"}));
}

// Two deletes fail, one for numeric ids and one for a missing tag_id, and an insert fails for a
// missing tag_id. The good insert comes last, so its arrival shows that the bad rows did not stop
// the feed.
TEST_F(RealtimeLinkTest, ADeleteWithoutTextIdsIsLoggedAndNotDelivered) {
  test::LogCapture log;
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  push_change("note_tags", "DELETE", nullptr, {{"note_id", 1}, {"tag_id", 2}});
  push_change("note_tags", "DELETE", nullptr, {{"note_id", "n1"}});
  push_change("note_tags", "INSERT", {{"note_id", "n1"}}, json::object());
  push_change("note_tags", "INSERT", {{"note_id", "n1"}, {"tag_id", "t1"}}, json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  // The number is that of the changes pushed, the three rejected ones included.
  settle(4);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:n1+t1"}));
  EXPECT_EQ(log.count("error Failed to extract IDs from note-tag delete"), 2U) << log.text();
  EXPECT_EQ(log.lines_starting("error Failed to decode note-tag insert: ").size(), 1U) << log.text();
}

// Unlike the other link feeds here, the pair is written workspace first: "w1/n1".
TEST_F(RealtimeLinkTest, ASharedWorkspacesNoteNamesTheWorkspaceFirst) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_shared_workspace_notes(calls.links<realtime::SharedWorkspaceNoteChange>(
      [](const realtime::SharedWorkspaceNoteChange& change) { return change.workspace_id + "/" + change.note_id; }))));
  push_change("shared_workspace_notes", "INSERT",
              {{"workspace_id", "w1"}, {"note_id", "n1"}, {"added_by", "someone"}, {"added_at", realtime_stamp}},
              json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:w1/n1"}));
}

TEST_F(RealtimeLinkTest, OpeningALinkFeedAgainLeavesOneChannel) {
  Calls first;
  Calls second;
  ASSERT_TRUE(wait(service().subscribe_to_note_workspaces(calls_for_workspaces(first))));
  ASSERT_TRUE(wait(service().subscribe_to_note_workspaces(calls_for_workspaces(second))));
  EXPECT_EQ(client_frames("phx_leave").size(), 1U);
  EXPECT_EQ(wait(service().status()).channels, (std::vector<std::string>{"note_workspaces"}));
  push_change("note_workspaces", "INSERT", {{"note_id", "n1"}, {"workspace_id", "w1"}}, json::object());
  ASSERT_TRUE(until([&] { return !second.seen.empty(); }));
  // An empty list proves something only once the change has had time to reach the first handlers
  // as well.
  settle(1);
  EXPECT_TRUE(first.seen.empty());
}

// Two devices of one user: A links a tag through its own services, B (the
// fixture's) follows the links live, loses its connection and carries on.
TEST_F(RealtimeLinkTest, ALinkMadeOnOneDeviceReachesTheOtherOnceAcrossItsReconnection) {
  // A gets a home directory and a worker of its own, so nothing but the emulator and the clock
  // joins the two devices. The worker is declared before the manager that points to it and so
  // outlives it.
  test::TempDir a_home;
  NetworkWorker a_worker;
  store_a_sign_in(a_home.path());
  SupabaseClientManager a(std::make_unique<DaemonTokenStorage>(nullptr, a_home.path()),
                          ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &a_worker});
  ASSERT_TRUE(QCoro::waitFor(
      a.configure(CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())})));
  TagService a_tags(a);

  Calls calls;
  std::vector<ConnectionState::Kind> states;
  int reconnections = 0;
  auto& b = service();
  // Set before the feeds are opened, so that no state told during the joins is missed.
  b.set_on_connection_state_change([&](ConnectionState state) { states.push_back(state.kind); });
  b.set_on_reconnected([&] { ++reconnections; });
  ASSERT_TRUE(wait(b.subscribe_to_notes(calls.handlers<realtime::NoteRowChange>(note_row_detail))));
  ASSERT_TRUE(wait(b.subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));

  ASSERT_TRUE(QCoro::waitFor(a_tags.add_tag(note_, tag_)));
  const std::string pair = note_ + "+" + tag_;
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  settle(1);
  // Both feeds record into the same Calls, so this also shows that linking a tag brought no change
  // of the note itself.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:" + pair}));

  // B's socket is reset (A holds none): B rejoins every stored feed in order.
  emulator_.realtime_act(test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::reset});
  ASSERT_TRUE(until([&] { return !states.empty() && states.back() == ConnectionState::Kind::reconnecting; }));
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(until([&] { return reconnections == 1; }));
  const auto joins = client_frames("phx_join");
  // Two joins from the first opening and two from the reconnection; entries 2 and 3 are the new
  // ones, in the order of subscribing.
  ASSERT_EQ(joins.size(), 4U);
  EXPECT_EQ(joins[2]["payload"]["config"]["postgres_changes"][0]["table"], "notes");
  EXPECT_EQ(joins[3]["payload"]["config"]["postgres_changes"][0]["table"], "note_tags");

  advance(std::chrono::seconds(1));
  ASSERT_TRUE(QCoro::waitFor(a_tags.remove_tag(note_, tag_)));
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; }));
  EXPECT_EQ(calls.seen.back(), "delete:" + pair);
  // The flag speaks of a possibility: nothing was lost in this run, yet it is set.
  EXPECT_TRUE(wait(b.status()).events_may_have_been_missed) << "a short outage loses what it carried too";
}

}  // namespace
}  // namespace mw::services::test_support
