// Phoenix frames as the realtime websocket carries them, and the row change
// inside a "postgres_changes" frame.

#include "core/supabase/realtime/frames.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mw::supabase::realtime {
namespace {

// Leaves join_ref unset, which makes write_frame drop that key from the text.
PhoenixMessage heartbeat(std::string ref) {
  return {.topic = "phoenix",
          .event = "heartbeat",
          .payload = json::OwnedRawValue::of(nlohmann::json::object()),
          .ref = std::move(ref)};
}

// Uses one ref for the topic's ending, for ref and for join_ref: "5" gives the topic
// "realtime:public:5" with both refs "5".
PhoenixMessage join(const std::string& ref, std::optional<std::string> token, const nlohmann::json& changes) {
  nlohmann::json payload = {{"config", {{"postgres_changes", changes}}}};
  // Without a token the key is left out altogether and not written as null.
  if (token) payload["access_token"] = *token;
  return {.topic = "realtime:public:" + ref,
          .event = "phx_join",
          .payload = json::OwnedRawValue::of(payload),
          .ref = ref,
          .join_ref = ref};
}

// Two orders meet here. The frame's own keys come as topic, event, payload, ref, join_ref, while
// keys inside the payload are sorted by nlohmann::json. So access_token precedes config although
// it was added later, and filter precedes schema although it was listed last.
TEST(RealtimeFrames, AreWrittenCompactInTheirKeyOrder) {
  // json::array fixes the outer value as a list, where bare braces would leave nlohmann to choose
  // between list and object. The second entry has no filter, and its key is then absent from the
  // text.
  const nlohmann::json entries = nlohmann::json::array(
      {{{"event", "*"}, {"schema", "public"}, {"table", "notes"}, {"filter", "user_id=eq.u"}},
       {{"event", "*"}, {"schema", "public"}, {"table", "note_tags"}}});
  EXPECT_EQ(write_frame(heartbeat("3")), R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"3"})");
  EXPECT_EQ(write_frame(join("5", "tok", entries)),
            R"({"topic":"realtime:public:5","event":"phx_join","payload":{"access_token":"tok","config":)"
            R"({"postgres_changes":[{"event":"*","filter":"user_id=eq.u","schema":"public","table":"notes"},)"
            R"({"event":"*","schema":"public","table":"note_tags"}]}},"ref":"5","join_ref":"5"})");
  EXPECT_EQ(write_frame(join("5", std::nullopt, nlohmann::json::array())),
            R"({"topic":"realtime:public:5","event":"phx_join","payload":{"config":{"postgres_changes":[]}},)"
            R"("ref":"5","join_ref":"5"})");
  // The two refs differ when unset: ref is written as null, join_ref is left out. The quote in the
  // topic must be escaped, or the frame would not be valid JSON.
  PhoenixMessage no_ref = heartbeat("1");
  no_ref.ref.reset();
  no_ref.topic = "a\"b";
  EXPECT_EQ(write_frame(no_ref), R"({"topic":"a\"b","event":"heartbeat","payload":{},"ref":null})");
}

