#include "core/local/store/versioned_update.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/versions.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

constexpr std::int64_t max_version = std::numeric_limits<std::int64_t>::max();

struct NoteVersionRow {
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
};
MW_RECORD(NoteVersionRow, MW_FIELD(version_number), MW_FIELD(last_device_id));

struct VersionRow {
  std::int64_t version_number = 0;
};
MW_RECORD(VersionRow, MW_FIELD(version_number));

Error overflow_error(std::string_view note_id) {
  return Error::backend_error(fmt::format("version number overflow for note {}: counter at maximum value", note_id));
}

// Snapshots and conflicts live beside a single-file database only.
bool supports_version_history(const Db& db) { return db.storage_kind() == Storage::Kind::SingleFile; }

// The text the write replaces kept by the one version rule: the text of
// `expected_version`, when it could be read (none to keep otherwise), also
// where the write saves the same text again. Answers the snapshot's
// number, none where none was needed. Its file's syncs are started on `syncs`, to run beside the write's own,
// which waits for them before it replaces the file and is refused when
// they fail (`not_durable` then set). A failure means the text cannot be
// kept, and the write must not go on.
Result<std::optional<std::int64_t>> keep_text_replaced(Db& db, const Uuid& note_id, const ReplacedText& replaced,
                                                       std::vector<VersionNumberRow>& numbers,
                                                       security::SideSyncs& syncs, bool& not_durable,
                                                       const SnapshotHolder* holder) {
  // A text saved again is kept too: the version it held stays readable by
  // its number, and snapshots keep the numbers of the versions they hold.
  if (!supports_version_history(db) || !replaced.note_version) return std::optional<std::int64_t>();
  const KeptWithWrite with_write{
      .numbers = numbers, .durable_by = syncs, .not_durable = not_durable, .holder = holder};
  auto kept = keep_replaced_text(db, note_id, replaced, &with_write);
  if (!kept) {
    spdlog::error("The text a write would replace cannot be kept in the history; not written note_id={} error={}",
                  note_id, kept.error().display());
  }
  return kept;
}

// The text `content` (already checked) written where the note's file is:
// at the known path, else as write_note_content finds it. Answers the path
// written, or nothing on the memory storage. The file a known writer
// replaces is held in `hold` where it can be. The tasks added to `syncs` are
// done before the note's file is replaced (beside the staging of the new
// text where the write stages it); what the write starts there after is the
// caller's to wait for.
Result<std::optional<std::string>> write_checked(Db& db, const Uuid& note_id, const std::string& content,
                                                 const PresentFile* known, security::SideSyncs* syncs = nullptr,
                                                 file_note::HeldReplaced* hold = nullptr) {
  security::SideSyncs here;
  security::SideSyncs& flushes = syncs ? *syncs : here;
  if (!known || !known->write) {
    if (auto flushed = flushes.wait(); !flushed) return std::unexpected(std::move(flushed.error()));
  }
  // What the user made read-only stays so.
  if (!known) {
    if (db.storage_kind() != Storage::Kind::Memory) {
      if (auto path = resolve_note_path(db, note_id, true)) {
        if (auto writable = file_note::refuse_read_only(*path); !writable) return std::unexpected(std::move(writable.error()));
      }
    }
    return write_note_content(db, note_id, content);
  }
  if (auto writable = file_note::refuse_read_only(known->path); !writable) return std::unexpected(std::move(writable.error()));
  if (auto written = known->write ? known->write(known->path, content, flushes, hold)
                                  : write_note_file(db, note_id.text(), known->path, content);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::optional<std::string>(known->path);
}

Result<UpdateResult> handle_version_mismatch(Db& db, const Uuid& note_id, std::string_view content,
                                             std::int64_t expected_version, const SealedTextReader& opened);

// The text `previous` written again at `path` where no replaced file was
// held, only while the file holds the `refused` text the write put there:
// another program's save since stays.
Result<void> write_back(Db& db, const Uuid& note_id, const std::string& path, const std::string& previous,
                        const std::string& refused) {
  auto place = path_places::open_note_place(notebook_places(db), std::filesystem::path(path), db.note_paths_confined(),
                                            note_id.text());
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return std::unexpected(Error::file_write("create temp file: " + os_error_message(ENOENT)));
  auto put = file_note::replace_seen_file_at((*place)->fd(), (*place)->name, std::filesystem::path(path), previous,
                                             refused, db.writer_seam(note_id.text()));
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) {
    return std::unexpected(
        Error::file_write(display_path(std::filesystem::path(path)) + ": changed by another program"));
  }
  return {};
}

