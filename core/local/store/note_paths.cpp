/*
 * Reads and writes the per-device file paths of notes in DeviceNoteMapping, and looks up a note's
 * name in Note. The overloads that take a request only turn its id texts into `Uuid` and hand over
 * to the overload of the same name, which runs the SQL; a bad id therefore ends the call before
 * the database is touched. Reads decode rows into MappingRow or NameOnlyRow and move the strings
 * out. Replacing a path takes three separate statements in a fixed order (read, delete, insert),
 * with the path read first serving as the undo copy.
 */
#include "core/local/store/note_paths.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// Borrows both ids, so it must not outlive them: under `with_ids` they live in that call's locals,
// and `then` may use them only until it returns.
struct Ids {
  const Uuid& device;
  const Uuid& note;
};

// Checks the device id, then the note id, and runs `then` on both.
template <class Then>
auto with_ids(std::string_view device_id, std::string_view note_id, Then then) {
  using Answer = decltype(then(std::declval<const Ids&>()));
  auto device = security::validate_uuid(device_id);
  // Spelled as `Answer` because the deduced return type must be the same at each return; this lets
  // one template serve callbacks that answer a path and callbacks that answer nothing.
  if (!device) return Answer(std::unexpected(std::move(device.error())));
  auto note = security::validate_uuid(note_id);
  if (!note) return Answer(std::unexpected(std::move(note.error())));
  return then(Ids{*device, *note});
}

// Both halves matter most in the deletes: with the device alone, removing one note's path would
// take the device's other mappings too.
sql::Condition pair_of(const Ids& ids) {
  return sql::all_of({sql::eq("device_id", ids.device), sql::eq("note_id", ids.note)});
}

sql::Select mapping_columns() {
  return sql::select({"device_id", "note_id", "local_path", "last_synced"}).from("DeviceNoteMapping");
}

// Three answers stay distinct: an error, an empty optional for no row, and a path. A stored empty
// path comes back as an optional holding "", not as a missing mapping.
Result<std::optional<std::string>> mapped_path(Db& db, const Ids& ids) {
  auto result = db.storage().execute(mapping_columns().where(pair_of(ids)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<MappingRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(rows->front().local_path)};
}

// Leaves `last_synced` to the column's default, so a row put back by `set_note_path` carries over
// only the old path.
Result<void> insert_mapping(Db& db, const Ids& ids, const std::string& local_path) {
  auto inserted = db.storage().execute(sql::insert_into("DeviceNoteMapping")
                                           .columns({"device_id", "note_id", "local_path"})
                                           .values({ids.device.text(), ids.note.text(), local_path})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

}  // namespace

Result<std::optional<std::string>> fetch_note_path(Db& db, const ops::FetchNotePath& request) {
  return with_ids(request.device_id, request.note_id,
                  [&](const Ids& ids) { return fetch_note_path(db, ids.device, ids.note); });
}

Result<std::optional<std::string>> fetch_note_path(Db& db, const Uuid& device_id, const Uuid& note_id) {
  return mapped_path(db, Ids{device_id, note_id});
}

Result<void> set_note_path(Db& db, const ops::SetNotePath& request) {
  return with_ids(request.device_id, request.note_id,
                  [&](const Ids& ids) { return set_note_path(db, ids.device, ids.note, request.local_path); });
}

Result<void> set_note_path(Db& db, const Uuid& device_id, const Uuid& note_id, std::string_view local_path) {
  const Ids ids{device_id, note_id};
  // Read before the delete, which removes the only stored copy of the old path; a failure here
  // leaves the table unchanged.
  auto previous = mapped_path(db, ids);
  if (!previous) return std::unexpected(std::move(previous.error()));

  // Matching no row is no error, so a note's first mapping takes the same route.
  auto deleted = db.storage().execute(sql::delete_from("DeviceNoteMapping").where(pair_of(ids)).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));

  auto inserted = insert_mapping(db, ids, std::string(local_path));
  if (inserted) return {};

  // No transaction spans the delete and the insert, so the old row is put
  // back by hand rather than leaving the note unmapped.
  if (*previous) {
    // With "a.md" stored and "b.md" refused, "a.md" is inserted again here; had there been no
    // earlier row, the pair simply stays unmapped.
    if (auto restored = insert_mapping(db, ids, **previous)) {
      spdlog::warn("set_note_path: insert failed, successfully rolled back to previous mapping");
    } else {
      spdlog::error("set_note_path: insert failed and rollback also failed: {}", restored.error().display());
    }
  }
  // Still the failed insert's error, even after a successful restore, so the caller learns that
  // the new path was not stored.
  return inserted;
}

Result<std::vector<NoteMapping>> fetch_device_mappings(Db& db, const ops::FetchDeviceMappings& request) {
  auto device = security::validate_uuid(request.device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  return fetch_device_mappings(db, *device);
}

Result<std::vector<NoteMapping>> fetch_device_mappings(Db& db, const Uuid& device_id) {
  auto result = db.storage().execute(mapping_columns().where(sql::eq("device_id", device_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<MappingRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<NoteMapping> mappings;
  mappings.reserve(rows->size());
  for (auto& row : *rows) {
    mappings.push_back({.device_id = std::move(row.device_id),
                        .note_id = std::move(row.note_id),
                        .local_path = std::move(row.local_path),
                        .last_synced = std::move(row.last_synced)});
  }
  return mappings;
}

Result<void> remove_note_path(Db& db, const ops::RemoveNotePath& request) {
  return with_ids(request.device_id, request.note_id,
                  [&](const Ids& ids) { return remove_note_path(db, ids.device, ids.note); });
}

Result<void> remove_note_path(Db& db, const Uuid& device_id, const Uuid& note_id) {
  auto deleted =
      db.storage().execute(sql::delete_from("DeviceNoteMapping").where(pair_of(Ids{device_id, note_id})).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

Result<std::string> fetch_note_name(Db& db, const Uuid& note_id) {
  auto result = db.storage().execute(sql::select({"name"}).from("Note").where(sql::eq("id", note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NameOnlyRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Unlike a missing mapping, a missing note is an error here, so callers need not handle an empty
  // optional.
  if (rows->empty()) return std::unexpected(Error::not_found("note not found: " + note_id.text()));
  // The explicit move is needed: a member of a row is not moved implicitly on return, as a local
  // variable would be.
  return std::move(rows->front().name);
}

}  // namespace mw::local
