#include "core/local/store/resolve_conflict.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/data/json/json.hpp"
#include "core/local/store/conflict_resolution.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/metadata/frontmatter.hpp"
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

struct Applied {
  std::string text;                  // the note's text now
  std::vector<Uuid> moved_siblings;  // open conflicts now standing against `text`
};

// The resolved text through the notebook's one save, over the file as the
// conflict found it: the note's block kept, a file renamed or moved away
// not made again, a read-only one refused, and a file another program wrote
// since the conflict was made never written over. That file's text becomes
// the conflict's remote side instead, so that resolving again settles it
// against what the file holds now. Answers the note's text as written.
Result<std::string> save_resolved(Db& db, const ConflictInfo& conflict, const Uuid& note_id, std::string text,
                                  bool remote_lost) {
  NoteSave save{.note_id = note_id.text(),
                .text = std::move(text),
                .expected_version = conflict.remote_version,
                .versioned = false,
                .copy_on_change = false};
  const auto shown = [](const std::string& text) {
    auto document = ParsedDocument::parse(text);
    return document ? document->display_content() : text;
  };
  // What the file showed when the conflict was made; a lost remote.md has
  // the file's present text in its place, which is what was read.
  if (!remote_lost) save.seen_display = shown(conflict.remote_content);
  auto saved = save_note_text(db, save);
  if (!saved) return std::unexpected(std::move(saved.error()));
  using Outcome = NoteSaved::Outcome;
  // A resolution whose rows failed after its write left the file showing
  // the resolved text: that is no change of another program's.
  if (saved->outcome == Outcome::ChangedOnDisk && shown(saved->file_text) == shown(save.text)) {
    save.seen_display = shown(saved->file_text);
    saved = save_note_text(db, save);
    if (!saved) return std::unexpected(std::move(saved.error()));
  }
  switch (saved->outcome) {
    case Outcome::Saved:
      return std::move(saved->file_text);
    case Outcome::NotFound:
      return std::unexpected(unsaved_text_error(std::move(*saved)));
    case Outcome::ChangedOnDisk:
    case Outcome::Conflict:
      break;
  }
  auto conflict_id = security::validate_uuid(conflict.id);
  if (!conflict_id) return std::unexpected(std::move(conflict_id.error()));
  if (auto kept = write_conflict_remote_file(db, *conflict_id, saved->file_text); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return std::unexpected(Error::invalid_state(
      fmt::format("{}since the conflict was made; it is kept, and it is the conflict's remote side now: resolve "
                  "again to settle it",
                  note_file_changed_text)));
}

// The other open conflicts of this device that parted from the same note
// text as `conflict` (each stale write of it keeps a conflict of its own)
// now stand against the resolved text at `next_version`, so each can still
// be resolved. Their rows move here, in the caller's transaction; their
// remote.md after the commit.
Result<std::vector<Uuid>> move_sibling_conflicts(Db& db, const ConflictInfo& conflict, const Uuid& note_id,
                                                 std::int64_t next_version) {
  sql::Condition same_device = conflict.local_device_id ? sql::eq("local_device_id", *conflict.local_device_id)
                                                        : sql::is_null("local_device_id");
  auto siblings = [&] {
    return sql::all_of({sql::eq("note_id", note_id), sql::eq("resolved", false),
                        sql::eq("remote_version", conflict.remote_version), same_device,
                        sql::not_equal("id", conflict.id)});
  };
  auto found = db.storage().execute(sql::select({"id"}).from("Conflict").where(siblings()).build());
  if (!found) return std::unexpected(std::move(found.error()));
  auto rows = sql::rows_of<IdRow>(*found);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Uuid> ids;
  for (const IdRow& row : *rows) {
    if (auto id = security::validate_uuid(row.id)) ids.push_back(std::move(*id));
  }
  if (ids.empty()) return ids;
  auto moved = db.storage().execute(sql::update("Conflict")
                                        .set("remote_version", next_version)
                                        .set("remote_device_id", sql::nullable(db.current_device_id()))
                                        .where(siblings())
                                        .build());
  if (!moved) return std::unexpected(std::move(moved.error()));
  return ids;
}

// Runs inside the caller's transaction: any failure here leaves both rows as
// they were, whatever was written to the note's file.
Result<Applied> apply_resolution(Db& db, AvailableConflict& found, ConflictResolution resolution) {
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

  auto text = save_resolved(db, conflict, *note_id, std::move(*content), found.files.remote_failure.has_value());
  if (!text) return std::unexpected(std::move(text.error()));
  // Past the snapshot the save just made of the text it replaced.
  next_version = version_past_snapshots(db, *note_id, *next_version);
  if (!next_version) {
    log_written_without_rows(conflict, next_version.error());
    return std::unexpected(std::move(next_version.error()));
  }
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
  auto siblings = move_sibling_conflicts(db, conflict, *note_id, *next_version);
  if (!siblings) {
    log_written_without_rows(conflict, siblings.error());
    return std::unexpected(std::move(siblings.error()));
  }
  return Applied{std::move(*text), std::move(*siblings)};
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
  for (const Uuid& sibling : written->moved_siblings) {
    if (auto rewritten = write_conflict_remote_file(db, sibling, written->text); !rewritten) {
      spdlog::warn("Failed to rewrite the remote side of a conflict; it reads the note's text instead conflict_id={} "
                   "error={}",
                   sibling, rewritten.error().display());
    }
  }
  return {};
}

}  // namespace mw::local
