// The cloud client's realtime operations on the emulator: the slot before
// and after enable_realtime, the one channel of the user's sixteen tables,
// tokens refreshed into the open channels, and two devices of one user,
// where the second sees the first's writes as typed events, across a cut,
// in both forms of the service's frames.

#include <gtest/gtest.h>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/supabase/realtime/realtime_fixture.hpp"

namespace mw::supabase {
namespace {

using realtime::test_support::client_frames;
using realtime::test_support::describe;
using realtime::test_support::eventually;
using test::cloud::CloudEmulator;
using test::cloud::RealtimeAction;

// The fixture registers the user with this password and signed_in logs in with it, so both must
// use the same constant.
constexpr const char* password = "passphrase123";

// Real HTTP through curl, but realtime waits cut to a hundredth: a join that would time out after
// 11 s does so after 110 ms, which keeps the tests that wait for it short.
ClientSeams fast() {
  return ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                     .realtime = {.timings = realtime::RealtimeTimings::scaled(100)}};
}

std::unique_ptr<SupabaseClient> signed_in(CloudEmulator& emulator) {
  auto client = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), "a@example.com",
                                        SecretString(password), fast());
  // The function returns a value, so an ASSERT cannot be used here. A failed login is recorded and
  // comes back as null, which callers must check before use if they want to go on.
  EXPECT_TRUE(client) << client.error().display();
  return client ? std::move(*client) : nullptr;
}

// Takes the next event off the client's queue, polling until one arrives. The result of the wait
// is dropped because an empty optional already says that the deadline passed.
std::optional<realtime::RealtimeEvent> next_of(SupabaseClient& client) {
  std::optional<realtime::RealtimeEvent> event;
  (void)eventually([&] { return (event = client.poll_realtime_event()).has_value(); });
  return event;
}

// Skips notices until one that starts with `prefix`; false at the deadline.
bool reaches(SupabaseClient& client, std::string_view prefix) {
  // Each event gets a fresh deadline, so a steady flow of other notices prolongs the search. What
  // is skipped is gone from the queue and cannot be looked for afterwards.
  while (auto event = next_of(client)) {
    if (describe(*event).starts_with(prefix)) return true;
  }
  return false;
}

class CloudRealtime : public ::testing::Test {
 protected:
  // Declared ahead of user_id, whose initialiser calls into the emulator to add the user.
  CloudEmulator emulator;
  std::string user_id = emulator.auth().add_user("a@example.com", password);
};

TEST_F(CloudRealtime, NothingIsThereBeforeRealtimeIsEnabled) {
  auto anonymous = SupabaseClient::create(emulator.base_url(), emulator.anon_key(), fast());
  // The missing login is reported ahead of the missing realtime connection: the signed-in client
  // below gets "realtime disconnected" for the same call.
  EXPECT_EQ(anonymous->subscribe_all_user_tables({}).error().display(), "supabase: not authenticated");

  auto client = signed_in(emulator);
  EXPECT_TRUE(client->supports_realtime());
  EXPECT_FALSE(client->poll_realtime_event());
  EXPECT_FALSE(client->realtime_health());
  // With realtime not yet enabled this event is dropped. Had it been kept, two Connected events
  // would come out below before "Error mine".
  client->emit_realtime_event(realtime::RealtimeEvent(realtime::events::Connected{}));
  EXPECT_EQ(client->subscribe_all_user_tables({}).error().display(), "realtime disconnected");

  ASSERT_TRUE(client->enable_realtime({}));
  // An event put in by the caller joins the same queue as the connection's own, behind the
  // Connected that enabling produced.
  client->emit_realtime_event(realtime::RealtimeEvent(realtime::events::Error{.message = "mine"}));
  EXPECT_EQ(describe(*next_of(*client)), "Connected");
  EXPECT_EQ(describe(*next_of(*client)), "Error mine");
  EXPECT_FALSE(client->poll_realtime_event());
  const auto health = client->realtime_health();
  ASSERT_TRUE(health);
  EXPECT_EQ(health->state, realtime::ConnectionState{realtime::ConnectionState::Kind::Connected});
}

