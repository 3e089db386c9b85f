/*
 * Reads conflict rows from the database and turns them into listings, either with a report of the
 * folder files that failed to load or as plain conflicts. The listings go through
 * `list_conflicts`, which runs one select with the caller's condition and builds an entry per row;
 * `conflicts_only` then strips the file reports for callers that do not need them. The yes-or-no
 * question about open conflicts has its own smaller query and builds no entries.
 */
#include "core/local/store/conflict_listing.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/local/store/conflicts.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

void warn_unreadable(const std::string& conflict_id, const Error& error) {
  spdlog::warn("Failed to read a conflict file; the conflict is listed without its text conflict_id={} error={}",
               conflict_id, error.display());
}

// One damaged folder must not hide every other conflict, so a file that
// cannot be read leaves its text empty instead of failing the listing.
AvailableConflict with_available_texts(Db& db, ConflictMetadataRow row) {
  AvailableConflict listed = to_available_conflict(db, std::move(row));
  const AvailableConflictTexts& files = listed.files;
  // The three files fail independently, so one conflict can log up to three warnings. The loop
  // takes pointers into `listed`, which must therefore stay in place until it ends.
  for (const std::optional<Error>* failure : {&files.base_failure, &files.local_failure, &files.remote_failure}) {
    if (*failure) warn_unreadable(listed.conflict.id, **failure);
  }
  return listed;
}

Result<std::vector<AvailableConflict>> list_conflicts(Db& db, sql::Condition condition) {
  auto result =
      db.storage().execute(sql::select(conflict_columns()).from("Conflict").where(std::move(condition)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<ConflictMetadataRow>(*result);
  // Rows are all decoded before the first conflict is built, so an undecodable row fails the call
  // before any conflict text is loaded.
  if (!rows) return std::unexpected(std::move(rows.error()));

  std::vector<AvailableConflict> conflicts;
  conflicts.reserve(rows->size());
  for (ConflictMetadataRow& row : *rows) conflicts.push_back(with_available_texts(db, std::move(row)));
  return conflicts;
}

// Passes a failed listing on unchanged. The file failures are dropped here, but
// `with_available_texts` has already logged them, so an empty text still leaves a trace.
Result<std::vector<ConflictInfo>> conflicts_only(Result<std::vector<AvailableConflict>> listed) {
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ConflictInfo> conflicts;
  conflicts.reserve(listed->size());
  for (AvailableConflict& entry : *listed) conflicts.push_back(std::move(entry.conflict));
  return conflicts;
}

}  // namespace

Result<std::vector<AvailableConflict>> list_unresolved_conflicts(Db& db) {
  return list_conflicts(db, sql::eq("resolved", false));
}

Result<std::vector<AvailableConflict>> list_note_conflicts(Db& db, std::string_view note_id_text) {
  // A text that is no UUID names no note, so it has no conflicts.
  auto note_id = security::validate_uuid(note_id_text);
  // An empty list and not an error, so callers cannot tell a malformed id from a note without
  // conflicts.
  if (!note_id) return std::vector<AvailableConflict>{};
  // There is no filter on "resolved" here, so open and resolved conflicts come back mixed.
  return list_conflicts(db, sql::eq("note_id", *note_id));
}

Result<std::vector<ConflictInfo>> fetch_unresolved_conflicts(Db& db, const ops::FetchUnresolvedConflicts&) {
  return conflicts_only(list_unresolved_conflicts(db));
}

Result<std::vector<ConflictInfo>> fetch_resolved_conflicts(Db& db) {
  return conflicts_only(list_conflicts(db, sql::eq("resolved", true)));
}

Result<std::vector<ConflictInfo>> fetch_note_conflicts(Db& db, const ops::FetchNoteConflicts& request) {
  return conflicts_only(list_note_conflicts(db, request.note_id));
}

Result<bool> has_unresolved_conflicts(Db& db, const ops::HasUnresolvedConflicts& request) {
  auto note_id = security::validate_uuid(request.note_id);
  if (!note_id) return false;
  // Selects the id alone: whether a row exists is all that matters, and without a full conflict
  // row no folder is touched.
  auto result = db.storage().execute(sql::select({"id"})
                                         .from("Conflict")
                                         .where(sql::all_of({sql::eq("note_id", *note_id), sql::eq("resolved", false)}))
                                         .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<IdRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return !rows->empty();
}

}  // namespace mw::local
