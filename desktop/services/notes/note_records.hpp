#pragma once

// The note service's wire records: the rows and answers it reads from the
// "notes", "directories" and "note_versions" tables and the note
// procedures, the bodies it sends, and the conversions of rows into the
// models.
//
// Rows are read strictly: a required key missing or null, or any key of
// another JSON type, fails the whole answer; optional keys may be missing
// or null; keys not listed are ignored. Timestamps stay text until the
// conversion. Bodies write exactly their keys: an optional without a value
// is left out, except where a null is the message (clearing an alias).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/note.hpp"

namespace mw::services::notes {

inline constexpr std::string_view notes_table = "notes";
inline constexpr std::string_view directories_table = "directories";
inline constexpr std::string_view versions_table = "note_versions";

// ---- rows and answers ---------------------------------------------------

struct NoteRecord {
  std::string id;
  std::string directory_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::int64_t version_number = 0;
  std::optional<std::string> alias;
  std::optional<std::string> origin;
  std::optional<std::string> deleted_at;
  std::optional<bool> is_pinned;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> is_encrypted;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> last_device_id;
  std::optional<bool> sync;

  friend bool operator==(const NoteRecord&, const NoteRecord&) = default;
};
MW_OBJECT_RECORD(NoteRecord, MW_FIELD(id), MW_FIELD(directory_id), MW_FIELD(name), MW_FIELD(created_at),
                 MW_FIELD(updated_at), MW_FIELD(version_number), MW_FIELD(alias), MW_FIELD(origin),
                 MW_FIELD(deleted_at), MW_FIELD(is_pinned), MW_FIELD(sort_order), MW_FIELD(is_encrypted),
                 MW_FIELD(encryption_version), MW_FIELD(last_device_id), MW_FIELD(sync));

struct DirectoryRecord {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::optional<std::int64_t> sort_order;

  friend bool operator==(const DirectoryRecord&, const DirectoryRecord&) = default;
};
MW_OBJECT_RECORD(DirectoryRecord, MW_FIELD(id), MW_FIELD(parent_id), MW_FIELD(name), MW_FIELD(created_at),
                 MW_FIELD(updated_at), MW_FIELD(deleted_at), MW_FIELD(sort_order));

// A row read for its id alone: an existence test, a deleted row, a row an
// update changed.
struct IdRecord {
  std::string id;
};
MW_OBJECT_RECORD(IdRecord, MW_FIELD(id));

struct VersionRecord {
  std::int64_t version_number = 0;
};
MW_OBJECT_RECORD(VersionRecord, MW_FIELD(version_number));

// Missing or null: not encrypted.
struct EncryptionRecord {
  std::optional<bool> is_encrypted;
};
MW_OBJECT_RECORD(EncryptionRecord, MW_FIELD(is_encrypted));

// A note's stored text with the flag that says how to read it, from one
// row: read apart, a change of the flag between the two reads would hand
// out sealed text as the note's.
struct ContentRecord {
  std::optional<std::string> content;
  std::optional<bool> is_encrypted;
};
MW_OBJECT_RECORD(ContentRecord, MW_FIELD(content), MW_FIELD(is_encrypted));

// What the atomic procedures answer; returned to the caller as read.
struct AtomicUpdateResult {
  bool success = false;
  std::optional<std::int64_t> new_version;
  std::optional<std::string> conflict_id;

