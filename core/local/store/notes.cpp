/*
 * Reads and writes rows of the Note table and turns them into the Note values the rest of the
 * program uses. Reads of several notes pass through one helper that runs a statement and decodes
 * its rows, while a read by id decodes a single row; both select the same column list and convert
 * with to_note. The two ways of adding a note check their input first, then share one insert that
 * reads the new row back. Failures travel to the caller as the error half of a Result.
 */
#include "core/local/store/notes.hpp"

#include <limits>
#include <utility>

#include <fmt/core.h>

#include "core/local/store/mirrors.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/stored_ids.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

// Each select that is decoded into NoteRow uses this list, so a column that to_note needs must be
// named here too. The list is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const std::vector<std::string>& note_row_columns() {
  static const std::vector<std::string> columns = {
      "id",           "directory_id",       "name",  "created_at", "updated_at", "version_number", "last_device_id",
      "is_encrypted", "encryption_version", "alias", "origin",     "is_pinned",  "sort_order"};
  return columns;
}

// Takes the row by value so its strings can be moved out instead of copied.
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
  // No selected column backs content_hash or sync: the hash starts out empty and sync is true for
  // each note read here.
  note.content_hash = std::nullopt;
  note.is_pinned = row.is_pinned;
  note.sort_order = row.sort_order;
  note.sync = true;
  return note;
}

namespace {

// A failed query or decode returns its error and no partial list; a query that matches nothing
// gives an empty vector.
Result<std::vector<Note>> notes_of(Db& db, const sql::Statement& statement) {
  auto result = db.storage().execute(statement);
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NoteRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Note> notes;
  notes.reserve(rows->size());
  for (NoteRow& row : *rows) notes.push_back(to_note(std::move(row)));
  return notes;
}

Result<std::vector<Note>> notes_where(Db& db, sql::Condition condition) {
  return notes_of(db, sql::select(note_row_columns()).from("Note").where(std::move(condition)).build());
}

}  // namespace

// A missing row has to come back as an error, not as an empty note: add_note_with_id takes success
// here to mean that the id is in use.
Result<Note> fetch_note(Db& db, const Uuid& id) {
  auto result = db.storage().execute(sql::select(note_row_columns()).from("Note").where(sql::eq("id", id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<NoteRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return to_note(std::move(*row));
}

// Ids without a row are simply absent from the answer, and no order is requested, so callers must
// match notes by id and not by position.
Result<std::vector<Note>> fetch_notes_by_ids(Db& db, const std::vector<std::string>& ids) {
  // Stored ids are canonical UUID texts, so anything else could only miss;
  // dropping it keeps every value that reaches the statement canonical.
  const std::vector<std::string> canonical = canonical_stored_ids(ids, "Note");
  // Also reached when ids were given but none was canonical; no statement is run then.
  if (canonical.empty()) return std::vector<Note>{};

  return notes_where(db, sql::in("id", canonical));
}

namespace {

// The memory storage has no files, so a new note's text must exist before
// anything reads it.
Result<Note> insert_note(Db& db, const Uuid& id, const Uuid& directory_id, const std::string& name, NoteOrigin origin,
                         std::int64_t sort_order) {
  // Only these five columns are written; the others get their values from the table, which is why
  // the row is read back below.
  auto inserted =
      db.storage().execute(sql::insert_into("Note")
                               .columns({"id", "directory_id", "name", "origin", "sort_order"})
                               .values({id.text(), directory_id.text(), name, std::string(to_text(origin)), sort_order})
                               .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  // Done only after the insert succeeded, so a refused row leaves no text behind.
  if (db.storage_kind() == Storage::Kind::Memory) db.memory_contents().insert_or_assign(id, std::string());
  return fetch_note(db, id);
}

}  // namespace

Result<std::string> validate_note_name(std::string name) {
  return security::validate_string(std::move(name), security::note_name_field);
}

// Checks only the form of the directory id, so a well-formed id that matches no note yields an
// empty list, not an error.
Result<std::vector<Note>> fetch_notes(Db& db, const ops::FetchNotes& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return notes_where(db, sql::eq("directory_id", *id));
}

// The pattern is handed on as given; no wildcards are added here.
Result<std::vector<Note>> fetch_notes_named_like(Db& db, std::string_view pattern) {
  return notes_where(db, sql::like_ignoring_case("name", std::string(pattern)));
}

Result<std::uint64_t> count_notes(Db& db) { return count_rows(db, "Note"); }

Result<std::vector<Note>> fetch_recent_notes(Db& db, std::uint32_t limit) {
  if (limit == 0) return std::vector<Note>{};
  // The second key, id, settles ties: with limit 2 and three notes sharing one updated_at, the
  // same two come back each time. Widening the limit to 64 bits keeps even 4294967295 positive.
  return notes_of(db, sql::select(note_row_columns())
                          .from("Note")
                          .order_by("updated_at", true)
                          .order_by("id", true)
                          .limit(static_cast<std::int64_t>(limit))
                          .build());
}

// Both checks come before the id is made, so a bad directory id or name writes nothing. The name
// stored is the one validation returned, not the request's.
Result<Note> add_note(Db& db, const ops::AddNote& request) {
  auto directory = security::validate_uuid(request.directory_id);
  if (!directory) return std::unexpected(std::move(directory.error()));
  auto valid_name = validate_note_name(request.name);
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));
  const Uuid id = new_row_id(db);
  return insert_note(db, id, *directory, *valid_name, NoteOrigin::Created, 0);
}

// Unlike add_note, the caller supplies the id, origin and sort order, and an id already in use is
// refused rather than overwritten.
Result<Note> add_note_with_id(Db& db, const ops::AddNoteWithId& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto directory = security::validate_uuid(request.directory_id);
  if (!directory) return std::unexpected(std::move(directory.error()));
  auto valid_name = validate_note_name(request.name);
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));

  // A failed look-up counts as a free id: should the row exist after all,
  // the primary key refuses the insert.
  if (fetch_note(db, *id)) {
    return std::unexpected(Error::already_exists(fmt::format("note with id {} already exists", request.note_id)));
  }
  return insert_note(db, *id, *directory, *valid_name, request.origin, request.sort_order);
}

Result<void> log(Db& db, const ops::Log& request) {
  auto inserted = db.storage().execute(
      sql::insert_into("Log").columns({"category", "message"}).values({request.category, request.message}).build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

}  // namespace mw::local
