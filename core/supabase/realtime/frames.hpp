#pragma once

// The Phoenix channel frames of the realtime websocket and the description
// of one row change that a "postgres_changes" frame carries.
//
// Frames are written by hand (key order topic, event, payload, ref, then
// join_ref when there is one; compact) and read strictly: a key given twice
// or a value of the wrong kind makes the whole frame unreadable, unknown
// keys are skipped, and the five-value array form is accepted. A received
// frame keeps its payload as it was read, so its "data" is read as strictly.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/raw_value.hpp"
#include "core/data/json/reader.hpp"

namespace mw::supabase::realtime {

struct PhoenixMessage {
  std::string topic;
  std::string event;
  // Built from a `nlohmann::json` for a frame to send (its objects write
  // their keys in ascending byte order), or kept as read. A JSON null is a
  // present payload.
  json::OwnedRawValue payload;
  std::optional<std::string> ref;
  std::optional<std::string> join_ref;
};

// Compact, one websocket text message; "ref" is written as null when the
// frame has none, "join_ref" only when it has one. Invalid UTF-8 in a text
// is written as U+FFFD.
[[nodiscard]] std::string write_frame(const PhoenixMessage& frame);
[[nodiscard]] json::ReadResult<PhoenixMessage> read_frame(std::string_view text);

// One row change. Texts are kept exactly as received; the row images stay
// JSON values until they are decoded into records.
struct PostgresChangePayload {
  std::string schema;
  std::string table;
  std::optional<std::string> commit_timestamp;
  std::string eventType;
  // The images after and before the change ("new" and "old"). Absent and
  // JSON null both read as none; an empty object is a value.
  std::optional<json::OwnedRawValue> new_;
  std::optional<json::OwnedRawValue> old;
  std::optional<std::vector<std::string>> errors;
};

// Reads the change under the key "data" of a "postgres_changes" payload.
// The payload must be an object holding "data" once. The service's 1.0.0
// form names the event type, the new and the old image "type", "record"
// and "old_record": each is read when its own key is absent (the own key
// wins when both are there).
[[nodiscard]] json::ReadResult<PostgresChangePayload> read_change(const json::OwnedRawValue& payload);

// The change as one object with the keys "schema", "table",
// "commit_timestamp", "eventType", "new", "old" and "errors" (absent values
// as null), for a change no event stands for.
[[nodiscard]] nlohmann::json change_to_json(const PostgresChangePayload& change);

}  // namespace mw::supabase::realtime