  friend bool operator==(const AtomicUpdateResult&, const AtomicUpdateResult&) = default;
};
MW_OBJECT_RECORD(AtomicUpdateResult, MW_FIELD(success), MW_FIELD(new_version), MW_FIELD(conflict_id));

// ---- bodies ---------------------------------------------------------------

struct CreateNoteBody {
  std::string directory_id;
  std::string name;
  std::string content;
  std::string origin = "created";
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(CreateNoteBody, MW_FIELD(directory_id), MW_FIELD(name), MW_FIELD(content), MW_FIELD(origin),
                 MW_FIELD(is_encrypted), MW_FIELD(encryption_version, json::skip_if_none),
                 MW_FIELD(last_device_id, json::skip_if_none));

// A version row: a new note's first (no device) or a guarded update's.
struct CreateVersionBody {
  std::string note_id;
  std::int64_t version_number = 1;
  std::string content;
  std::optional<std::string> device_id;
};
MW_OBJECT_RECORD(CreateVersionBody, MW_FIELD(note_id), MW_FIELD(version_number), MW_FIELD(content),
                 MW_FIELD(device_id, json::skip_if_none));

// Also the root folder's body ("root", "My Notes").
struct CreateDirectoryBody {
  std::string parent_id;
  std::string name;
};
MW_OBJECT_RECORD(CreateDirectoryBody, MW_FIELD(parent_id), MW_FIELD(name));

struct ContentUpdateBody {
  std::string content;
  std::int64_t version_number = 0;
  std::string updated_at;
  std::optional<std::string> last_device_id;
  // The hash the cloud keeps of `content`, as the core's push sends it.
  std::optional<std::string> content_hash;
};
MW_OBJECT_RECORD(ContentUpdateBody, MW_FIELD(content), MW_FIELD(version_number), MW_FIELD(updated_at),
                 MW_FIELD(last_device_id, json::skip_if_none), MW_FIELD(content_hash, json::skip_if_none));

struct RenameNoteBody {
  std::string name;
  std::string updated_at;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(RenameNoteBody, MW_FIELD(name), MW_FIELD(updated_at), MW_FIELD(last_device_id, json::skip_if_none));

// The alias is always written: null clears it.
struct AliasBody {
  std::optional<std::string> alias;
  std::string updated_at;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(AliasBody, MW_FIELD(alias), MW_FIELD(updated_at), MW_FIELD(last_device_id, json::skip_if_none));

struct PinBody {
  bool is_pinned = false;
  std::string updated_at;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(PinBody, MW_FIELD(is_pinned), MW_FIELD(updated_at), MW_FIELD(last_device_id, json::skip_if_none));

struct SyncBody {
  bool sync = true;
  std::string updated_at;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(SyncBody, MW_FIELD(sync), MW_FIELD(updated_at), MW_FIELD(last_device_id, json::skip_if_none));

struct MoveNoteBody {
  std::string directory_id;
  std::string updated_at;
  std::optional<std::string> last_device_id;
};
MW_OBJECT_RECORD(MoveNoteBody, MW_FIELD(directory_id), MW_FIELD(updated_at),
                 MW_FIELD(last_device_id, json::skip_if_none));

struct SortOrderBody {
  std::int64_t sort_order = 0;
  std::string updated_at;
};
MW_OBJECT_RECORD(SortOrderBody, MW_FIELD(sort_order), MW_FIELD(updated_at));

struct RenameDirectoryBody {
  std::string name;
  std::string updated_at;
};
MW_OBJECT_RECORD(RenameDirectoryBody, MW_FIELD(name), MW_FIELD(updated_at));

struct MoveDirectoryBody {
  std::string parent_id;
  std::string updated_at;
};
MW_OBJECT_RECORD(MoveDirectoryBody, MW_FIELD(parent_id), MW_FIELD(updated_at));

// A note's deletion time; null restores it.
struct DeletedAtBody {
  std::optional<std::string> deleted_at;
};
MW_OBJECT_RECORD(DeletedAtBody, MW_FIELD(deleted_at));

struct AtomicContentParams {
  std::string p_note_id;
  std::string p_content;
  std::int64_t p_expected_version = 0;
  std::string p_device_id;
};
MW_OBJECT_RECORD(AtomicContentParams, MW_FIELD(p_note_id), MW_FIELD(p_content), MW_FIELD(p_expected_version),
                 MW_FIELD(p_device_id));

struct AtomicNameParams {
  std::string p_note_id;
  std::string p_name;
  std::int64_t p_expected_version = 0;
  std::string p_device_id;
};
MW_OBJECT_RECORD(AtomicNameParams, MW_FIELD(p_note_id), MW_FIELD(p_name), MW_FIELD(p_expected_version),
                 MW_FIELD(p_device_id));

struct NoteIdParams {
  std::string p_note_id;
};
MW_OBJECT_RECORD(NoteIdParams, MW_FIELD(p_note_id));

struct DirectoryIdParams {
  std::string dir_id;
};
MW_OBJECT_RECORD(DirectoryIdParams, MW_FIELD(dir_id));

// ---- conversions ----------------------------------------------------------

// A timestamp that does not read becomes `clock`'s now; a null "sync"
// reads true; "discovered" and "toml_config" are the two origins known,
// anything else was created.
[[nodiscard]] models::Note to_note(NoteRecord record, const platform::Clock& clock);
// No parent reads as the empty parent, which counts as the top level.
[[nodiscard]] models::Directory to_directory(DirectoryRecord record, const platform::Clock& clock);

}  // namespace mw::services::notes
