/*
 * Turns a row change from the realtime service into a typed event, an Unknown event or nothing.
 * parse_postgres_change walks the table list by table and event type, and build then decodes the
 * images that the event type needs. Each image goes through decode_row, which rewrites it as text
 * and reads it with the record's codec. An old image that lacks fields gets a second chance as a
 * key-only row. A failed decode ends in one warning and no event, while an unlisted pair keeps its
 * raw data as Unknown.
 */
#include "core/supabase/realtime/changes.hpp"

#include <spdlog/spdlog.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/tape.hpp"

namespace mw::supabase::realtime {

namespace {

void warn_dropped(std::string_view table, std::string_view event, std::string_view error) {
  spdlog::warn("Failed to deserialize realtime event payload \u2014 event will be dropped table={} event={} error={}",
               table, event, error);
}

// The record with only its key fields, when `image` holds every key column
// as a text.
template <class R>
std::optional<R> key_only(const nlohmann::json& image) {
  if (!image.is_object()) return std::nullopt;
  for (std::string_view key : key_columns<R>) {
    const auto found = image.find(key);
    // One missing or non-text key column gives up the whole row, because a row with half a key
    // could point at the wrong record.
    if (found == image.end() || !found->is_string()) return std::nullopt;
  }
  // Fields outside the key keep their default values, so the caller has to mark the result as
  // partial.
  R row{};
  std::apply(
      [&](const auto&... field) {
        // Runs once per field of the record. Members of other types are skipped at compile time,
        // since assigning a string to them would not compile.
        auto set = [&](const auto& f) {
          using M = typename std::remove_cvref_t<decltype(f)>::Member;
          if constexpr (std::is_same_v<M, std::string>) {
            for (std::string_view key : key_columns<R>) {
              if (key == f.name) row.*(f.member) = image.find(key)->template get<std::string>();
            }
          }
        };
        (set(field), ...);
      },
      json::RecordInfo<R>::desc.fields);
  return row;
}

enum class Kind { Insert, Update, Delete };

constexpr std::string_view event_type(Kind kind) {
  switch (kind) {
    case Kind::Insert: return "INSERT";
    case Kind::Update: return "UPDATE";
    case Kind::Delete: return "DELETE";
  }
  return "";
}

// A missing image returns none without a warning; only an image that is present but does not
// decode is logged. An insert needs the new image, a delete the old one and an update both.
template <Kind K, class Event, class R>
std::optional<RealtimeEvent> build(PostgresChangePayload& change) {
  if constexpr (K == Kind::Insert) {
    if (!change.new_) return std::nullopt;
    // The exchange empties the optional, and the raw image lives only until the end of this
    // statement, so it is not kept beside the decoded row. The table and event type stay in place
    // for the warning.
    auto row = deser_or_warn<R>(*std::exchange(change.new_, std::nullopt), change.table, change.eventType);
    if (!row) return std::nullopt;
    return RealtimeEvent(Event{.record = std::move(*row)});
  } else {
    // The old image first: when both are bad, one warning, for the old one.
    if (!change.old) return std::nullopt;
    auto old = old_row_or_warn<R>(*std::exchange(change.old, std::nullopt), change.table, change.eventType);
    if (!old) return std::nullopt;
    if constexpr (K == Kind::Delete) {
      return RealtimeEvent(Event{.old = std::move(*old)});
    } else {
      if (!change.new_) return std::nullopt;
      auto row = deser_or_warn<R>(*std::exchange(change.new_, std::nullopt), change.table, change.eventType);
      if (!row) return std::nullopt;
      return RealtimeEvent(Event{.old = std::move(*old), .new_ = std::move(*row)});
    }
  }
}

}  // namespace

template <class R>
json::ReadResult<R> decode_row(const nlohmann::json& image) {
  // A text in place of a row is named by its kind only: it may be the row.
  if (image.is_string()) {
    return std::unexpected(json::ReadError{
        .message = "invalid type: string, expected " + json::RecordInfo<R>::expectation()});
  }
  // The tree holds its keys in ascending byte order, one value per key.
  const std::string text = image.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const json::Tape tape = json::Tape::parse(text, json::tape_memory_for<R>());
  json::Reader reader = json::Reader::value_tree(tape, 0, tape.tokens().size());
  return json::Codec<R>::read(reader);
}

template <class R>
std::optional<R> deser_or_warn(const json::OwnedRawValue& image, std::string_view table, std::string_view event) {
  auto row = decode_row<R>(image.to_json());
  if (row) return std::move(*row);
  warn_dropped(table, event, row.error().message);
  return std::nullopt;
}

// Tries the full row first and falls back to the key. For a record whose only key is id, an image
// holding just id "a1" fails on a missing field, then yields a row with id "a1" and partial set to
// true.
template <class R>
std::optional<OldRow<R>> old_row_or_warn(const json::OwnedRawValue& image, std::string_view table,
                                         std::string_view event) {
  const nlohmann::json tree = image.to_json();
  auto row = decode_row<R>(tree);
  if (row) return OldRow<R>{.row = std::move(*row), .partial = false};
  // Only fields missing, none of the wrong kind: the key may be all there is.
  if (row.error().message.starts_with("missing field ")) {
    if (auto key = key_only<R>(tree)) return OldRow<R>{.row = std::move(*key), .partial = true};
  }
  warn_dropped(table, event, row.error().message);
  return std::nullopt;
}

// The included list expands to one if per table and event type, and the first match returns. A
// matched change that fails to decode therefore yields none; it does not fall through to the
// Unknown event at the end.
std::optional<RealtimeEvent> parse_postgres_change(PostgresChangePayload change) {
#define MW_TABLE_CHANGE(K, Variant, Record, table_name)                                   \
  if (change.table == table_name && change.eventType == event_type(Kind::K)) {            \
    return build<Kind::K, events::Variant, Record>(change);                               \
  }
#include "core/supabase/realtime/table_changes.def"
#undef MW_TABLE_CHANGE
  return undecoded_change(std::move(change));
}

RealtimeEvent undecoded_change(PostgresChangePayload change) {
  // Built before the moves below, because the payload is made from the same table and event type
  // that they empty.
  nlohmann::json payload = change_to_json(change);
  return RealtimeEvent(events::Unknown{.table = std::move(change.table),
                                       .event_type = std::move(change.eventType),
                                       .payload = std::move(payload)});
}

// The template bodies live in this source file, so other sources can link only against the records
// instantiated here. A new record used elsewhere needs its own line below.
#define MW_REALTIME_RECORD(R)                                                                                     \
  template json::ReadResult<R> decode_row<R>(const nlohmann::json&);                                           \
  template std::optional<R> deser_or_warn<R>(const json::OwnedRawValue&, std::string_view, std::string_view); \
  template std::optional<OldRow<R>> old_row_or_warn<R>(const json::OwnedRawValue&, std::string_view, std::string_view);
MW_REALTIME_RECORD(NoteRecord)
MW_REALTIME_RECORD(NoteVersionRecord)
MW_REALTIME_RECORD(ConflictRecord)
MW_REALTIME_RECORD(DirectoryRecord)
MW_REALTIME_RECORD(TagRecord)
MW_REALTIME_RECORD(WorkspaceRecord)
MW_REALTIME_RECORD(NoteTagRecord)
MW_REALTIME_RECORD(NoteWorkspaceRecord)
MW_REALTIME_RECORD(DeviceRecord)
MW_REALTIME_RECORD(DeviceNoteMappingRecord)
MW_REALTIME_RECORD(FileMirrorRecord)
MW_REALTIME_RECORD(TeamRecord)
MW_REALTIME_RECORD(TeamMemberRecord)
MW_REALTIME_RECORD(TeamInvitationRecord)
MW_REALTIME_RECORD(SharedWorkspaceRecord)
MW_REALTIME_RECORD(SharedWorkspaceNoteRecord)
#undef MW_REALTIME_RECORD

}  // namespace mw::supabase::realtime
