// Change frames as the emulator of the hosted backend pushes them, in our
// form and in the service's 1.0.0 form, with full and key-only old rows,
// read into the events they stand for.

#include <gtest/gtest.h>

#include <string>

#include "core/supabase/realtime/changes.hpp"
#include "core/supabase/realtime/subscription.hpp"
#include "tests/cloud_emulator/fixture.hpp"
#include "tests/cloud_emulator/ws_client.hpp"

namespace mw::supabase::realtime {
namespace {

using mw::test::cloud::RealtimeBehaviour;
using mw::test::cloud::WsClient;

// Directory id given to the notes posted below. No test here creates a directory row with it
// first.
constexpr const char* folder = "11111111-2222-4333-8444-555555555555";

// Shared steps for tests that write rows over REST and check what arrives on the websocket. A test
// sets the emulator's behaviour, calls joined(), then makes one write and reads one event in turn.
// Reading in that order matters, because next_event() takes whatever frame comes next and does not
// look for a matching row.
class RealtimeEmulatorFrames : public mw::test::cloud::EmulatorTest {
 protected:
  // A client joined to the user's note and label tables.
  std::unique_ptr<WsClient> joined(const mw::test::cloud::Tokens& who) {
    auto client = std::make_unique<WsClient>(
        emulator.port(), "/realtime/v1/websocket?apikey=" + emulator.anon_key() + "&vsn=1.0.0");
    EXPECT_FALSE(client->error()) << client->error().message();
    // Each builder step can fail, so each result is checked. The second step moves the builder out
    // of sync, which must not be used after that.
    auto sync = SubscriptionBuilder().sync_tables(who.user_id);
    EXPECT_TRUE(sync);
    auto tables = std::move(*sync).metadata_tables(who.user_id);
    EXPECT_TRUE(tables);
    // The access token sits beside "config" and not inside it, the same payload shape that join()
    // in frames_test.cpp builds.
    const nlohmann::json payload = {{"access_token", who.access_token},
                                    {"config", {{"postgres_changes", change_list_json(tables->configs())}}}};
    client->send(write_frame({.topic = "realtime:public:1",
                              .event = "phx_join",
                              .payload = json::OwnedRawValue::of(payload),
                              .ref = "1",
                              .join_ref = "1"}));
    // The join reply is read off here, so the first frame a test sees afterwards is its own
    // change. If it stayed in the queue, next_event() would take it for the change and fail on its
    // event name.
    auto reply = next_frame(*client);
    EXPECT_EQ(reply.event, "phx_reply");
    EXPECT_EQ(reply.ref, "1");
    return client;
  }

  // Uses EXPECT and not ASSERT because ASSERT can only return from a void function. On a missing
  // or unreadable message it returns an empty PhoenixMessage, so the caller's check of the event
  // name fails as well instead of reading a value that is not there.
  static PhoenixMessage next_frame(WsClient& client) {
    const auto message = client.next();
    EXPECT_TRUE(message);
    auto frame = read_frame(message ? message->text : "");
    EXPECT_TRUE(frame) << (message ? message->text : "(nothing)");
    return frame ? std::move(*frame) : PhoenixMessage{};
  }