// The file a refused write replaced, back at the note's name where the
// write held it: answers false where none was held or it could not be
// moved, for the text to be written again instead. Another program's file
// found at the name stays, the held text kept beside it.
bool put_back_held(file_note::HeldReplaced& held, const Uuid& note_id) {
  if (!held.holds()) return false;
  auto back = held.put_back();
  if (!back) {
    spdlog::error("The replaced file could not be put back after a refused write note_id={} error={}", note_id,
                  back.error().display());
    return false;
  }
  if (!back->written) {
    spdlog::warn("Another program saved the note's file after a refused write; its file stays note_id={}", note_id);
  }
  return true;
}

// The write, inside `transaction`: the snapshot of the text it replaces,
// the increment, the file. A failure drops the transaction, which takes the
// increment with it; the snapshot stays once the write began.
Result<UpdateResult> apply_versioned_content_update(Db& db, Transaction& transaction, const Uuid& note_id,
                                                    std::string content, std::int64_t expected_version,
                                                    std::int64_t next_version,
                                                    const std::optional<std::string>& device,
                                                    const PresentFile* known) {
  std::optional<std::string> present;
  if (known) {
    present = std::string(known->text);
  } else if (auto read = fetch_note_content(db, note_id)) {
    present = std::move(*read);
  } else {
    spdlog::warn("Failed to read current content for version history note_id={} error={}", note_id,
                 read.error().display());
  }
  std::vector<VersionNumberRow> numbers;
  // The text this write replaces is on stable storage in its snapshot
  // before the note's file can lose it: the snapshot's flushes start as it
  // is made and run beside that of the staged new text, and the write
  // replaces nothing unless both succeed. The note folder's flush after
  // the replacement runs beside the commit (either may land first without
  // losing an answered text), and the answer waits for both.
  bool not_durable = false;
  security::SideSyncs syncs(&db.sync_threads());
  const SnapshotHolder* holder = known && known->held && known->write ? &*known->held : nullptr;
  const ReplacedText replaced{.text = present ? std::string_view(*present) : std::string_view(),
                              .note_version = present ? std::optional(expected_version) : std::nullopt};
  auto kept = keep_text_replaced(db, note_id, replaced, numbers, syncs, not_durable, holder);
  if (!kept) {
    (void)syncs.wait();
    transaction.rollback();
    return std::unexpected(std::move(kept.error()));
  }
  const std::optional<std::int64_t> snapshot = *kept;
  // The number this write answers reads back its text, so it goes past
  // every snapshot's (version_past_snapshots).
  if (supports_version_history(db)) {
    auto past = version_past_snapshots(db, note_id, next_version, replaced.note_version ? &numbers : nullptr);
    if (!past) {
      (void)syncs.wait();
      transaction.rollback();
      if (snapshot) discard_note_snapshot_file(db, note_id, *snapshot);
      return std::unexpected(std::move(past.error()));
    }
    next_version = *past;
  }
  // Only a snapshot that never was, or one of a write that never began,
  // is given back; a write refused once it began keeps the snapshot of the
  // text it read, whatever the note's file holds now.
  auto discard_snapshot = [&] {
    if (snapshot) discard_note_snapshot_file(db, note_id, *snapshot);
  };
  auto keep_snapshot = [&] {
    if (!snapshot) return;
    if (not_durable) return discard_snapshot();
    if (auto recorded = keep_snapshot_of_refused_write(db, note_id, *snapshot, replaced); !recorded) {
      spdlog::error("The snapshot of a refused write's text could not be recorded note_id={} version={} error={}",
                    note_id, *snapshot, recorded.error().display());
    }
  };

  // Comparison and increment in one statement, so of two writers naming the
  // same version exactly one wins. It follows the snapshot, whose flushes
  // then run beside it: a write that loses gives its snapshot back.
  auto incremented = db.storage().execute(
      sql::update("Note")
          .set("updated_at", sql::now())
          .set("version_number", next_version)
          .set("last_device_id", sql::nullable(device))
          .where(sql::all_of({sql::eq("id", note_id), sql::eq("version_number", expected_version)}))
          .build());
  if (!incremented || incremented->changed() < 1) {
    (void)syncs.wait();
    transaction.rollback();
    discard_snapshot();
    if (!incremented) return std::unexpected(std::move(incremented.error()));
    // Nothing was changed; the conflict's own steps run on their own.
    return handle_version_mismatch(db, note_id, content, expected_version,
                                   known ? known->opened : SealedTextReader());
  }

  // Asked inside the transaction, while the syncs run, rather than in a
  // read of its own after the commit.
  const bool mirrored = has_mirrors(db).value_or(true);
  // The file the write replaces stays under its hidden name until the
  // commit holds: a commit refused on a full disk then gives it back by a
  // rename, where writing the text again would need a new file.
  file_note::HeldReplaced held;
  auto written = write_checked(db, note_id, content, known, &syncs, &held);
  // A write that failed before its flushes still has the snapshot's to
  // finish; what a write started after the replacement runs on beside the
  // commit.
  const bool went_in = written.has_value();
  if (!written || syncs.has_added()) {
    if (auto flushed = syncs.wait(); !flushed && written) written = std::unexpected(std::move(flushed.error()));
  }
  if (!written) {
    spdlog::error(
        "File write failed after version increment — rolling back version note_id={} original_version={} error={}",
        note_id, expected_version, written.error().display());
    transaction.rollback();
    // Where the text went in and only the flush after failed, the replaced
    // file goes back; a write refused on its own settled its files itself.
    if (went_in) {
      put_back_held(held, note_id);
    } else {
      held.let_go();
    }
    keep_snapshot();
    return std::unexpected(std::move(written.error()));
  }

  // The pruned rows go with the write's own commit, which spends no sync of
  // its own on them; their files go only once that commit holds.
  std::vector<std::int64_t> pruned;
  if (snapshot) {
    if (auto rows = prune_note_snapshot_rows(db, note_id, numbers)) {
      pruned = std::move(*rows);
    } else {
      spdlog::warn("Failed to prune version snapshots note_id={} error={}", note_id, rows.error().display());
    }
  }

  if (auto committed = transaction.commit(); !committed) {
    // The rows are as they were, so the file must be too.
    spdlog::error("Versioned write could not be committed; putting the note's text back note_id={} error={}",
                  note_id, committed.error().display());
    transaction.rollback();
    if (!put_back_held(held, note_id) && present && *written) {
      if (auto restored = write_back(db, note_id, **written, *present, content); !restored) {
        spdlog::error("Failed to put the note's text back after a failed commit note_id={} error={}", note_id,
                      restored.error().display());
      }
    }
    keep_snapshot();
    return std::unexpected(std::move(committed.error()));
  }

  held.let_go();
  (void)syncs.wait();
  remove_pruned_snapshot_files(db, note_id, pruned);
  if (*written && mirrored) sync_mirrors_for_source(source_mirror_sync(db), **written);
  return UpdateResult{UpdateResult::Success{next_version}};
}