// Pins which frames are accepted and the exact error text for the rest, so a change in wording
// fails here as well.
TEST(RealtimeFrames, AreReadStrictly) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: the frame reads
    std::optional<std::string> ref = std::nullopt;
    std::optional<std::string> join_ref = std::nullopt;
  };
  // A ref that is missing and one that is null both read as no value, and unknown keys are
  // skipped. The number 7 is refused as a ref and not turned into "7". The array form needs
  // exactly five elements: four give "invalid length 4", and a sixth is reported as trailing
  // characters.
  const Case cases[] = {
      {R"({"topic":"t","event":"e","payload":{}})", nullptr},
      {R"({"topic":"t","event":"e","payload":{},"ref":null,"join_ref":null})", nullptr},
      {R"({"topic":"t","event":"e","payload":{},"ref":"7","join_ref":"2","extra":[1,{"x":2}]})", nullptr, "7", "2"},
      {R"(["t","e",{},"7","2"])", nullptr, "7", "2"},
      {R"({"topic":"t","event":"e","payload":{},"ref":7})", "invalid type: integer `7`, expected a string"},
      {R"({"topic":"t","event":"e"})", "missing field `payload`"},
      {R"({"topic":"t","event":"e","payload":{},"topic":"u"})", "duplicate field `topic`"},
      {R"({"event":"e","payload":{}})", "missing field `topic`"},
      {R"(["t","e",{},null])", "invalid length 4, expected struct PhoenixMessage with 5 elements"},
      {R"(["t","e",{},null,null,null])", "trailing characters"},
      {R"("frame")", "invalid type: string \"frame\", expected struct PhoenixMessage"},
      {R"({"topic":"t","event":"e","payload":{}} x)", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto frame = read_frame(c.text);
    if (c.error) {
      ASSERT_FALSE(frame);
      EXPECT_EQ(frame.error().message, c.error);
      // A refused frame holds no value, so the checks on its refs must be skipped.
      continue;
    }
    ASSERT_TRUE(frame) << frame.error().to_string();
    EXPECT_EQ(frame->ref, c.ref);
    EXPECT_EQ(frame->join_ref, c.join_ref);
  }
  // The array form is the fields in declaration order.
  auto array = read_frame(R"(["t","e",{"a":1},"3",null])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->topic, "t");
  // The object lands in payload and "3" in ref, by position alone.
  EXPECT_EQ(array->payload.dump(), R"({"a":1})");
  EXPECT_EQ(array->ref, "3");
}

// The number in the payload is the largest unsigned 64-bit value, 2^64 - 1. It would lose digits
// if it passed through a double, so getting it back exactly shows that the payload is kept without
// rounding.
TEST(RealtimeFrames, KeepAReceivedPayloadAsRead) {
  auto frame = read_frame(R"({"topic":"t","event":"phx_error","payload":{"reason":"boom","n":18446744073709551615}})");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload.to_json(), (nlohmann::json{{"reason", "boom"}, {"n", 18446744073709551615ull}}));
  // The payload outlives the frame's text and a copy of the frame.
  const json::OwnedRawValue payload = PhoenixMessage(*frame).payload;
  // "{}" lacks the required fields, so this assignment replaces the good frame with an error and
  // destroys it. The copy that payload came from was a temporary and is gone too, so payload must
  // keep its own hold on the text.
  frame = read_frame("{}");
  EXPECT_EQ(payload.to_json()["reason"], "boom");

  // A payload of null counts as present, so the frame reads. Only leaving the key out gives
  // "missing field `payload`". The refusal comes one step later, from read_change, which finds no
  // change in it.
  auto null_payload = read_frame(R"({"topic":"t","event":"postgres_changes","payload":null})");
  ASSERT_TRUE(null_payload);
  EXPECT_FALSE(null_payload->payload.is_absent());
  EXPECT_TRUE(null_payload->payload.is_null());
  auto change = read_change(null_payload->payload);
  EXPECT_FALSE(change);
}

// Puts data, as raw JSON text, under "data" in a complete frame and runs it through read_frame and
// read_change. Because the text is pasted in unchanged, callers can pass duplicate keys and wrong
// types that a JSON value could not hold.
json::ReadResult<PostgresChangePayload> change_of(std::string_view data) {
  auto frame = read_frame(R"({"topic":"t","event":"postgres_changes","payload":{"ids":[1],"data":)" +
                          std::string(data) + "}}");
  EXPECT_TRUE(frame) << data;
  if (!frame) return std::unexpected(frame.error());
  // The frame ends with this function while callers go on reading new_ and old, so the change must
  // not point into the frame.
  return read_change(frame->payload);
}

