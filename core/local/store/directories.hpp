#pragma once

// The rows of the `Directory` table: one directory by id, the direct
// children of a directory, creation, rename, move and reordering, and the
// removal of a directory with everything below it.
//
// Each operation takes its request and checks its ids with
// `security::validate_uuid` before any statement runs; the canonical text
// (lower-case, hyphenated) is what the statements filter on. Values are always bound, never part of the SQL text.
//
// Thread safety: none of its own. Each function uses the `Db` exclusively
// from its first statement to its last; a caller that shares one `Db`
// between threads holds its lock for the whole call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/notes.hpp"
#include "core/security/canonical_uuid.hpp"

#include "core/data/json/json.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// One `Directory` row as read from the table: UUIDs as lower-case
// hyphenated text, timestamps as "%Y-%m-%dT%H:%M:%S%.fZ". Only `parent_id`
// may be NULL (the root); any other NULL fails the decoding.
struct DirectoryRow {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;

  bool operator==(const DirectoryRow&) const = default;
};

MW_RECORD(DirectoryRow,
          MW_FIELD(id),
          MW_FIELD(parent_id),
          MW_FIELD(name),
          MW_FIELD(created_at),
          MW_FIELD(updated_at),
          MW_FIELD(sort_order));

// The shared record, field for field. A row without a parent (the root)
// gets its own id as `parent_id`, so `parent_id` is never empty.
[[nodiscard]] Directory to_directory(DirectoryRow row);

// The directory with exactly this id. A text that is not a UUID fails with
// Error::Validation before any statement runs; an id that names no
// directory (or names more than one row, or a row that cannot be decoded)
// fails with Error::RowConversion ("not found" for a missing row), not with
// Error::NotFound. A failed statement's error is passed on unchanged.
[[nodiscard]] Result<Directory> fetch_directory(Db& db, const ops::FetchDirectory& request);
[[nodiscard]] Result<Directory> fetch_directory(Db& db, const Uuid& directory_id);

// The directories whose parent is `parent_id`, in the order the engine
// returns them (no ordering is asked for). Never the given directory itself,
// never the root. An id that names no directory, or a directory without
// children, gives an empty list. Errors as for `fetch_directory`; any row
// that cannot be decoded fails the whole call, no partial list.
[[nodiscard]] Result<std::vector<Directory>> fetch_directories(Db& db, const ops::FetchDirectories& request);

// Removes the directory and every directory below it, together with the
// `Note` rows filed in any of them. Depth first, one statement at a time: a
// directory's notes are deleted before its children are visited (in the
// order `fetch_directories` returns them), its own row after all of theirs.
// Each note goes as remove_note takes it: its versions, tag and workspace
// links, conflicts and device paths with it, and after the commit its
// snapshot folder and memory text; note files stay (the caller cleans them).
//
// Refused with Error::Validation, before anything is deleted, for a text
// that is not a UUID and for the root directory (`db.root_id()`). An id
// that names no directory succeeds and deletes only notes filed under that
// id. A parent cycle planted in the table cannot make the walk loop: each
// directory is visited once. A child id that is not a UUID fails with
// Error::Validation.
//
// The deletes run in one transaction: on a failure (the statement's error,
// unchanged) nothing is deleted, never half a subtree.
[[nodiscard]] Result<void> remove_directory(Db& db, const ops::RemoveDirectory& request);

// Creates a directory named `name` under `parent_id` (not looked up) with a
// time-ordered id and sort order 0, and answers it as read back.
// Fails with Validation for a parent that is no UUID, then for a name that
// fails the "directory name" rule (1 to 255 characters, not blank, no
// control characters); a statement's error. A failed read-back leaves the
// new row in place.
[[nodiscard]] Result<Directory> add_directory(Db& db, const ops::AddDirectory& request);

// The same under `directory_id`, a directory that exists elsewhere (the
// cloud's) and keeps its id here. Fails first with Validation for an id
// that is no UUID; an id taken already fails with the insert's error.
[[nodiscard]] Result<Directory> add_directory_with_id(Db& db, std::string_view directory_id,
                                                      std::string_view parent_id, std::string_view name);

// Gives the directory a new parent (which need not exist). Refused with
// Validation when the new parent is the directory itself or lies in its
// subtree: the tree would get a cycle that cuts the directory off the root.
// An id that names no directory changes nothing and succeeds.
[[nodiscard]] Result<void> move_directory(Db& db, const ops::MoveDirectory& request);

// Stores the name untrimmed when it meets add_directory's "directory name"
// rule, else fails with that rule's Validation error and changes nothing.
// An id that is no UUID names no row: nothing changes and the call
// succeeds.
[[nodiscard]] Result<void> rename_directory(Db& db, const ops::RenameDirectory& request);

// Sets this directory's sort order only; siblings are not renumbered.
[[nodiscard]] Result<void> reorder_directory(Db& db, const ops::ReorderDirectory& request);

}  // namespace mw::local
