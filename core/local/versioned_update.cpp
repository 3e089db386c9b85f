/*
 * Saves a note's text under optimistic version checking and answers either the new version number
 * or a recorded conflict. A save first raises the version in the note's row, on condition that the
 * row still holds the version the caller read. Where that matches, the text being replaced goes to
 * the history, then the new text is written, and a failed write sets the number back. Where it
 * does not match, the text stays as it is and both texts are handed over as a conflict. The row
 * and the text are written in separate steps, so their order matters.
 */
#include "core/local/versioned_update.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <limits>
#include <utility>

#include "core/local/conflicts.hpp"
#include "core/local/sql/row_decoder.hpp"
#include "core/local/sql/statement.hpp"
#include "core/local/versions.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// The highest value the counter can hold. Adding one to it would be signed overflow, which is
// undefined in C++, so the functions below compare against it before they add.
constexpr std::int64_t max_version = std::numeric_limits<std::int64_t>::max();

// What a conflict needs from the stored row: the version that stands there now and the device that
// wrote it, absent where the column is NULL.
struct NoteVersionRow {
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
};
MW_RECORD(NoteVersionRow, MW_FIELD(version_number), MW_FIELD(last_device_id));

struct VersionRow {
  std::int64_t version_number = 0;
};
MW_RECORD(VersionRow, MW_FIELD(version_number));

// Only builds the error; the callers log the saturated counter themselves.
Error overflow_error(std::string_view note_id) {
  return Error::backend_error(fmt::format("version number overflow for note {}: counter at maximum value", note_id));
}

// Snapshots and conflicts live beside a single-file database only.
bool supports_version_history(const Db& db) { return db.storage_kind() == Storage::Kind::SingleFile; }

// Without a device the column is set to NULL, so the row does not go on naming the device of an
// earlier write.
sql::Assigned device_value(const std::optional<std::string>& device) {
  return device ? sql::Assigned(*device) : sql::Assigned(nullptr);
}

// Must run while the note still holds the old text. Saving an identical text takes no snapshot,
// although the version has gone up by then. A failure is only logged and does not stop the save.
void maybe_create_version_snapshot(Db& db, const std::string& note_id, const std::string& present,
                                   std::string_view content, const std::optional<std::string>& device) {
  if (!supports_version_history(db) || present == content) return;
  auto snapshot = create_note_version(db, note_id, present, device);
  if (!snapshot) {
    spdlog::warn("Failed to create version snapshot (update will still proceed) note_id={} error={}", note_id,
                 snapshot.error().display());
  }
}

// Undoes the increment after a failed write: with expected version 7 the row already says 8 and
// goes back to 7, so a retry naming 7 matches again. Its own failure is logged together with the
// write error, and the caller still answers the write error.
void rollback_note_version(Db& db, const std::string& note_id, std::int64_t expected_version,
                           const std::optional<std::string>& device, const Error& write_error) {
  auto rolled_back = db.storage().execute(sql::update("Note")
                                              .set("version_number", expected_version)
                                              .set("last_device_id", device_value(device))
                                              .where(sql::eq("id", note_id))
                                              .build());
  if (!rolled_back) {
    spdlog::error(
        "Failed to rollback version after file write failure — version may be desynchronized note_id={} "
        "rollback_error={} write_error={}",
        note_id, rolled_back.error().display(), write_error.display());
  }
}

// Entered with the row already at `next_version`; each way out either has the new text written or
// has tried to restore the number.
Result<UpdateResult> apply_versioned_content_update(Db& db, const std::string& note_id, std::string content,
                                                    std::int64_t expected_version, std::int64_t next_version,
                                                    const std::optional<std::string>& device,
                                                    const MirrorSync& sync_mirrors) {
  std::string present;
  if (auto read = fetch_note_content(db, note_id)) {
    present = std::move(*read);
  } else {
    spdlog::warn("Failed to read current content for version history note_id={} error={}", note_id,
                 read.error().display());
  }
  maybe_create_version_snapshot(db, note_id, present, content, device);

  // `content` is given away here, so the snapshot's comparison with it has to come first.
  auto written = update_note_content(db, note_id, std::move(content), sync_mirrors);
  if (written) return UpdateResult{UpdateResult::Success{next_version}};

  spdlog::error(
      "File write failed after version increment — rolling back version note_id={} original_version={} error={}",
      note_id, expected_version, written.error().display());
  rollback_note_version(db, note_id, expected_version, device, written.error());
  return std::unexpected(std::move(written.error()));
}

