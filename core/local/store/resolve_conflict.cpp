#include "core/local/store/resolve_conflict.hpp"

#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/local/store/conflict_resolution.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

void log_written_without_rows(const ConflictInfo& conflict, const Error& error) {
  spdlog::error(
      "Conflict resolution failed after the note file was written; the file holds the resolved text, the rows are "
      "unchanged conflict_id={} note_id={} error={}",
      conflict.id, conflict.note_id, error.display());
}

// The first file the resolution needs that its folder has lost. Keeping the
// remote side needs none: the note holds the remote text while it stands at
// the remote version, which the resolution checks before anything else. A
// lost remote.md is replaced by that text for the other two as well.
std::optional<Error> missing_file(AvailableConflict& found, ConflictResolution resolution) {
  if (found.conflict.resolved || resolution == ConflictResolution::KeepRemote) return std::nullopt;
  if (resolution == ConflictResolution::AutoMerge && found.files.base_failure) {
    return std::move(found.files.base_failure);
  }
  return std::move(found.files.local_failure);
}

// Runs inside the caller's transaction: any failure here leaves both rows as
// they were, whatever was written to the note's file.
Result<std::optional<std::string>> apply_resolution(Db& db, AvailableConflict& found, ConflictResolution resolution) {
  ConflictInfo& conflict = found.conflict;
  auto note_id = security::validate_uuid(conflict.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  auto stored = fetch_note_version_number(db, *note_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored != conflict.remote_version) {
    return std::unexpected(Error::merge_conflict("note changed since conflict detected"));
  }
  if (found.files.remote_failure) {
    auto present = fetch_note_content(db, *note_id);
    if (!present) return std::unexpected(std::move(present.error()));
    conflict.remote_content = std::move(*present);
  }

  auto content = determine_resolved_content(conflict, resolution);
  if (!content) return std::unexpected(std::move(content.error()));
  auto next_version = compute_next_version(conflict.remote_version, *note_id);
  if (!next_version) return std::unexpected(std::move(next_version.error()));

  auto written = write_note_content(db, *note_id, std::move(*content));
  if (!written) return std::unexpected(std::move(written.error()));
  auto note_updated = db.storage().execute(sql::update("Note")
                                               .set("updated_at", sql::now())
                                               .set("version_number", *next_version)
                                               .set("last_device_id", sql::nullable(db.current_device_id()))
                                               .where(sql::eq("id", *note_id))
                                               .build());
  if (!note_updated) {
    log_written_without_rows(conflict, note_updated.error());
    return std::unexpected(std::move(note_updated.error()));
  }
  auto conflict_updated = db.storage().execute(sql::update("Conflict")
                                                   .set("resolved", true)
                                                   .set("resolution", std::string(to_text(resolution)))
                                                   .set("resolved_at", sql::now())
                                                   .where(sql::eq("id", conflict.id))
                                                   .build());
  if (!conflict_updated) {
    log_written_without_rows(conflict, conflict_updated.error());
    return std::unexpected(std::move(conflict_updated.error()));
  }
  return std::move(*written);
}

}  // namespace

Result<void> resolve_conflict(Db& db, const ops::ResolveConflict& request) {
  const ConflictResolution resolution = request.resolution;
  auto device = require_registered_device(db);
  if (!device) return std::unexpected(std::move(device.error()));
  auto found = fetch_available_conflict(db, request.conflict_id);
  if (!found) return std::unexpected(std::move(found.error()));
  if (auto allowed = verify_conflict_authorization(found->conflict, *device, found->conflict.id); !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  if (auto missing = missing_file(*found, resolution)) return std::unexpected(std::move(*missing));

  // The write lock is taken before the version is read, so no other writer
  // can move the note between the check and the writes.
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto written = apply_resolution(db, *found, resolution);
  if (!written) return std::unexpected(std::move(written.error()));
  if (auto committed = transaction->commit(); !committed) {
    log_written_without_rows(found->conflict, committed.error());
    return std::unexpected(std::move(committed.error()));
  }

  cleanup_conflict_files_safe(db, found->conflict.id);
  if (*written) sync_mirrors_for_source(source_mirror_sync(db), **written);
  return {};
}

}  // namespace mw::local