Result<UpdateResult> handle_version_mismatch(Db& db, const Uuid& note_id, std::string_view content,
                                             std::int64_t expected_version, const SealedTextReader& opened) {
  if (!supports_version_history(db)) {
    return std::unexpected(Error::merge_conflict("version mismatch detected but conflict tracking not supported"));
  }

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

  std::optional<std::string_view> remote_device;
  if (row->last_device_id) remote_device = *row->last_device_id;
  auto conflict =
      create_conflict(db, note_id, content, remote, remote_device, expected_version, row->version_number, opened);
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  return UpdateResult{UpdateResult::Conflict{std::move(*conflict)}};
}

// Whether the note's present text is the one its writer read, where the
// writer said which: as the file holds it, or a sealed note's opened.
bool reads_as_read(const PresentFile& present) {
  if (!present.read_hash) return true;
  if (security::compute_content_hash(present.text) == *present.read_hash) return true;
  if (!present.opened) return false;
  auto opened = present.opened(std::string(present.text));
  return opened && security::compute_content_hash(*opened) == *present.read_hash;
}

}  // namespace

namespace {

Result<UpdateResult> versioned_update(Db& db, const ops::UpdateNoteContentVersioned& request,
                                      const PresentFile* known) {
  // The local store has no use for the request's content hash.
  const std::string_view note_id_text = request.note_id;
  const std::int64_t expected_version = request.expected_version;
  const std::optional<std::string> device = db.current_device_id();
  if (expected_version == max_version) {
    spdlog::error("Version counter saturated at the largest signed 64-bit value note_id={} version={}",
                  note_id_text, expected_version);
    return std::unexpected(overflow_error(note_id_text));
  }
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  // A text the write would refuse is refused before anything moves.
  auto checked = security::validate_note_content(request.content);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::int64_t next_version = expected_version + 1;
  // Another text under the number the writer read is another version: the
  // note stays as it is and the writer's text is the conflict's local side.
  if (known && !reads_as_read(*known)) {
    spdlog::info("The text a write was read over is no longer the note's; recording a conflict note_id={} version={}",
                 note_id_text, expected_version);
    return handle_version_mismatch(db, *note_id, *checked, expected_version, known->opened);
  }

  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  return apply_versioned_content_update(db, *transaction, *note_id, std::move(*checked), expected_version,
                                        next_version, device, known);
}

}  // namespace