// Entered when the conditional update changed no row. Nothing here alters the note's version or
// text.
Result<UpdateResult> handle_version_mismatch(Db& db, const std::string& note_id, std::string_view content,
                                             std::int64_t expected_version) {
  if (!supports_version_history(db)) {
    return std::unexpected(Error::merge_conflict("version mismatch detected but conflict tracking not supported"));
  }

  // The update reports only how many rows it changed, so the stored version is read now. If the
  // caller expected 5 and the row says 8, the conflict carries both numbers.
  auto result = db.storage().execute(
      sql::select({"version_number", "last_device_id"}).from("Note").where(sql::eq("id", note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<NoteVersionRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));

  std::string remote;
  if (auto read = fetch_note_content(db, note_id)) {
    remote = std::move(*read);
  } else {
    spdlog::warn("Failed to read remote content for conflict record note_id={} error={}", note_id,
                 read.error().display());
  }

  // A view into `row`, which therefore has to stay alive until `create_conflict` returns.
  std::optional<std::string_view> remote_device;
  if (row->last_device_id) remote_device = *row->last_device_id;
  auto conflict =
      create_conflict(db, note_id, content, remote, remote_device, expected_version, row->version_number);
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  return UpdateResult{UpdateResult::Conflict{std::move(*conflict)}};
}

}  // namespace

// The device is read once, so the row, the snapshot and a rollback all name the same one. The
// content hash is accepted but plays no part in the decision.
Result<UpdateResult> update_note_content_versioned(Db& db, std::string_view note_id_text, std::string content,
                                                   std::int64_t expected_version,
                                                   const std::optional<std::string>& /*content_hash*/,
                                                   const MirrorSync& sync_mirrors) {
  const std::optional<std::string> device = db.current_device_id();
  // Checked before the id is, so a malformed id with a saturated version answers the overflow
  // error.
  if (expected_version == max_version) {
    spdlog::error("Version counter saturated at the largest signed 64-bit value note_id={} version={}",
                  note_id_text, expected_version);
    return std::unexpected(overflow_error(note_id_text));
  }
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  const std::int64_t next_version = expected_version + 1;

  // Comparison and increment in one statement, so of two writers naming the
  // same version exactly one wins.
  auto incremented = db.storage().execute(
      sql::update("Note")
          .set("updated_at", sql::now())
          .set("version_number", next_version)
          .set("last_device_id", device_value(device))
          .where(sql::all_of({sql::eq("id", *note_id), sql::eq("version_number", expected_version)}))
          .build());
  if (!incremented) return std::unexpected(std::move(incremented.error()));

  // With 4 stored, a caller naming 4 changes one row and leaves 5 there; a caller naming 3 changes
  // none and goes to the conflict path.
  if (incremented->changed() >= 1) {
    return apply_versioned_content_update(db, *note_id, std::move(content), expected_version, next_version, device,
                                          sync_mirrors);
  }
  return handle_version_mismatch(db, *note_id, content, expected_version);
}

Result<std::int64_t> fetch_note_version_number(Db& db, std::string_view note_id_text) {
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  auto result =
      db.storage().execute(sql::select({"version_number"}).from("Note").where(sql::eq("id", *note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<VersionRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return row->version_number;
}

// Pure arithmetic, no database access: 7 gives 8, the maximum gives the overflow error. `note_id`
// serves only the messages.
Result<std::int64_t> compute_next_version(std::int64_t current_version, std::string_view note_id) {
  if (current_version == max_version) {
    spdlog::error("Version number overflow detected during conflict resolution note_id={} version={}", note_id,
                  current_version);
    return std::unexpected(overflow_error(note_id));
  }
  return current_version + 1;
}

}  // namespace mw::local