TEST_F(CloudRealtime, AllUserTablesGoIntoOneJoin) {
  auto client = signed_in(emulator);
  ASSERT_TRUE(client->enable_realtime({}));
  ASSERT_TRUE(client->subscribe_all_user_tables({}));
  // The join is sent in the background, so its frame is waited for and not read straight after
  // subscribing.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 1; }));
  const auto join = client_frames(emulator, "phx_join")[0];
  // The channel's topic ends in the ref of its own join, which gives two channels of one client
  // different topics. For the join frame, ref and join_ref are the same value.
  EXPECT_EQ(join["topic"], "realtime:public:" + join["ref"].get<std::string>());
  EXPECT_EQ(join["ref"], join["join_ref"]);
  const std::string own = "user_id=eq." + user_id;
  // Built in the order of the table list, because JSON arrays compare element by element: a table
  // moved in the client's list fails here just as a missing one does.
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& [table, filtered] : std::vector<std::pair<std::string, bool>>{
           {"notes", true},        {"note_versions", true},        {"conflicts", true},
           {"directories", true},  {"devices", true},              {"device_note_mappings", true},
           {"tags", true},         {"workspaces", true},           {"note_tags", false},
           {"note_workspaces", false}, {"teams", false},           {"team_members", false},
           {"team_invitations", false}, {"shared_workspaces", false}, {"shared_workspace_notes", false},
           {"file_mirrors", true}}) {
    nlohmann::json entry = {{"event", "*"}, {"schema", "public"}, {"table", table}};
    // Nine of the sixteen tables are narrowed to the user's own rows. The other seven must have no
    // filter key at all; an empty filter would not compare equal.
    if (filtered) entry["filter"] = own;
    expected.push_back(entry);
  }
  EXPECT_EQ(join["payload"]["config"]["postgres_changes"], expected);
  EXPECT_TRUE(join["payload"].contains("access_token"));
  EXPECT_TRUE(reaches(*client, "SubscriptionConfirmed"));

  // A failing second enable leaves the first client in place and working.
  emulator.set_realtime({.upgrade = test::cloud::RealtimeBehaviour::Upgrade::refuse});
  EXPECT_EQ(client->enable_realtime({}).error().display(), "realtime connection failed: connection failed");
  EXPECT_EQ(client->realtime_health()->channels, 1u);
  // The second enable has failed by now, so this frame can only arrive over the first connection.
  // An event name the client does not know comes out as an Unknown event, even with a payload that
  // is not an object.
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = R"({"topic":"t","event":"ping","payload":1})"});
  EXPECT_TRUE(reaches(*client, "Unknown ping"));
}

TEST_F(CloudRealtime, ARefreshedTokenReachesEveryChannelAndTheNextRejoin) {
  auto client = signed_in(emulator);
  ASSERT_TRUE(client->enable_realtime({}));
  ASSERT_TRUE(client->subscribe_all_user_tables({}));
  // A second channel, so that the test can tell a token sent to each channel from a token sent
  // once.
  ASSERT_TRUE(client->subscribe({{.event = "*", .schema = "public", .table = "notes"}}));
  ASSERT_TRUE(eventually([&] { return client->realtime_health()->channels == 2; }));
  // Tokens that expire within the refresh margin are renewed on the next
  // request.
  emulator.auth().set_token_lifetime(std::chrono::seconds(60));
  // The lambda runs on the spot and builds the tokens from a session opened directly at the
  // emulator, behind the client's back. Its expires_at of 1 marks the session as due for renewal
  // whatever its real lifetime.
  ASSERT_TRUE(client->restore_auth([&] {
    const auto session = emulator.auth().sign_in("a@example.com", password);
    return AuthTokens{.access_token = SecretString(session->access_token),
                      .refresh_token = SecretString(session->refresh_token),
                      .user_id = session->user_id,
                      .email = session->email,
                      .expires_at = 1};
  }()));
  // Two frames, one for each open channel.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "access_token").size() == 2; }));
  const auto updates = client_frames(emulator, "access_token");
  const auto token = updates[0]["payload"]["access_token"];
  std::set<std::string> topics;
  for (const auto& update : updates) {
    EXPECT_EQ(update["payload"]["access_token"], token);
    // A token update belongs to a channel by its topic alone, unlike the join, which carries a
    // join_ref.
    EXPECT_FALSE(update.contains("join_ref"));
    topics.insert(update["topic"].get<std::string>());
  }
  // The set drops duplicates, so two entries prove that the frames went to different channels and
  // not twice to one.
  EXPECT_EQ(topics.size(), 2u);
  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  // Two joins from subscribing and two more after the cut make four.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 4; }));
  // Frames 2 and 3 are the rejoins. They must carry the token of the updates; one remembered from
  // the first joins would be out of date.
  for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(client_frames(emulator, "phx_join")[i]["payload"]["access_token"], token);
}

