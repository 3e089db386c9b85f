#pragma once

// Rows of the hosted "notes" table as the server sent them, the projections
// the client reads of it, the bodies that create notes and log entries, and
// the conversion of a row into the shared `Note`.
//
// A `NoteRow` keeps ids, times and the origin as text and checks nothing.
// From `version_number` on, an absent key takes its default; a null is
// refused for the fields that are not optional, defaults or not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"

namespace mw::supabase {

// The origin of a row that does not say: the notes that predate the column
// were all found on disk.
inline constexpr std::string_view default_origin = "discovered";

// The columns the client reads back into a `Note`: every column but
// `content` and `user_id`.
inline constexpr std::string_view note_select_list =
    "id,directory_id,name,created_at,updated_at,version_number,last_device_id,is_encrypted,encryption_version,alias,"
    "origin,is_pinned,sort_order,content_hash,sync";

struct NoteRow {
  std::string id;
  std::string directory_id;
  std::string name;
  std::optional<std::string> content;
  std::string created_at;
  std::string updated_at;
  std::int64_t version_number = 1;
  std::optional<std::string> last_device_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> user_id;
  std::optional<std::string> alias;
  std::string origin{default_origin};
  bool is_pinned = false;
  std::int64_t sort_order = 0;
  std::optional<std::string> content_hash;
  bool sync = true;

  bool operator==(const NoteRow&) const = default;
};
MW_OBJECT_RECORD(NoteRow,
                 MW_FIELD(id),
                 MW_FIELD(directory_id),
                 MW_FIELD(name),
                 MW_FIELD(content),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at),
                 MW_FIELD(version_number, json::defaulted),
                 MW_FIELD(last_device_id, json::defaulted),
                 MW_FIELD(is_encrypted, json::defaulted),
                 MW_FIELD(encryption_version, json::defaulted),
                 MW_FIELD(user_id, json::defaulted),
                 MW_FIELD(alias, json::defaulted),
                 MW_FIELD(origin, json::defaulted),
                 MW_FIELD(is_pinned, json::defaulted),
                 MW_FIELD(sort_order, json::defaulted),
                 MW_FIELD(content_hash, json::defaulted),
                 MW_FIELD(sync, json::defaulted));

// The row as a `Note`: `content` and `user_id` are dropped, an origin text
// the record does not know becomes `Created` (silently: old clients wrote
// other spellings). Cannot fail.
[[nodiscard]] Note to_note(NoteRow row);

// A list reply of note rows as notes, in reply order; the first bad row
// fails the whole list.
[[nodiscard]] Result<std::vector<Note>> decode_notes(std::string_view body);

// {"content"} of a read with select "content"; null or absent: none.
struct ContentRow {
  std::optional<std::string> content;

  bool operator==(const ContentRow&) const = default;
};
MW_OBJECT_RECORD(ContentRow, MW_FIELD(content));

// {"content", "version_number"}: a live note's text and the version it is.
struct VersionedContentRow {
  std::optional<std::string> content;
  std::optional<std::int64_t> version_number;

  bool operator==(const VersionedContentRow&) const = default;
};
MW_OBJECT_RECORD(VersionedContentRow, MW_FIELD(content), MW_FIELD(version_number));

// {"id"} of a read with select "id".
struct IdOnly {
  std::string id;

  bool operator==(const IdOnly&) const = default;
};
MW_OBJECT_RECORD(IdOnly, MW_FIELD(id));

// {"is_pinned"} and {"sync"}: a flag that must be there and be a boolean.
struct PinState {
  bool is_pinned = false;

  bool operator==(const PinState&) const = default;
};
MW_OBJECT_RECORD(PinState, MW_FIELD(is_pinned));

struct SyncRow {
  bool sync = true;

  bool operator==(const SyncRow&) const = default;
};
MW_OBJECT_RECORD(SyncRow, MW_FIELD(sync));

// The body of both note creations, keys in this order; without a user the
// key is left out (never null). The server fills in everything else.
struct InsertNoteRequest {
  std::string id;
  std::string directory_id;
  std::string name;
  std::string content;
  std::string origin;  // the stored text form: "toml_config", not the record's "tomlconfig"
  std::int64_t sort_order = 0;
  std::optional<std::string> user_id;
  // Sent only for a sealed note.
  std::optional<bool> is_encrypted;
  std::optional<std::int64_t> encryption_version;

  bool operator==(const InsertNoteRequest&) const = default;
};
MW_OBJECT_RECORD(InsertNoteRequest,
                 MW_FIELD(id),
                 MW_FIELD(directory_id),
                 MW_FIELD(name),
                 MW_FIELD(content),
                 MW_FIELD(origin),
                 MW_FIELD(sort_order),
                 MW_FIELD(user_id, json::skip_if_none),
                 MW_FIELD(is_encrypted, json::skip_if_none),
                 MW_FIELD(encryption_version, json::skip_if_none));

// One activity entry of the "logs" table; the server keeps the id and time.
struct InsertLogRequest {
  std::string category;
  std::string message;
  std::optional<std::string> user_id;

  bool operator==(const InsertLogRequest&) const = default;
};
MW_OBJECT_RECORD(InsertLogRequest,
                 MW_FIELD(category),
                 MW_FIELD(message),
                 MW_FIELD(user_id, json::skip_if_none));

}  // namespace mw::supabase
