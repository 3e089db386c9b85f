/*
 * Reads rows of the Note table and turns them into Note values, one by id or several at once. Both
 * queries select the same column list and decode into NoteRow, so a single conversion serves them.
 * Ids are validated first and only their canonical form reaches a statement.
 */
#include "core/local/notes.hpp"

#include <utility>

#include "core/local/sql/statement.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

const std::vector<std::string>& note_row_columns() {
  // Built once, on the first call, and shared from then on; callers get a reference that stays
  // valid.
  static const std::vector<std::string> columns = {
      "id",           "directory_id",       "name",  "created_at", "updated_at", "version_number", "last_device_id",
      "is_encrypted", "encryption_version", "alias", "origin",     "is_pinned",  "sort_order"};
  return columns;
}

// Takes the row by value so that its strings can be moved out. Two fields do not come from the
// row: `content_hash` is left empty and `sync` is set to true.
Note to_note(NoteRow row) {
  Note note;
  note.id = std::move(row.id);
  note.directory_id = std::move(row.directory_id);
  note.name = std::move(row.name);
  note.created_at = std::move(row.created_at);
  note.updated_at = std::move(row.updated_at);
  note.version_number = row.version_number;
  note.last_device_id = std::move(row.last_device_id);
  note.is_encrypted = row.is_encrypted;
  note.encryption_version = row.encryption_version;
  note.alias = std::move(row.alias);
  note.origin = stored_note_origin(row.origin, true);
  note.content_hash = std::nullopt;
  note.is_pinned = row.is_pinned;
  note.sort_order = row.sort_order;
  note.sync = true;
  return note;
}

Result<Note> fetch_note(Db& db, std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto result =
      db.storage().execute(sql::select(note_row_columns()).from("Note").where(sql::eq("id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<NoteRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return to_note(std::move(*row));
}

// The answer can be shorter than `ids` and is in no promised order, so match notes by id and not
// by position. With three ids of which one is malformed, two reach the query, and an id without a
// row adds nothing.
Result<std::vector<Note>> fetch_notes_by_ids(Db& db, const std::vector<std::string>& ids) {
  // Stored ids are canonical UUID texts, so anything else could only miss;
  // dropping it keeps every value that reaches the statement canonical.
  std::vector<std::string> canonical;
  canonical.reserve(ids.size());
  for (const std::string& id : ids) {
    if (auto valid = security::validate_uuid(id)) canonical.push_back(std::move(*valid));
  }
  // With nothing valid left there is nothing to ask for, so no statement with an empty list is
  // built.
  if (canonical.empty()) return std::vector<Note>{};

  auto result =
      db.storage().execute(sql::select(note_row_columns()).from("Note").where(sql::in("id", canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NoteRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Note> notes;
  notes.reserve(rows->size());
  for (NoteRow& row : *rows) notes.push_back(to_note(std::move(row)));
  return notes;
}

}  // namespace mw::local