// "note <name>" or "tag <name>" for an insert of either, else what
// describe says.
std::string inserted(const realtime::RealtimeEvent& event) {
  if (const auto* note = std::get_if<realtime::events::NoteInsert>(&event.variant())) return "note " + note->record.name;
  if (const auto* tag = std::get_if<realtime::events::TagInsert>(&event.variant())) return "tag " + tag->record.name;
  return describe(event);
}

// The next insert's text, notices skipped; "" at the deadline.
std::string next_insert(SupabaseClient& client) {
  // Takes events until an insert of a note or a tag turns up. Everything passed over is consumed,
  // an insert into another table included.
  while (auto event = next_of(client)) {
    const std::string text = inserted(*event);
    if (text.starts_with("note ") || text.starts_with("tag ")) return text;
  }
  return "";
}

// The user's tags alone: a second list beside the sixteen tables.
std::vector<realtime::PostgresChangeConfig> tags_only() { return {{.event = "*", .schema = "public", .table = "tags"}}; }

// A front end (or the daemon) that makes its connection again loses none
// of its channels, learns that it must catch up, and subscribing a list
// again joins no second channel for it.
TEST_F(CloudRealtime, AConnectionMadeAgainJoinsEveryChannelAndSaysItReconnected) {
  auto a = signed_in(emulator);
  auto b = signed_in(emulator);
  ASSERT_TRUE(b->enable_realtime({}));
  ASSERT_TRUE(b->subscribe_all_user_tables({}));
  ASSERT_TRUE(b->subscribe(tags_only()));
  // Both channels have to be joined before the connection is replaced, or the counts of joins
  // below would depend on timing.
  ASSERT_TRUE(eventually([&] { return b->realtime_subscriptions_joined(); }));
  // Empties the queue, so that the events read next come from the second enable and not from the
  // first.
  while (b->poll_realtime_event()) {
  }

  // Enabling again on a client that already has channels replaces the connection and joins them
  // again without any subscribe call.
  ASSERT_TRUE(b->enable_realtime({}));
  EXPECT_EQ(describe(*next_of(*b)), "Connected");
  EXPECT_TRUE(reaches(*b, "Reconnected 1"));
  ASSERT_TRUE(eventually([&] { return b->realtime_subscriptions_joined(); }));
  EXPECT_EQ(b->realtime_health()->channels, 2u);
  // Two joins on the first connection and two on the second.
  const std::size_t joins = client_frames(emulator, "phx_join").size();
  EXPECT_EQ(joins, 4u);
  // Both lists already have a channel, so these calls succeed without a new join frame and the
  // channel count stays at 2.
  ASSERT_TRUE(b->subscribe_all_user_tables({}));
  ASSERT_TRUE(b->subscribe(tags_only()));
  EXPECT_EQ(client_frames(emulator, "phx_join").size(), joins);
  EXPECT_EQ(b->realtime_health()->channels, 2u);

  ASSERT_TRUE(a->add_note({.directory_id = a->root_id(), .name = "After"}));
  EXPECT_EQ(next_insert(*b), "note After");
  // If the notes channel had been joined twice, "After" would be delivered a second time and be
  // read here in place of "Later".
  ASSERT_TRUE(a->add_note({.directory_id = a->root_id(), .name = "Later"}));
  EXPECT_EQ(next_insert(*b), "note Later") << "one event a change";
}

