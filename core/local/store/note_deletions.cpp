/*
 * Queues note deletions as rows of NoteDeletion: two functions add a row, one lists the rows and
 * one drops a row by id. The first adder copies the path out of the note's DeviceNoteMapping row,
 * so it has to run while that row exists. The second has no mapping to copy and takes the path
 * from a search of the notebook's folders. Off a single-file notebook each of them succeeds at
 * once without touching the storage.
 */
#include "core/local/store/note_deletions.hpp"

#include "core/local/store/note_file_search.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local {

namespace {

struct DeletionRow {
  std::string note_id;
  std::string local_path;
};
MW_RECORD(DeletionRow, MW_FIELD(note_id), MW_FIELD(local_path));

bool keeps_deletions(const Db& db) { return db.storage_kind() == Storage::Kind::SingleFile; }

}  // namespace

Result<void> record_note_deletion(Db& db, const Uuid& note_id) {
  if (!keeps_deletions(db) || !db.current_device_id()) return {};
  // Without a mapping for this device the SELECT yields no row, so nothing is inserted and the
  // call still succeeds.
  auto recorded = db.storage().execute(
      {"INSERT OR REPLACE INTO NoteDeletion (note_id, local_path) SELECT note_id, local_path FROM DeviceNoteMapping "
       "WHERE note_id = ? AND device_id = ? LIMIT 1",
       {note_id.text(), *db.current_device_id()}});
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return {};
}

Result<bool> record_deletion_of_unheld_note(Db& db, const Uuid& note_id) {
  if (!keeps_deletions(db) || !db.current_device_id()) return false;
  const auto files = find_note_files_by_id(db, note_id, {});
  if (files.empty()) return false;
  auto recorded = db.storage().execute(
      {"INSERT OR REPLACE INTO NoteDeletion (note_id, local_path) VALUES (?, ?)", {note_id.text(), files.front()}});
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return true;
}

Result<std::vector<NoteDeletion>> pending_note_deletions(Db& db) {
  if (!keeps_deletions(db)) return std::vector<NoteDeletion>{};
  // Rows that share one `deleted_at` come in rowid order.
  auto read = db.storage().execute({"SELECT note_id, local_path FROM NoteDeletion ORDER BY deleted_at, rowid", {}});
  if (!read) return std::unexpected(std::move(read.error()));
  auto rows = sql::rows_of<DeletionRow>(*read);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<NoteDeletion> deletions;
  for (DeletionRow& row : *rows) deletions.push_back({std::move(row.note_id), std::move(row.local_path)});
  return deletions;
}

Result<void> forget_note_deletion(Db& db, std::string_view note_id) {
  if (!keeps_deletions(db)) return {};
  auto removed = db.storage().execute({"DELETE FROM NoteDeletion WHERE note_id = ?", {std::string(note_id)}});
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

}  // namespace mw::local
