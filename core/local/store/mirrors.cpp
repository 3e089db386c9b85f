/*
 * Reads, counts and changes the rows of FileMirror, and gives paths the one text form by which
 * those rows are found. Lookups meet in select_mirrors, which takes a condition and builds whole
 * FileMirror values; counts meet in count_rows. Paths from callers pass through
 * canonical_path_text before they are compared with source_path, while count_source_mirrors and
 * repoint_source expect texts that already have that form. Both path updates end in repoint_source
 * and differ in how they form the old path. Errors of statements and of row decoding are handed up
 * unchanged.
 */
#include "core/local/store/mirrors.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

using mirror_rows::CountRow;
using mirror_rows::MirrorRow;

// The labels must match the fields of MirrorRow, which is read by column label: a field added
// there needs its column here. The list is built once, on the first call.
const std::vector<std::string>& mirror_columns() {
  static const std::vector<std::string> columns{"id",          "user_id",    "source_path",
                                                "target_path", "enabled",    "last_synced",
                                                "last_error",  "created_at", "updated_at"};
  return columns;
}

// No ordering is requested, so callers must not rely on one.
Result<std::vector<FileMirror>> select_mirrors(Db& db, sql::Condition condition) {
  auto result = db.storage().execute(sql::select(mirror_columns()).from("FileMirror").where(std::move(condition)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<MirrorRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<FileMirror> mirrors;
  mirrors.reserve(rows->size());
  for (MirrorRow& row : *rows) mirrors.push_back(to_file_mirror(std::move(row)));
  return mirrors;
}

}  // namespace

FileMirror to_file_mirror(MirrorRow row) {
  return FileMirror{
      .id = std::move(row.id),
      .user_id = std::move(row.user_id),
      .source_path = std::move(row.source_path),
      .target_path = std::move(row.target_path),
      .enabled = row.enabled,
      .last_synced = std::move(row.last_synced),
      .last_error = std::move(row.last_error),
      .created_at = std::move(row.created_at),
      .updated_at = std::move(row.updated_at),
  };
}

Result<std::string> canonical_path_text(std::string_view path) {
  // Validation comes first, so the steps below see an accepted path only.
  auto validated = security::validate_file_path(path);
  if (!validated) return std::unexpected(std::move(validated.error()));
  // A bare name of a file not there yet comes back relative; stored as such
  // it would name another file from every other working directory.
  if (validated->is_relative()) {
    std::error_code error;
    // Puts the working directory in front: in /work, a.md becomes /work/a.md.
    auto absolute = std::filesystem::absolute(*validated, error);
    if (error) return std::unexpected(Error::security("failed to canonicalize path: " + error.message()));
    return display_path(absolute);
  }
  return display_path(*validated);
}

Result<FileMirror> fetch_mirror(Db& db, const ops::FetchMirror& request) {
  // Stored ids are canonical, so the canonical form finds any spelling.
  auto id = security::validate_uuid(request.mirror_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return fetch_mirror(db, *id, request.mirror_id);
}

// The parsed id goes into the query; `given` serves the error message alone, so callers see their
// own spelling.
Result<FileMirror> fetch_mirror(Db& db, const Uuid& mirror_id, std::string_view given) {
  auto mirrors = select_mirrors(db, sql::eq("id", mirror_id));
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  if (mirrors->empty()) return std::unexpected(Error::mirror_not_found(std::string(given)));
  return std::move(mirrors->front());
}

Result<std::vector<FileMirror>> fetch_mirrors(Db& db, const ops::FetchMirrors&) {
  return select_mirrors(db, sql::eq("user_id", std::string(local_user_id)));
}

Result<std::vector<FileMirror>> fetch_source_mirrors(Db& db, const ops::FetchSourceMirrors& request) {
  auto source = canonical_path_text(request.source_path);
  if (!source) return std::unexpected(std::move(source.error()));
  return select_mirrors(db, sql::eq("source_path", std::move(*source)));
}

Result<std::uint64_t> count_source_mirrors(Db& db, std::string_view source_text) {
  return count_rows(db, "FileMirror", sql::eq("source_path", std::string(source_text)));
}

// A table name cannot be bound as a value, so it is quoted as an identifier. The alias must stay
// equal to the field name of CountRow, or the row would not decode.
Result<std::uint64_t> count_rows(Db& db, std::string_view table, std::optional<sql::Condition> where) {
  // The builder has no aggregates; the condition and its bound values are
  // still the builder's.
  sql::Statement count{"SELECT COUNT(*) AS " + sql::quote_identifier("count") + " FROM " + sql::quote_identifier(table),
                       {}};
  // The condition's text and its values must be taken over together. The statement starts with no
  // values of its own, so those of the condition keep their positions.
  if (where) {
    count.text += " WHERE " + where->text;
    count.params = std::move(where->params);
  }
  auto counted = db.storage().execute(count);
  if (!counted) return std::unexpected(std::move(counted.error()));
  auto rows = sql::rows_of<CountRow>(*counted);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Settled before the cast: a negative number would wrap to a huge one, -1 to
  // 18446744073709551615. No row at all also counts as zero.
  if (rows->empty() || rows->front().count <= 0) return 0;
  return static_cast<std::uint64_t>(rows->front().count);
}

std::string get_local_user_id(Db& /*db*/) { return std::string(local_user_id); }

namespace {

// Counts the mirrors of `old_text`, then re-points them to `new_text`; both
// canonical texts.
Result<std::uint64_t> repoint_source(Db& db, std::string old_text, std::string new_text) {
  auto count = count_source_mirrors(db, old_text);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count == 0) return 0;

  // Both strings are given up to the statement here; old_text could not be moved earlier, since
  // the count reads it.
  auto updated = db.storage().execute(sql::update("FileMirror")
                                          .set("source_path", std::move(new_text))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("source_path", std::move(old_text)))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return *count;
}

}  // namespace

Result<std::uint64_t> update_mirror_source_path(Db& db, std::string_view old_path, std::string_view new_path) {
  auto new_text = canonical_path_text(new_path);
  if (!new_text) return std::unexpected(std::move(new_text.error()));
  // The old path must pass validation too. For a source whose folder may already be gone, use
  // update_moved_mirror_source_path.
  auto old_text = canonical_path_text(old_path);
  if (!old_text) return std::unexpected(std::move(old_text.error()));
  return repoint_source(db, std::move(*old_text), std::move(*new_text));
}

Result<std::uint64_t> update_moved_mirror_source_path(Db& db, std::string_view old_path, std::string_view new_path) {
  auto new_text = canonical_path_text(new_path);
  if (!new_text) return std::unexpected(std::move(new_text.error()));
  // After a real move the old folder may be gone: its path cannot be
  // resolved any more, only written out as the store would have kept it.
  auto old_text = canonical_path_text(old_path);
  if (!old_text) {
    // No file name can hold a NUL byte, so such a path is an error of the caller and not a sign of
    // a move; it gets no second attempt.
    if (old_path.find('\0') != std::string_view::npos) return std::unexpected(std::move(old_text.error()));
    std::error_code error;
    auto absolute = std::filesystem::absolute(std::filesystem::path(old_path), error);
    // Answers the first validation error, not the one from making the path absolute.
    if (error) return std::unexpected(std::move(old_text.error()));
    // Assigning a text turns the failed result into a good one. The path is tidied as text without
    // asking the file system: /n/old/../a.md becomes /n/a.md even when /n/old no longer exists.
    old_text = display_path(absolute.lexically_normal());
  }
  return repoint_source(db, std::move(*old_text), std::move(*new_text));
}

// Copies the message into the statement, so the caller's string stays whole and record_failure can
// move it afterwards. last_synced is left alone and keeps the time of the last good copy.
Result<void> update_mirror_error(Db& db, const Uuid& mirror_id, std::string_view message) {
  auto updated = db.storage().execute(sql::update("FileMirror")
                                          .set("last_error", std::string(message))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", mirror_id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

}  // namespace mw::local