// A channel whose join the service never answered is given up by the
// connection; the client joins it again when asked, and only it.
TEST_F(CloudRealtime, AChannelTheConnectionGaveUpIsJoinedAgain) {
  auto a = signed_in(emulator);
  auto b = signed_in(emulator);
  ASSERT_TRUE(b->enable_realtime({}));
  ASSERT_TRUE(b->subscribe_all_user_tables({}));
  ASSERT_TRUE(eventually([&] { return b->realtime_subscriptions_joined(); }));
  // From here the emulator leaves joins unanswered. The first channel is already joined, so only
  // the tags channel is affected.
  emulator.set_realtime({.ignore_joins = true});
  // Subscribing succeeds once the join is under way; it does not wait for the answer, so success
  // here does not mean that the channel is joined.
  auto waiting = b->subscribe(tags_only());
  ASSERT_TRUE(waiting);
  EXPECT_EQ(b->subscribe(tags_only()).value().id, waiting->id) << "still joining: the same channel";
  EXPECT_FALSE(b->realtime_subscriptions_joined());
  // The unanswered channel leaves the count once its join is given up, and the channel of the
  // sixteen tables stays.
  ASSERT_TRUE(eventually([&] { return b->realtime_health()->channels == 1; })) << "given up";

  // Joins must be answered again before the restore, or the renewed join would run into the same
  // timeout.
  emulator.set_realtime({});
  // Returns how many channels it joined again: the one given up now, and none in the second call,
  // when nothing is missing.
  EXPECT_EQ(b->restore_subscriptions(), 1u);
  ASSERT_TRUE(eventually([&] { return b->realtime_subscriptions_joined(); }));
  EXPECT_EQ(b->restore_subscriptions(), 0u);
  EXPECT_EQ(b->realtime_health()->channels, 2u);
  while (b->poll_realtime_event()) {
  }
  // The client has no call of its own for tags in these tests, so the row is posted to the table
  // directly.
  auto tag = a->post("tags", nlohmann::json{{"name", "urgent"}}.dump());
  ASSERT_TRUE(tag && tag->status == 201);
  // One from each channel that lists tags.
  EXPECT_EQ(next_insert(*b), "tag urgent");
  EXPECT_EQ(next_insert(*b), "tag urgent");
}

// B sees A's writes; `legacy` runs the service's own frame form.
void two_devices(CloudEmulator& emulator, bool legacy) {
  // The frame form is set before either client connects, so the whole run uses one form. An ASSERT
  // in this helper returns only from the helper; the two tests that call it do nothing afterwards.
  emulator.set_realtime({.legacy_form = legacy});
  auto a = signed_in(emulator);
  auto b = signed_in(emulator);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(b->enable_realtime({}));
  ASSERT_TRUE(b->subscribe_all_user_tables({}));
  // Writing starts only once B's channel is confirmed, since a change made before the join could
  // be missed.
  ASSERT_TRUE(reaches(*b, "SubscriptionConfirmed"));

  auto directory = a->add_directory({.parent_id = a->root_id(), .name = "Projects"});
  ASSERT_TRUE(directory) << directory.error().display();
  auto note = a->add_note({.directory_id = directory->id, .name = "Plan"});
  ASSERT_TRUE(note) << note.error().display();
  auto tag = a->post("tags", nlohmann::json{{"name", "urgent"}}.dump());
  ASSERT_TRUE(tag && tag->status == 201) << (tag ? std::to_string(tag->status) : tag.error().display());

  std::vector<std::string> seen;
  while (seen.size() < 3) {
    auto event = next_of(*b);
    ASSERT_TRUE(event) << seen.size();
    // Inserts are noted by table and name. Anything else is noted by its description, so a stray
    // notice takes one of the three places and shows up in the failed comparison.
    std::visit(
        [&](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, realtime::events::DirectoryInsert>) {
            seen.push_back("directory " + e.record.name);
          } else if constexpr (std::is_same_v<T, realtime::events::NoteInsert>) {
            seen.push_back("note " + e.record.name);
          } else if constexpr (std::is_same_v<T, realtime::events::TagInsert>) {
            seen.push_back("tag " + e.record.name);
          } else {
            seen.push_back(describe(event.value()));
          }
        },
        event->variant());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"directory Projects", "note Plan", "tag urgent"}));

  emulator.realtime_act({.kind = RealtimeAction::Kind::close});
  // After a cut the reconnection is announced first and the channel's new confirmation later. Both
  // are awaited, so that the next write falls into a channel that is joined again.
  ASSERT_TRUE(reaches(*b, "Reconnected 1"));
  ASSERT_TRUE(reaches(*b, "SubscriptionConfirmed"));
  ASSERT_TRUE(a->add_note({.directory_id = directory->id, .name = "After"}));
  // Read without skipping: after the confirmation nothing else may be waiting, and the next event
  // has to be the insert itself.
  auto after = next_of(*b);
  ASSERT_TRUE(after);
  const auto* inserted = std::get_if<realtime::events::NoteInsert>(&after->variant());
  ASSERT_NE(inserted, nullptr) << describe(*after);
  EXPECT_EQ(inserted->record.name, "After");
}

TEST_F(CloudRealtime, TwoDevicesOfOneUserSeeEachOthersWrites) { two_devices(emulator, false); }
// The same steps with the emulator's other frame form must give the same typed events.
TEST_F(CloudRealtime, TwoDevicesOfOneUserSeeEachOthersWritesInTheServiceForm) { two_devices(emulator, true); }

}  // namespace
}  // namespace mw::supabase
