/*
 * Drives the emulator's websocket endpoint as a client would, and checks the frames that come back
 * for joins, heartbeats, row changes and leaves, and for faults set on purpose. The fixture makes
 * two users and builds the frames; a test opens a client, joins a channel, writes rows over HTTP
 * and reads the resulting frames in order. A frame left unread is taken for the answer to a later
 * step, so the order of writes and reads matters. Calls to set_realtime change how sessions that
 * are already open behave, as well as new upgrades.
 */
#include "tests/cloud_emulator/fixture.hpp"
#include "tests/cloud_emulator/ws_client.hpp"

#include <algorithm>

namespace mw::test::cloud {
namespace {

// Two users are needed because a channel is limited by what its user may read, not just by its
// filter: b's channel must stay quiet while a writes.
class RealtimeTest : public EmulatorTest {
 protected:
  void SetUp() override {
    a = user("a@example.com");
    b = user("b@example.com");
  }

  // The key travels in the query string, and an upgrade to the same path without it is declined.
  std::string target() const {
    return "/realtime/v1/websocket?apikey=" + emulator.anon_key() + "&vsn=1.0.0";
  }

  // The one ref becomes the topic's suffix, the ref and the join_ref: join("4", ...) asks for
  // realtime:public:4 and is answered with ref "4". Joins on one connection therefore need
  // different refs to be different channels. An empty token leaves access_token out of the payload
  // instead of sending an empty string.
  static nlohmann::json join(const std::string& ref, const std::vector<nlohmann::json>& entries,
                             const std::string& token = {}) {
    nlohmann::json payload{{"config", {{"postgres_changes", entries}}}};
    if (!token.empty()) payload["access_token"] = token;
    return {{"topic", "realtime:public:" + ref}, {"event", "phx_join"}, {"payload", payload}, {"ref", ref},
            {"join_ref", ref}};
  }
  static nlohmann::json heartbeat(const std::string& ref) {
    return {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", nlohmann::json::object()}, {"ref", ref}};
  }
  // Without a filter the key is left out, so the entry takes changes to any row of notes that the
  // channel's user may see.
  static nlohmann::json notes_entry(const std::string& filter = {}) {
    nlohmann::json entry{{"event", "*"}, {"schema", "public"}, {"table", "notes"}};
    if (!filter.empty()) entry["filter"] = filter;
    return entry;
  }

  // A client joined to one channel; answers it after the join reply.
  std::unique_ptr<WsClient> joined(const std::vector<nlohmann::json>& entries, const std::string& token) {
    // The upgrade has been tried by the time the constructor returns, so its result is read from
    // error(). The checks here are EXPECT, since a gtest ASSERT cannot be used in a function that
    // returns a value.
    auto client = std::make_unique<WsClient>(emulator.port(), target());
    EXPECT_FALSE(client->error()) << client->error().message();
    client->send(join("1", entries, token));
    // Taking the join's reply here lets a caller's first next_json() be the first change.
    const auto reply = client->next_json();
    EXPECT_EQ(reply["payload"]["status"], "ok") << reply.dump();
    return client;
  }

  // Proves a client got nothing before now: its next message is the answer
  // to a heartbeat sent now.
  static void expect_nothing_pending(WsClient& client) {
    // Frames of one connection arrive in the order they were sent, so a change pushed earlier
    // would be read first and fail the checks on event and ref. The ref "99" is used by no other
    // frame in these tests.
    client.send(heartbeat("99"));
    const auto next = client.next_json();
    EXPECT_EQ(next["event"], "phx_reply") << next.dump();
    EXPECT_EQ(next["ref"], "99") << next.dump();
  }

  // Asking for the representation makes the reply carry the stored row, which is where the
  // generated id comes from. On any status but 201 the result is an empty string, so an error body
  // is not indexed as an array.
  std::string insert_note(const Tokens& who, const std::string& name) {
    const auto reply = post("/rest/v1/notes", who.access_token, {{"directory_id", folder}, {"name", name}},
                            {{"Prefer", "return=representation"}});
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.status == 201 ? reply.json()[0]["id"].get<std::string>() : std::string();
  }

  Tokens a;
  Tokens b;
};

TEST_F(RealtimeTest, HeartbeatsAndJoinsAreAnsweredByTheirRefs) {
  WsClient client(emulator.port(), target());
  ASSERT_FALSE(client.error()) << client.error().message();
  client.send(heartbeat("3"));
  // Comparing the whole object also proves that a heartbeat's reply has no join_ref; key order
  // does not matter to this comparison.
  EXPECT_EQ(client.next_json(), nlohmann::json::parse(
                                    R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"3"})"));

  client.send(join("4", {notes_entry()}, a.access_token));
  const auto reply = client.next_json();
  EXPECT_EQ(reply["topic"], "realtime:public:4");
  EXPECT_EQ(reply["event"], "phx_reply");
  EXPECT_EQ(reply["ref"], "4");
  EXPECT_EQ(reply["join_ref"], "4");
  EXPECT_EQ(reply["payload"]["status"], "ok");
  EXPECT_EQ(reply["payload"]["response"]["postgres_changes"][0]["table"], "notes");

  // A refused join is answered with an error status and leaves the connection open: the join with
  // ref "6" below goes over the same client.
  client.send(join("5", {notes_entry()}, "not-a-token"));
  const auto refused = client.next_json();
  EXPECT_EQ(refused["ref"], "5");
  EXPECT_EQ(refused["payload"]["status"], "error");

  // The switch applies to the open connection at once. The request still carries a join_ref, but
  // the reply in this form does not repeat it.
  emulator.set_realtime({.legacy_form = true});
  client.send(join("6", {notes_entry()}, a.access_token));
  const auto legacy = client.next_json();
  EXPECT_EQ(legacy["ref"], "6");
  EXPECT_FALSE(legacy.contains("join_ref")) << legacy.dump();

  // The journal's oldest frame is the first heartbeat. Texts can be compared because
  // nlohmann::json keeps object keys sorted, so building the same frame again dumps to the same
  // bytes.
  EXPECT_EQ(emulator.journal().frames().front().payload, heartbeat("3").dump());
}

TEST_F(RealtimeTest, ChangesReachTheChannelsThatMatchAndMaySeeTheRow) {
  // Three separate connections, each with topic realtime:public:1. The first filter matches a's
  // rows, the second matches no name used here, and the third has no filter, so only b's lack of
  // access to a's note keeps it quiet.
  auto mine = joined({notes_entry("user_id=eq." + a.user_id)}, a.access_token);
  auto other_filter = joined({notes_entry("name=eq.other")}, a.access_token);
  auto other_user = joined({notes_entry()}, b.access_token);

  const std::string id = insert_note(a, "first");
  const auto insert = mine->next_json();
  EXPECT_EQ(insert["event"], "postgres_changes");
  EXPECT_EQ(insert["topic"], "realtime:public:1");
  const auto& data = insert["payload"]["data"];
  EXPECT_EQ(data["schema"], "public");
  EXPECT_EQ(data["table"], "notes");
  EXPECT_EQ(data["eventType"], "INSERT");
  EXPECT_EQ(data["new"]["id"], id);
  EXPECT_EQ(data["new"]["name"], "first");
  // The side that does not exist is an empty object, not null: old for an insert, new for a
  // delete.
  EXPECT_EQ(data["old"], nlohmann::json::object());
  EXPECT_TRUE(data.contains("errors"));
  EXPECT_TRUE(data["commit_timestamp"].get<std::string>().ends_with("Z"));

  ASSERT_EQ(call("PATCH", "/rest/v1/notes?id=eq." + id, a.access_token, R"({"name":"second"})").status, 204);
  const auto update = mine->next_json()["payload"]["data"];
  EXPECT_EQ(update["eventType"], "UPDATE");
  EXPECT_EQ(update["new"]["name"], "second");
  EXPECT_EQ(update["old"]["name"], "first");

  // Set only now, so the update above still shows the full old row with its name "first", while
  // the delete's old row is reduced to the id.
  emulator.set_realtime({.key_only_old = true});
  ASSERT_EQ(call("DELETE", "/rest/v1/notes?id=eq." + id, a.access_token).status, 204);
  const auto remove = mine->next_json()["payload"]["data"];
  EXPECT_EQ(remove["eventType"], "DELETE");
  EXPECT_EQ(remove["old"], nlohmann::json({{"id", id}}));
  EXPECT_EQ(remove["new"], nlohmann::json::object());

  // One heartbeat each at the end covers the insert, the update and the delete together.
  expect_nothing_pending(*other_filter);
  expect_nothing_pending(*other_user);
}

TEST_F(RealtimeTest, AProceduresChangesReachTheChannelAndARefusedProcedureSendsNone) {
  // Seeded before the client joins, and note_versions is not among the joined tables, so neither
  // seed in this test can put a frame into the channel.
  emulator.seed("directories", nlohmann::json::array({{{"id", folder}, {"user_id", a.user_id}, {"parent_id", "root"},
                                                       {"name", "folder"}}}));
  auto client = joined({notes_entry(), {{"event", "*"}, {"schema", "public"}, {"table", "directories"}}},
                       a.access_token);
  const std::string id = insert_note(a, "inside");
  EXPECT_EQ(client->next_json()["payload"]["data"]["eventType"], "INSERT");

  // The snapshot's number is taken, so the note's own change is undone too.
  emulator.seed("note_versions", nlohmann::json::array({{{"note_id", id}, {"user_id", a.user_id},
                                                         {"version_number", 2}, {"content", "taken"}}}));
  // Expecting version 1 leads to number 2, which the seeded snapshot already holds, hence the 409.
  // The silence afterwards shows that a change undone with its procedure is not pushed.
  const auto refused = post("/rest/v1/rpc/update_note_content_atomic", a.access_token,
                            {{"p_note_id", id}, {"p_content", "x"}, {"p_expected_version", 1},
                             {"p_device_id", "0190d3a4-9999-7000-8000-000000000001"}});
  EXPECT_EQ(refused.status, 409) << refused.body;
  expect_nothing_pending(*client);

  // One call gives two frames. Both are updates, since the rows stay and only get a deleted_at,
  // and the note's frame comes before its directory's.
  ASSERT_EQ(post("/rest/v1/rpc/soft_delete_directory", a.access_token, {{"dir_id", folder}}).status, 204);
  std::vector<std::string> tables;
  for (int i = 0; i < 2; ++i) {
    const auto data = client->next_json()["payload"]["data"];
    EXPECT_EQ(data["eventType"], "UPDATE");
    EXPECT_TRUE(data["new"]["deleted_at"].is_string()) << data.dump();
    tables.push_back(data["table"]);
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"notes", "directories"}));
}

TEST_F(RealtimeTest, TheLegacyFormCarriesTypeRecordAndOldRecord) {
  emulator.set_realtime({.legacy_form = true});
  // joined() works in this form too, because it looks only at the reply's status.
  auto client = joined({notes_entry()}, a.access_token);
  insert_note(a, "n");
  const auto frame = client->next_json();
  EXPECT_FALSE(frame.contains("join_ref"));
  const auto& data = frame["payload"]["data"];
  EXPECT_EQ(data["type"], "INSERT");
  EXPECT_EQ(data["record"]["name"], "n");
  EXPECT_EQ(data["old_record"], nlohmann::json::object());
  EXPECT_FALSE(data.contains("eventType"));
}

TEST_F(RealtimeTest, AnAccessTokenFrameReplacesTheChannelsUser) {
  // The empty token makes a join without a user token. It is accepted, yet a's note is not pushed
  // to it.
  auto client = joined({notes_entry()}, "");
  insert_note(a, "unseen");
  expect_nothing_pending(*client);

  // The frame names the channel by its topic, so no new join is needed. The note written before it
  // is not sent afterwards: the next change is "seen", not "unseen".
  client->send(nlohmann::json{{"topic", "realtime:public:1"},
                              {"event", "access_token"},
                              {"payload", {{"access_token", a.access_token}}},
                              {"ref", "7"}});
  EXPECT_EQ(client->next_json()["ref"], "7");
  insert_note(a, "seen");
  EXPECT_EQ(client->next_json()["payload"]["data"]["new"]["name"], "seen");
}

TEST_F(RealtimeTest, ALeftChannelIsAnsweredAndGetsNoMoreChanges) {
  auto client = joined({notes_entry()}, a.access_token);
  // The second channel on the same connection stays joined, so the later change has a way to
  // arrive and the first channel's silence means something.
  client->send(join("2", {notes_entry()}, a.access_token));
  ASSERT_EQ(client->next_json()["ref"], "2");
  // The leave has its own ref "3", which the reply repeats, while join_ref "1" points back to the
  // join being ended.
  const nlohmann::json leave{{"topic", "realtime:public:1"}, {"event", "phx_leave"},
                             {"payload", nlohmann::json::object()}, {"ref", "3"}, {"join_ref", "1"}};
  client->send(leave);
  EXPECT_EQ(client->next_json(),
            nlohmann::json::parse(R"({"topic":"realtime:public:1","event":"phx_reply",)"
                                  R"("payload":{"status":"ok","response":{}},"ref":"3","join_ref":"1"})"));
  EXPECT_TRUE(std::ranges::any_of(emulator.journal().frames(), [&](const FrameEntry& frame) {
    return frame.from_client && frame.payload == leave.dump();
  }));

  insert_note(a, "after the leave");
  const auto change = client->next_json();
  EXPECT_EQ(change["topic"], "realtime:public:2");
  EXPECT_EQ(change["payload"]["data"]["new"]["name"], "after the leave");
  // Were the first channel still joined, the same insert would have produced a second frame for
  // it.
  expect_nothing_pending(*client);

  // A topic that is not joined (any more) is left all the same.
  client->send(leave);
  EXPECT_EQ(client->next_json()["payload"]["status"], "ok");
}

TEST_F(RealtimeTest, IgnoredHeartbeatsAndJoinsGetNoReply) {
  WsClient client(emulator.port(), target());
  emulator.set_realtime({.ignore_heartbeats = true});
  client.send(heartbeat("1"));
  // Sent after the heartbeat: a first reply with ref "2" shows that the heartbeat was passed over
  // and not just answered slowly.
  client.send(join("2", {notes_entry()}, a.access_token));
  EXPECT_EQ(client.next_json()["ref"], "2");

  // Each call replaces the whole behaviour. Heartbeats are not named here, so they are answered
  // again, which the ref "4" below relies on.
  emulator.set_realtime({.ignore_joins = true, .reply_delay = std::chrono::milliseconds(30)});
  client.send(join("3", {notes_entry()}, a.access_token));
  client.send(heartbeat("4"));
  EXPECT_EQ(client.next_json()["ref"], "4");  // late, and still the only reply
}

TEST_F(RealtimeTest, FramesOfEveryKindAreSentOnDemand) {
  auto client = joined({notes_entry()}, a.access_token);
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = "not json"});
  EXPECT_EQ(client->next()->text, "not json");
  emulator.realtime_act({.kind = RealtimeAction::Kind::binary, .payload = "bytes"});
  const auto binary = client->next();
  ASSERT_TRUE(binary.has_value());
  EXPECT_TRUE(binary->binary);
  emulator.realtime_act({.kind = RealtimeAction::Kind::oversized});
  // One byte more than 1 MiB, 1048577 in all.
  EXPECT_EQ(client->next()->text.size(), 1024u * 1024u + 1u);
  emulator.realtime_act({.kind = RealtimeAction::Kind::fragmented, .payload = R"({"topic":"t","event":"e"})", .pieces = 4});
  // The client puts the four pieces together again, so the message reads as if it had been sent
  // whole.
  EXPECT_EQ(client->next()->text, R"({"topic":"t","event":"e"})");
  emulator.realtime_act({.kind = RealtimeAction::Kind::phx_error, .payload = "boom", .topic = "realtime:public:1"});
  const auto error = client->next_json();
  EXPECT_EQ(error["event"], "phx_error");
  EXPECT_EQ(error["payload"]["reason"], "boom");
  emulator.realtime_act({.kind = RealtimeAction::Kind::phx_close});
  EXPECT_EQ(client->next_json()["event"], "phx_close");

  // An orderly close ends the stream with the websocket's closed error. The reset below ends it
  // without that handshake, so its reason must be a different one.
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  EXPECT_FALSE(client->next().has_value());
  EXPECT_EQ(client->end_reason(), boost::beast::websocket::error::closed);

  auto second = joined({notes_entry()}, a.access_token);
  emulator.realtime_act({.kind = RealtimeAction::Kind::reset});
  EXPECT_FALSE(second->next().has_value());
  EXPECT_TRUE(second->ended());
  EXPECT_NE(second->end_reason(), boost::beast::websocket::error::closed);
}