// Both forms must give the same change, whichever way the fields are named or placed.
TEST(RealtimeChangePayload, ReadsTheObjectAndTheArrayForm) {
  auto object = change_of(R"({"schema":"public","table":"notes","commit_timestamp":"2026-01-01T00:00:00Z",)"
                          R"("eventType":"UPDATE","new":{"id":"n"},"old":{},"errors":["e1"],"other":1})");
  ASSERT_TRUE(object) << object.error().to_string();
  EXPECT_EQ(object->schema, "public");
  EXPECT_EQ(object->table, "notes");
  EXPECT_EQ(object->commit_timestamp, "2026-01-01T00:00:00Z");
  EXPECT_EQ(object->eventType, "UPDATE");
  // An empty object is still a row that was sent: old is set here and dumps as "{}".
  ASSERT_TRUE(object->new_ && object->old);
  EXPECT_EQ(object->new_->dump(), R"({"id":"n"})");
  EXPECT_EQ(object->old->dump(), "{}");
  EXPECT_EQ(object->errors, std::vector<std::string>{"e1"});

  // The seven places are schema, table, commit_timestamp, eventType, new, old and errors.
  // Comparing the two as JSON covers all of them at once, and shows that the extra key "other"
  // left no trace in the object form.
  auto array = change_of(R"(["public","notes","2026-01-01T00:00:00Z","UPDATE",{"id":"n"},{},["e1"]])");
  ASSERT_TRUE(array) << array.error().to_string();
  EXPECT_EQ(change_to_json(*array), change_to_json(*object));

  // A null "new" and a missing "old" end up the same, as no value. change_to_json then writes all
  // seven keys, with null for each unset one.
  auto bare = change_of(R"({"schema":"s","table":"x","eventType":"INSERT","new":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->new_);
  EXPECT_FALSE(bare->old);
  EXPECT_EQ(change_to_json(*bare), (nlohmann::json{{"schema", "s"},
                                                   {"table", "x"},
                                                   {"commit_timestamp", nullptr},
                                                   {"eventType", "INSERT"},
                                                   {"new", nullptr},
                                                   {"old", nullptr},
                                                   {"errors", nullptr}}));
}

// One bad field refuses the entire change, so a caller never gets one that is half filled.
TEST(RealtimeChangePayload, FailsAsAWhole) {
  // schema, table and eventType are required, while the object form may leave out the others. The
  // array form has no such freedom: the row with six elements fails although the missing one,
  // errors, could have been null.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"schema":"s","table":"x"})", "missing field `eventType`"},
      {R"({"schema":"s","table":"x","eventType":"INSERT","table":"y"})", "duplicate field `table`"},
      {R"({"schema":"s","table":"x","eventType":5})", "invalid type: integer `5`, expected a string"},
      {R"({"table":"x","eventType":"INSERT"})", "missing field `schema`"},
      {R"(["s","x",null,"INSERT",null,null])", "invalid length 6, expected struct PostgresChangePayload with 7 elements"},
      {R"("change")", "invalid type: string \"change\", expected struct PostgresChangePayload"},
  };
  for (const auto& [data, error] : cases) {
    SCOPED_TRACE(data);
    auto change = change_of(data);
    ASSERT_FALSE(change);
    EXPECT_EQ(change.error().message, error);
  }
  // A payload without "data", or not an object, holds no change.
  for (const char* payload : {R"({"ids":[1]})", "[]", R"({"data":{},"data":{}})"}) {
    // Builds the frame directly, since change_of always supplies a "data" key. In the last payload
    // "data" appears twice and is refused, even though both values are equal.
    auto frame = read_frame(R"({"topic":"t","event":"postgres_changes","payload":)" + std::string(payload) + "}");
    ASSERT_TRUE(frame) << payload;
    EXPECT_FALSE(read_change(frame->payload)) << payload;
  }
}

// The service's 1.0.0 form names its fields "type", "record" and
// "old_record"; without reading them every change it sends was dropped.
TEST(RealtimeChangePayload, ReadsTheServicesOwnFieldNames) {
  auto legacy = change_of(R"({"schema":"public","table":"tags","commit_timestamp":"c","type":"DELETE",)"
                          R"("record":{},"old_record":{"id":"t"},"columns":[{"name":"id","type":"uuid"}],)"
                          R"("errors":null})");
  ASSERT_TRUE(legacy) << legacy.error().to_string();
  EXPECT_EQ(legacy->eventType, "DELETE");
  // The empty "record" of a delete is kept as an empty object, so new_ is set even though no new
  // row exists. Code that tells deletes apart has to use eventType and not the absence of new_.
  ASSERT_TRUE(legacy->old && legacy->new_);
  EXPECT_EQ(legacy->old->dump(), R"({"id":"t"})");
  EXPECT_EQ(legacy->new_->dump(), "{}");

  // Our own names win when both are there, a null one included.
  auto both = change_of(R"({"schema":"public","table":"tags","type":"DELETE","eventType":"UPDATE",)"
                        R"("record":{"id":"r"},"new":{"id":"n"},"old_record":{"id":"o"},"old":null})");
  ASSERT_TRUE(both) << both.error().to_string();
  EXPECT_EQ(both->eventType, "UPDATE");
  ASSERT_TRUE(both->new_);
  EXPECT_EQ(both->new_->dump(), R"({"id":"n"})");
  // The null "old" counts as given, so the reader does not fall back to "old_record" and its id
  // "o".
  EXPECT_FALSE(both->old);
}

}  // namespace
}  // namespace mw::supabase::realtime