  // The event of the next change frame.
  static std::optional<RealtimeEvent> next_event(WsClient& client) {
    PhoenixMessage frame = next_frame(client);
    EXPECT_EQ(frame.event, "postgres_changes");
    auto change = read_change(frame.payload);
    EXPECT_TRUE(change) << (change ? "" : change.error().to_string());
    // An empty result lets the calling test stop at its own ASSERT_TRUE.
    if (!change) return std::nullopt;
    return parse_postgres_change(std::move(*change));
  }
};

// Takes one note through insert, update and delete under each form. The expected events are the
// same in all four rounds, apart from what the old row holds.
TEST_F(RealtimeEmulatorFrames, DecodeIntoTheirEventsInEitherForm) {
  const auto a = user("a@example.com");
  struct Form {
    const char* name;
    RealtimeBehaviour behaviour;
  };
  // An empty behaviour keeps the defaults, and each other row names only the flags it turns on.
  // The checks below read key_only_old back from the row.
  const Form forms[] = {
      {"ours", {}},
      {"the service's", {.legacy_form = true}},
      {"ours, key-only old rows", {.key_only_old = true}},
      {"the service's, key-only old rows", {.legacy_form = true, .key_only_old = true}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // Set before the client joins, so that its whole round runs under one form.
    emulator.set_realtime(form.behaviour);
    // A new client for each round, so no frame left over from the round before can be read as this
    // round's change.
    auto client = joined(a);

    // With return=representation the REST call answers with an array of the inserted rows, hence
    // the [0] when the id is read.
    const auto created = post("/rest/v1/notes", a.access_token, {{"directory_id", folder}, {"name", "first"}},
                              {{"Prefer", "return=representation"}});
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()[0]["id"];
    auto insert = next_event(*client);
    ASSERT_TRUE(insert);
    // get_if points into insert and gives null for another variant. The ASSERT stops the test
    // before the pointer is used and prints the event that came instead.
    const auto* inserted = std::get_if<events::NoteInsert>(&insert->variant());
    ASSERT_NE(inserted, nullptr) << debug_text(*insert);
    EXPECT_EQ(inserted->record.id, id);
    EXPECT_EQ(inserted->record.user_id, a.user_id);
    EXPECT_EQ(inserted->record.name, "first");
    // The request sent only directory_id and name, so the version number, the origin and the user
    // id checked here were filled in on the backend's side.
    EXPECT_EQ(inserted->record.version_number, 1);
    EXPECT_EQ(inserted->record.origin, "created");

    ASSERT_EQ(call("PATCH", "/rest/v1/notes?id=eq." + id, a.access_token, R"({"name":"second"})").status, 204);
    auto update = next_event(*client);
    ASSERT_TRUE(update);
    const auto* updated = std::get_if<events::NoteUpdate>(&update->variant());
    ASSERT_NE(updated, nullptr) << debug_text(*update);
    EXPECT_EQ(updated->old.partial, form.behaviour.key_only_old);
    EXPECT_EQ(updated->old.row.id, id);
    // With full old rows the name before the change, "first", comes through. With key-only rows
    // the column is not sent and the field stays an empty string, which is why partial has to be
    // looked at before an empty name is believed.
    EXPECT_EQ(updated->old.row.name, form.behaviour.key_only_old ? "" : "first");
    EXPECT_EQ(updated->new_.name, "second");

    ASSERT_EQ(call("DELETE", "/rest/v1/notes?id=eq." + id, a.access_token).status, 204);
    auto removal = next_event(*client);
    ASSERT_TRUE(removal);
    const auto* removed = std::get_if<events::NoteDelete>(&removal->variant());
    ASSERT_NE(removed, nullptr) << debug_text(*removal);
    EXPECT_EQ(removed->old.partial, form.behaviour.key_only_old);
    // Beyond the flag, only the id is compared, as it is the one column present in both kinds of
    // old row.
    EXPECT_EQ(removed->old.row.id, id);
  }
}

// A link row has no id of its own. Its key is the pair note_id and tag_id, so a key-only old row
// must bring both.
TEST_F(RealtimeEmulatorFrames, DecodeALinkRowByItsTwoKeyColumns) {
  const auto a = user("a@example.com");
  emulator.set_realtime({.legacy_form = true, .key_only_old = true});
  auto client = joined(a);
  const std::string note = "aaaaaaaa-2222-4333-8444-555555555555";
  const std::string tag = "bbbbbbbb-2222-4333-8444-555555555555";
  ASSERT_EQ(post("/rest/v1/note_tags", a.access_token, {{"note_id", note}, {"tag_id", tag}}).status, 201);
  auto insert = next_event(*client);
  ASSERT_TRUE(insert);
  ASSERT_NE(std::get_if<events::NoteTagInsert>(&insert->variant()), nullptr) << debug_text(*insert);

  // The two filters combine with "and", so the call removes just the link posted above.
  ASSERT_EQ(call("DELETE", "/rest/v1/note_tags?note_id=eq." + note + "&tag_id=eq." + tag, a.access_token).status,
            204);
  auto removal = next_event(*client);
  ASSERT_TRUE(removal);
  const auto* removed = std::get_if<events::NoteTagDelete>(&removal->variant());
  ASSERT_NE(removed, nullptr) << debug_text(*removal);
  // The row counts as partial even though both ids are filled in, since its other columns were not
  // sent.
  EXPECT_TRUE(removed->old.partial);
  EXPECT_EQ(removed->old.row.note_id, note);
  EXPECT_EQ(removed->old.row.tag_id, tag);
}

}  // namespace
}  // namespace mw::supabase::realtime
