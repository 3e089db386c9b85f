#pragma once

// Version snapshots of note texts. A snapshot is a file holding the text byte
// for byte, data_dir/versions/<note id>/<n>.md, and a NoteVersion row with
// its number n, size in bytes, device, time and the note version whose text
// it holds. Numbers run from 1 per note: a new snapshot takes the highest
// number the note has plus one, but never a number at or below the note's
// version while the note has a text to read, which that number names
// already (the note's version itself where the snapshot holds exactly that
// version). Numbers count snapshots, not note versions:
// writes that take no snapshot and snapshots that are no write (a restore)
// make the two part, so the note version is stored with each snapshot, or
// NULL where it is not known (snapshots older than that column, a text that
// is not the note's).
//
// Only the single-file storage keeps snapshots. The operations take their
// requests and check the ids in them once; the steps below take `Uuid`, so
// every spelling of one note id names the same snapshot series.
//
// Not thread-safe: each call uses the Db exclusively from its first
// statement to its last, as every Db operation does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/backend/requests/versions.hpp"
#include "core/data/version.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"
#include "core/security/side_syncs.hpp"

namespace mw::local {

// A note keeps every snapshot while it has at most this many; beyond that
// each new snapshot prunes it to its newest max_versions + 1.
inline constexpr std::size_t max_versions = 50;

// Stores `content` as the note's next snapshot, prunes old snapshots and
// answers the new snapshot read back from its row and file (content_hash
// absent). Pruning removes, rows first and then files, every snapshot whose
// number is below the 51st highest, but none of the snapshots from the first
// one that holds the lowest note version an unresolved conflict of the note
// names (or a later one) onward; when those conflicts cannot be read,
// nothing is pruned this time.
//
// Failures, in the order they are checked:
//   BackendError  "version history not supported for this backend"
//   the statement's own error, or RowConversion for an undecodable number
//   BackendError  "version snapshot overflow for note {id}: counter at
//                 maximum value" (logged at error level first)
//   BackendError  "no data directory configured for version storage"
//   BackendError  "failed to create version directory: {os error}"
//   atomic_write's error; no row
//   the insert's error; the file stays without a row and the next snapshot
//                 reuses its number
//   the prune delete's error; the new file and row stay
//   fetch_note_version's error for the new number
//
// `note_version` is the note version whose text `content` is. Without it the
// snapshot holds the note's stored version when `content` is byte for byte
// the note's present text, and no known version otherwise (the note's row
// and text are read for this; a failure to read them only means unknown).
[[nodiscard]] Result<NoteVersion> create_note_version(Db& db, const Uuid& note_id, std::string_view content,
                                                      const std::optional<Uuid>& device_id = std::nullopt,
                                                      std::optional<std::int64_t> note_version = std::nullopt);

// The operation: validate_uuid's Validation for the note id, then for the
// device id (nothing written), then as above.
[[nodiscard]] Result<NoteVersion> create_note_version(Db& db, const ops::CreateNoteVersion& request);

// The steps of keep_replaced_text for a write whose snapshot goes with its
// own transaction.
//
// One snapshot's number and the note version it holds (absent: unknown).
struct VersionNumberRow {
  std::int64_t version_number = 0;
  std::optional<std::int64_t> note_version;
};

// The note's snapshots' numbers and the versions they hold.
[[nodiscard]] Result<std::vector<VersionNumberRow>> fetch_note_snapshot_numbers(Db& db, const Uuid& note_id);

// With `holder`, the save's note file about to be replaced: the snapshot
// folder it opened ahead is used. The snapshot is always a file of its own
// holding the text (never a second name of the note's file, which another
// program could still write through).
class SnapshotFolderAhead;
struct SnapshotHolder {
  // The note's snapshot folder as opened ahead, if it was.
  SnapshotFolderAhead* versions = nullptr;
};

// The note's snapshot folder for a snapshot about to be stored, opened now,
// or made on one of the Db's sync threads while the caller goes on where it
// is missing (a note's first snapshot): the folder's making, a new file on
// the disk, is then out of the save's way.
class SnapshotFolderAhead {
 public:
  SnapshotFolderAhead(const Db& db, const Uuid& note_id);
  SnapshotFolderAhead(const SnapshotFolderAhead&) = delete;
  SnapshotFolderAhead& operator=(const SnapshotFolderAhead&) = delete;
  ~SnapshotFolderAhead() = default;
  // The folder, once opened; a second call answers a failure.
  [[nodiscard]] Result<security::UniqueFd> take();

