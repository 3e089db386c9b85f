/*
 * Converts between websocket text and the realtime frame types. Incoming text is parsed once onto
 * a tape; the private wire structs are read from it with values that borrow the tape, and the
 * public structs then take owned parts in their place. A frame's payload can go on to read_change,
 * which accepts a row change as an object or as an array and yields the same struct for both.
 * Outgoing frames are assembled as text by hand, and change_to_json turns a decoded change back
 * into plain JSON.
 */
#include "core/supabase/realtime/frames.hpp"

#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"

namespace mw::supabase::realtime {

namespace {

// The frame as the reader takes it; its payload borrows the frame's tape.
struct FrameWire {
  std::string topic;
  std::string event;
  json::RawValue payload;
  std::optional<std::string> ref;
  std::optional<std::string> join_ref;
};
MW_RECORD_NAMED(FrameWire, "PhoenixMessage", MW_FIELD(topic), MW_FIELD(event),
                MW_FIELD(payload, json::never_written), MW_FIELD(ref), MW_FIELD(join_ref));

// Only the outer step of read_change: it finds "data" and leaves its content raw, because the
// content's kind decides which struct reads it.
struct ChangesWire {
  json::RawValue data;
};
MW_RECORD_DESCRIBE(ChangesWire, "postgres_changes payload", false, true, MW_FIELD(data, json::never_written));

// The object form, with the service's own names beside ours.
struct ChangeObject {
  std::string schema;
  std::string table;
  std::optional<std::string> commit_timestamp;
  std::optional<std::string> eventType;
  json::RawValue new_;
  json::RawValue old;
  std::optional<std::vector<std::string>> errors;
  std::optional<std::string> type;
  json::RawValue record;
  json::RawValue old_record;
};
// Shared by the four image fields: a missing key leaves the value absent instead of failing the
// read, and read_change relies on telling absent from null.
constexpr unsigned kept = json::defaulted | json::never_written;
MW_RECORD_DESCRIBE(ChangeObject, "PostgresChangePayload", false, true, MW_FIELD(schema), MW_FIELD(table),
                   MW_FIELD(commit_timestamp), MW_FIELD(eventType), json::field("new", &Self::new_, kept),
                   MW_FIELD(old, kept), MW_FIELD(errors), MW_FIELD(type), MW_FIELD(record, kept),
                   MW_FIELD(old_record, kept));

// The array form: the seven values in declaration order.
struct ChangeArray {
  // The order of these fields and of the list below is the format itself: values are matched by
  // position, so reordering either would put texts in the wrong fields.
  std::string schema;
  std::string table;
  std::optional<std::string> commit_timestamp;
  std::string eventType;
  json::RawValue new_;
  json::RawValue old;
  std::optional<std::vector<std::string>> errors;
};
MW_RECORD_NAMED(ChangeArray, "PostgresChangePayload", MW_FIELD(schema), MW_FIELD(table), MW_FIELD(commit_timestamp),
                MW_FIELD(eventType), json::field("new", &Self::new_, json::never_written),
                MW_FIELD(old, json::never_written), MW_FIELD(errors));

// Quotes and escapes one text. Non-ASCII characters are written as they are, and the replace
// handler matters because the default one throws on invalid UTF-8.
std::string json_text(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Absent and null are none.
std::optional<json::OwnedRawValue> image(const json::OwnedRawValue& data, const json::RawValue& value) {
  if (value.is_null()) return std::nullopt;
  return data.part(value);
}

nlohmann::json image_json(const std::optional<json::OwnedRawValue>& value) {
  return value ? value->to_json() : nlohmann::json(nullptr);
}

}  // namespace

// With topic "a", event "b" and nothing else set, the result is
// {"topic":"a","event":"b","payload":null,"ref":null}.
std::string write_frame(const PhoenixMessage& frame) {
  std::string out = "{\"topic\":";
  out += json_text(frame.topic);
  out += ",\"event\":";
  out += json_text(frame.event);
  out += ",\"payload\":";
  out += frame.payload.is_absent() ? "null" : frame.payload.dump();
  out += ",\"ref\":";
  out += frame.ref ? json_text(*frame.ref) : "null";
  if (frame.join_ref) {
    out += ",\"join_ref\":";
    out += json_text(*frame.join_ref);
  }
  out += '}';
  return out;
}

json::ReadResult<PhoenixMessage> read_frame(std::string_view text) {
  // The text is copied, so the returned frame does not depend on the caller's view staying alive.
  const json::OwnedRawValue whole = json::OwnedRawValue::parse(std::string(text));
  json::Reader reader(*whole.tape());
  auto wire = json::Codec<FrameWire>::read(reader);
  if (!wire) return std::unexpected(std::move(wire.error()));
  // The codec can succeed while the tape still carries a failure, so this second check is needed
  // before the frame is accepted.
  if (whole.tape()->failure()) return std::unexpected(reader.end_failure());
  // The wire payload only borrows the tape; taking it as a part of the whole lets it outlive this
  // function.
  return PhoenixMessage{.topic = std::move(wire->topic),
                        .event = std::move(wire->event),
                        .payload = whole.part(wire->payload),
                        .ref = std::move(wire->ref),
                        .join_ref = std::move(wire->join_ref)};
}

json::ReadResult<PostgresChangePayload> read_change(const json::OwnedRawValue& payload) {
  json::Reader outer = payload.raw().reader();
  auto changes = json::Codec<ChangesWire>::read(outer);
  if (!changes) return std::unexpected(std::move(changes.error()));
  // Both forms below take their images as parts of this value, so it must stay alive until the
  // result is built.
  const json::OwnedRawValue data = payload.part(changes->data);
  json::Reader reader = data.raw().reader();

  // Any kind other than an array goes to the object codec, which also reports the error for a
  // wrong kind.
  if (data.kind() == json::TokenKind::BeginArray) {
    auto array = json::Codec<ChangeArray>::read(reader);
    if (!array) return std::unexpected(std::move(array.error()));
    return PostgresChangePayload{.schema = std::move(array->schema),
                                 .table = std::move(array->table),
                                 .commit_timestamp = std::move(array->commit_timestamp),
                                 .eventType = std::move(array->eventType),
                                 .new_ = image(data, array->new_),
                                 .old = image(data, array->old),
                                 .errors = std::move(array->errors)};
  }

  auto object = json::Codec<ChangeObject>::read(reader);
  if (!object) return std::unexpected(std::move(object.error()));
  // Unlike the images below, the event type falls back whenever it is empty, and "type" is ignored
  // once eventType has a value.
  if (!object->eventType) object->eventType = std::move(object->type);
  // Neither name was given. The codec could not report this, since both fields are optional, so
  // the error is built here.
  if (!object->eventType) {
    return std::unexpected(json::ReadError{.category = json::ReadErrorCategory::Data,
                                           .message = "missing field `eventType`"});
  }
  // The fallback tests for absent, not null: with "new": null and a filled "record", the null wins
  // and new_ is none. "record" is used only when the key "new" is missing altogether.
  return PostgresChangePayload{.schema = std::move(object->schema),
                               .table = std::move(object->table),
                               .commit_timestamp = std::move(object->commit_timestamp),
                               .eventType = std::move(*object->eventType),
                               .new_ = image(data, object->new_.is_absent() ? object->record : object->new_),
                               .old = image(data, object->old.is_absent() ? object->old_record : object->old),
                               .errors = std::move(object->errors)};
}

// All seven keys are set whatever the change holds, so a consumer can tell an empty value from an
// unknown key. An image that was null or absent on arrival comes out as null either way.
nlohmann::json change_to_json(const PostgresChangePayload& change) {
  nlohmann::json out = nlohmann::json::object();
  out["schema"] = change.schema;
  out["table"] = change.table;
  out["commit_timestamp"] = change.commit_timestamp ? nlohmann::json(*change.commit_timestamp) : nullptr;
  out["eventType"] = change.eventType;
  out["new"] = image_json(change.new_);
  out["old"] = image_json(change.old);
  out["errors"] = change.errors ? nlohmann::json(*change.errors) : nullptr;
  return out;
}

}  // namespace mw::supabase::realtime