Result<UpdateResult> write_versioned_text(Db& db, const ops::UpdateNoteContentVersioned& request) {
  return versioned_update(db, request, nullptr);
}

Result<UpdateResult> write_versioned_text(Db& db, const ops::UpdateNoteContentVersioned& request,
                                          const PresentFile& present) {
  // Off the storage whose notes are files the text has no path to keep.
  if (db.storage_kind() == Storage::Kind::Memory) return versioned_update(db, request, nullptr);
  return versioned_update(db, request, &present);
}

Result<std::int64_t> fetch_note_version_number(Db& db, const ops::FetchNoteVersionNumber& request) {
  auto note_id = security::validate_uuid(request.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  return fetch_note_version_number(db, *note_id);
}

Result<std::int64_t> fetch_note_version_number(Db& db, const Uuid& note_id) {
  auto result =
      db.storage().execute(sql::select({"version_number"}).from("Note").where(sql::eq("id", note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<VersionRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return row->version_number;
}

Result<void> set_note_version_number(Db& db, const Uuid& note_id, std::int64_t version_number) {
  return free_number_for_version(db, note_id, version_number, [&]() -> Result<void> {
    auto updated = db.storage().execute(
        sql::update("Note").set("version_number", version_number).where(sql::eq("id", note_id)).build());
    if (!updated) return std::unexpected(std::move(updated.error()));
    return {};
  });
}

Result<std::int64_t> version_past_snapshots(Db& db, const Uuid& note_id, std::int64_t next,
                                            const std::vector<VersionNumberRow>* numbers) {
  if (!supports_version_history(db)) return next;
  std::vector<VersionNumberRow> read;
  if (!numbers) {
    auto fetched = fetch_note_snapshot_numbers(db, note_id);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    read = std::move(*fetched);
    numbers = &read;
  }
  // A version a snapshot holds is named too, above the note's version once
  // that went down to the cloud's.
  for (const VersionNumberRow& row : *numbers) {
    for (const std::int64_t named : {row.version_number, row.note_version.value_or(0)}) {
      if (named < next) continue;
      if (named == max_version) return std::unexpected(overflow_error(note_id.text()));
      next = named + 1;
    }
  }
  return next;
}

Result<std::int64_t> compute_next_version(std::int64_t current_version, std::string_view note_id) {
  if (current_version == max_version) {
    spdlog::error("Version number overflow detected during conflict resolution note_id={} version={}", note_id,
                  current_version);
    return std::unexpected(overflow_error(note_id));
  }
  return current_version + 1;
}

}  // namespace mw::local
