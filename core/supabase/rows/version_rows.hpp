#pragma once

// Rows of the hosted "note_versions" table and the body of a snapshot.
// Rows hold the columns as the server sent them: ids and times stay text,
// nothing is checked while reading.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"
#include "core/data/version.hpp"

namespace mw::supabase {

struct NoteVersionRow {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  std::string created_at;
  std::optional<std::string> user_id;
  // The note version whose text the snapshot holds; absent when unknown.
  std::optional<std::int64_t> note_version;

  // The hosted rows carry no hash.
  [[nodiscard]] NoteVersion to_version() && {
    return NoteVersion{.id = std::move(id),
                       .note_id = std::move(note_id),
                       .version_number = version_number,
                       .content = std::move(content),
                       .device_id = std::move(device_id),
                       .created_at = std::move(created_at),
                       .content_hash = std::nullopt};
  }
  [[nodiscard]] NoteVersionInfo to_info() && {
    return NoteVersionInfo{.id = std::move(id),
                           .note_id = std::move(note_id),
                           .version_number = version_number,
                           .device_id = std::move(device_id),
                           .created_at = std::move(created_at),
                           .content_size = content.size()};
  }
  bool operator==(const NoteVersionRow&) const = default;
};
MW_OBJECT_RECORD(NoteVersionRow,
                 MW_FIELD(id),
                 MW_FIELD(note_id),
                 MW_FIELD(version_number),
                 MW_FIELD(content),
                 MW_FIELD(device_id),
                 MW_FIELD(created_at),
                 MW_FIELD(user_id, json::defaulted),
                 MW_FIELD(note_version));

// A snapshot's number alone.
struct VersionNumRow {
  std::int64_t version_number = 0;
};
MW_OBJECT_RECORD(VersionNumRow, MW_FIELD(version_number));

// A snapshot's number and the note version it holds, as pruning reads them.
struct SnapshotNumbersRow {
  std::int64_t version_number = 0;
  std::optional<std::int64_t> note_version;
};
MW_OBJECT_RECORD(SnapshotNumbersRow, MW_FIELD(version_number), MW_FIELD(note_version));

// The one column of a snapshot's text read for a conflict's base.
struct SnapshotContentRow {
  std::string content;
};
MW_OBJECT_RECORD(SnapshotContentRow, MW_FIELD(content));

// The row a snapshot inserts; the server fills its id and time.
struct InsertNoteVersionRequest {
  std::string note_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  std::optional<std::string> user_id;
  std::optional<std::int64_t> note_version;
};
MW_OBJECT_RECORD(InsertNoteVersionRequest,
                 MW_FIELD(note_id),
                 MW_FIELD(version_number),
                 MW_FIELD(content),
                 MW_FIELD(device_id, json::skip_if_none),
                 MW_FIELD(user_id, json::skip_if_none),
                 MW_FIELD(note_version, json::skip_if_none));

// An element of the list of every live note's current version.
struct NoteIdVersionRow {
  std::string id;
  std::int64_t version_number = 0;
};
MW_OBJECT_RECORD(NoteIdVersionRow, MW_FIELD(id), MW_FIELD(version_number));

}  // namespace mw::supabase