TEST_F(RealtimeTest, ASilentUpgradeLeavesTheClientToItsOwnTimeOut) {
  emulator.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::silent});
  // The short deadline bounds the test, since no answer will come.
  WsClient silent(emulator.port(), target(), {.upgrade_deadline = std::chrono::milliseconds(200)});
  // Neither an answer nor a closed connection: the client gave up by itself.
  EXPECT_EQ(silent.error(), boost::asio::error::timed_out) << silent.error().message();
  EXPECT_EQ(emulator.realtime_sessions(), 0u);

  emulator.set_realtime({});
  WsClient accepted(emulator.port(), target());
  EXPECT_FALSE(accepted.error()) << accepted.error().message();
}

TEST_F(RealtimeTest, AStalledSessionStaysOpenAndSendsNothingMore) {
  auto client = joined({notes_entry()}, a.access_token);
  // Stalled only after the join, so there is an open session to hold up.
  emulator.set_realtime({.stall = true});
  client->send(heartbeat("2"));
  insert_note(a, "unpushed");
  // An empty result may mean a time-out or an ended connection; ended() below tells the two apart.
  EXPECT_FALSE(client->next(std::chrono::milliseconds(200)).has_value());
  EXPECT_FALSE(client->ended()) << client->end_reason().message();
  EXPECT_EQ(emulator.realtime_sessions(), 1u);

  // The connection was never given up: once the stall ends, it answers again.
  emulator.set_realtime({});
  // The first answer is to ref "3", so neither the heartbeat "2" nor the note written during the
  // stall is delivered late.
  client->send(heartbeat("3"));
  EXPECT_EQ(client->next_json()["ref"], "3");
}

TEST_F(RealtimeTest, UpgradesAreRefusedWithoutTheKeyOrOnDemand) {
  // No behaviour has been set yet, so the missing key alone causes this refusal.
  WsClient keyless(emulator.port(), "/realtime/v1/websocket?vsn=1.0.0");
  EXPECT_EQ(keyless.error(), boost::beast::websocket::error::upgrade_declined);

  emulator.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::refuse});
  WsClient refused(emulator.port(), target());
  EXPECT_EQ(refused.error(), boost::beast::websocket::error::upgrade_declined);
  emulator.set_realtime({});
  WsClient accepted(emulator.port(), target());
  EXPECT_FALSE(accepted.error()) << accepted.error().message();
}

}  // namespace
}  // namespace mw::test::cloud