 private:
  Result<security::UniqueFd> folder_;
  // Joined first as this ends: its task writes `folder_`.
  security::SideSyncs opening_;
};

// Removes snapshot n's file (its row is the caller's: a rolled-back
// transaction takes it). A failure is only logged.
void discard_note_snapshot_file(const Db& db, const Uuid& note_id, std::int64_t n);
// Removes the note's snapshot folder and its files, for a note whose rows
// are gone (a link or file in its place goes itself, never followed). A
// failure, a folder already gone among them, is only logged: the folder
// holds nothing the database still points at.
void remove_note_history_folder(const Db& db, std::string_view note_id);

// The one version rule, kept by every write of a note's text (a save from
// any front end, a restore, a resolution, a cloud text, the id fix): before
// the text is replaced, the text it replaces, as the note's file holds it at
// that moment (another program's text among it), is in the note's history.
// It is there already when the newest snapshot known to hold note version
// `note_version` holds it byte for byte, or the newest snapshot of all does
// (read only where that one's version is unknown, or `note_version` is);
// otherwise it becomes the note's next snapshot, holding `note_version`
// (without one: the note's stored version where `text` is the note's
// present text), made by this device. A snapshot that cannot be read holds
// nothing.
struct ReplacedText {
  std::string_view text;
  // The note version whose text it is; none: unknown.
  std::optional<std::int64_t> note_version;
};
// A write whose snapshot goes with its own transaction: `numbers` receives
// the note's snapshot numbers (a new one among them) for the write's
// pruning; the new snapshot's row is inserted at once, and its file's
// syncs are started on `durable_by`, whose wait answers their failure: the
// write waits for them before it replaces the text, and is refused when
// they fail (`not_durable` is then set, and the snapshot is no snapshot:
// its row goes with the caller's rolled-back transaction, its file with
// discard_note_snapshot_file). Without one the snapshot is on stable
// storage, and the history pruned, before the answer.
struct KeptWithWrite {
  std::vector<VersionNumberRow>& numbers;
  security::SideSyncs& durable_by;
  bool& not_durable;
  const SnapshotHolder* holder = nullptr;
};
// Answers the new snapshot's number, none where the history held the text
// already or the storage keeps no snapshots. A failure stores nothing: the
// write must not replace the text then. Every failure (the numbers'
// statement, the snapshot folder's or file's making, writing or syncing,
// and without `with_write` the pruning's) is answered as FileWrite
// history_refusal_text (core/backend/operator_failures.hpp) followed by its
// cause.
[[nodiscard]] Result<std::optional<std::int64_t>> keep_replaced_text(Db& db, const Uuid& note_id,
                                                                     const ReplacedText& replaced,
                                                                     const KeptWithWrite* with_write = nullptr);
// A snapshot keep_replaced_text made with a write, on stable storage, whose
// row went with the write's rolled-back transaction: its row again, so the
// text the write read stays in the history whatever became of the note's
// file. Fails with the insert's error.
[[nodiscard]] Result<void> keep_snapshot_of_refused_write(Db& db, const Uuid& note_id, std::int64_t n,
                                                          const ReplacedText& replaced);
// The pruning of create_note_version in two halves, for a caller whose rows
// go in a transaction, on the numbers keep_replaced_text has just read
// under the same hold of the Db: prune_note_snapshot_rows deletes the rows
// and answers the numbers pruned (none when the conflicts cannot be read);
// their files are removed by remove_pruned_snapshot_files once the deletion
// is committed.
[[nodiscard]] Result<std::vector<std::int64_t>> prune_note_snapshot_rows(Db& db, const Uuid& note_id,
                                                                         const std::vector<VersionNumberRow>& numbers);
void remove_pruned_snapshot_files(const Db& db, const Uuid& note_id, const std::vector<std::int64_t>& numbers);

// The text of the newest snapshot that holds exactly note version
// `note_version`, or nothing when no snapshot is known to hold it.
// Fails with: the statement's error; RowConversion for an undecodable row;
// fetch_note_version's errors for the snapshot found.
[[nodiscard]] Result<std::optional<std::string>> fetch_note_version_text(Db& db, const Uuid& note_id,
                                                                         std::int64_t note_version);
// The same among `numbers`, the note's as fetch_note_snapshot_numbers read
// them under the same hold of the Db.
[[nodiscard]] Result<std::optional<std::string>> fetch_note_version_text(Db& db, const Uuid& note_id,
                                                                         std::int64_t note_version,
                                                                         const std::vector<VersionNumberRow>& numbers);

// Snapshot n of the note, text included (content_hash absent).
//
// Failures:
//   Validation       validate_uuid's message (the operation only)
//   the statement's own error
//   VersionNotFound  "version {n} not found for note {id}" (no row, several
//                    rows, or an undecodable row)
//   BackendError     "no data directory configured for version storage"
//   VersionNotFound  "failed to read version file {path}: {reading error's
//                    display}" (missing, a symbolic link, not UTF-8, ...)
//   FileRead         "version {n} of note {id} could not be read: {the
//                    disk's error}" (the file is there; its open, stat or
//                    read failed)
// The file is read through the notebook's file-system seam.
[[nodiscard]] Result<NoteVersion> fetch_note_version(Db& db, const Uuid& note_id, std::int64_t n);

// Version n as any answer names it: snapshot n; where no snapshot has that
// number, note version n (the number a write answers): the newest
// snapshot holding its text (answered under n), else, where n is not
// above the note's version and no write has replaced a text of n or later,
// the note's present text as its file holds it, with the note's last
// device and time (its id is the note's). What
// every reader of a version by number goes through (read, diff; MCP, the
// proxy, the terminal UI, the desktop).
// Fails as fetch_note_version does, where the number names neither; with
// the note's row, snapshots' and file reads' errors where it names one.
[[nodiscard]] Result<NoteVersion> fetch_named_version(Db& db, const Uuid& note_id, std::int64_t n);
// The operation: validate_uuid's Validation, then fetch_named_version.
[[nodiscard]] Result<NoteVersion> fetch_note_version(Db& db, const ops::FetchNoteVersion& request);

// Puts `content` in place of the text snapshot n holds: its file, replaced
// atomically (never written through a symbolic link at the file), and the
// size its row records, which changes only once the file is written. Its
// number, device, time and note version stay. For a caller that has to
// store the same text in another form (sealed under a new key).
//
// Failures, in the order they are checked:
//   BackendError     "version history not supported for this backend"
//   the statement's own error
//   VersionNotFound  "version {n} not found for note {id}" (no row, several
//                    rows, or an undecodable row)
//   BackendError     "no data directory configured for version storage"
//   a failure to begin the transaction
//   the update's error; nothing changed
//   atomic_write's error; nothing changed
//   the commit's error; the file already holds `content`
[[nodiscard]] Result<void> replace_note_version_text(Db& db, const Uuid& note_id, std::int64_t n,
                                                     std::string_view content);

// Runs `set_version`, the note's version becoming `version` (the cloud's,
// as it is), in one transaction with keeping each number to its text.
// The number the note leaves goes on reading what it read: where it
// changes and neither a snapshot of that number nor one holding that
// version is there, the note's present text becomes a snapshot holding
// it, its file on stable storage before the commit (pruning as a new
// snapshot does). Where snapshot `version` holds another text than the
// note's file, it moves to a number past every snapshot's and past the
// note's version, no longer holding that version if it did. Its file gets the new name first (a second name, or a
// copy where the disk has no hard links), on stable storage before the row
// is renumbered; the old name goes once both are committed. A row whose
// file is gone is renumbered alone. Off the single-file storage
// `set_version` runs alone.
// Fails, nothing kept or renumbered and the version unset, with the
// transaction's or the statements' errors, `set_version`'s, BackendError
// "version snapshot overflow for note {id}: counter at maximum value", or
// FileWrite (or BackendError for the versions folder) for the kept text's
// file, the new name or the folder's sync.
[[nodiscard]] Result<void> free_number_for_version(Db& db, const Uuid& note_id, std::int64_t version,
                                                   const std::function<Result<void>()>& set_version);

// The note's snapshots without their texts, highest number first (a stable
// sort, so equal numbers keep the storage's order). A negative stored size
// reads as 0. A note without snapshots, or a text that names no note (no
// UUID included), answers an empty list.
// Fails with the statement's error, or RowConversion for any undecodable
// row (no partial list).
[[nodiscard]] Result<std::vector<NoteVersionInfo>> fetch_note_versions(Db& db, const ops::FetchNoteVersions& request);

// The line diff (merge::diff_versions) from version `from_version` to
// version `to_version` (each as fetch_named_version reads it), which may be
// equal or in either order; the answer carries the two numbers as asked.
// Fails with fetch_named_version's errors (the first version first), then
// ContentTooLarge ("diff", the longer text's size in bytes, 1000000) when a
// text is longer than merge::max_diff_bytes.
[[nodiscard]] Result<VersionDiff> diff_note_versions(Db& db, const ops::DiffNoteVersions& request);

}  // namespace mw::local
