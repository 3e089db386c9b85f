#pragma once

// Optimistic-concurrency writes of a note's text. Every Note row carries a
// version number; a writer that read version N names N as the version it
// expects. If the row still holds N it moves to N + 1 and the text is
// replaced; otherwise nothing of the note changes and, on the single-file
// store, the write becomes a conflict record (core/local/store/conflicts.hpp)
// that is answered as a normal result.
//
// Not thread-safe: each call uses the Db exclusively from its first
// statement to its last, as every Db operation does. The steps run one
// after another without a transaction; a failure part-way leaves what each
// function below says.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/conflicts.hpp"
#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/canonical_uuid.hpp"
#include "core/security/side_syncs.hpp"

namespace mw::file_note {
class HeldReplaced;
}

namespace mw::local {

// Replaces the note's text if its stored version is `expected_version`
// (the request's fields are named below without their `request.`).
//
// The content is checked first (validate_note_content's rules); a refused
// text changes nothing.
//
// Match: one conditional UPDATE moves the row to expected_version + 1 (with
// updated_at = now and last_device_id = this device, NULL without one). On
// the single-file store the text the file held (`content` itself too, saved
// again) is kept by the one version rule (keep_replaced_text, versions.hpp)
// as holding note version `expected_version` (nothing is kept of a file
// that could not be read); where it cannot be kept, its snapshot's syncs
// included, nothing is written and that error is answered. Then the file is
// written. The increment, the snapshot's row and the write are one
// transaction: when the write fails, or the commit does, the row is left as
// it was and that error is answered; the snapshot of the text the write
// read stays (the file may have lost that text on the way). After the
// commit old snapshots are pruned and the file's mirrors refreshed
// (sync_source_mirrors; failures of both only logged), and Success with
// the new version is answered.
//
// Mismatch (no row changed, or PresentFile's `read_hash` is not the present
// text's, checked before anything is kept): on the single-file store answers
// Conflict with the record create_conflict returns, local side `content` at
// `expected_version`, remote side the file's present text at the stored
// version, remote device the row's last_device_id. The note's row and file
// stay as they were.
//
// `content_hash` belongs to the back-end operation's signature; the local
// store does not use it.
//
// Failures:
//   BackendError  "version number overflow for note {id}: counter at maximum
//                 value" when expected_version is the largest 64-bit value
//                 (logged; nothing touched)
//   Validation    validate_uuid's or validate_note_content's message;
//                 nothing touched
//   the transaction's or the increment's statement error; nothing changed
//   keep_replaced_text's error; nothing changed
//   write_note_content's error after a match, or the commit's; nothing
//                 changed
//   MergeConflict "version mismatch detected but conflict tracking not
//                 supported" on a mismatch off the single-file store
//   the row read's statement error, or RowConversion when the note has no
//                 single decodable row; no conflict created
//   create_conflict's error
// Must not run inside a transaction of the caller's (they do not nest).
//
// The versioned step of save_note_text (core/local/store/note_save.hpp),
// which every writer of a note's text goes through; nothing else calls it.
[[nodiscard]] Result<UpdateResult> write_versioned_text(Db& db, const ops::UpdateNoteContentVersioned& request);

// The note's present text and the path of its file on this device, as the
// caller read them under the same hold of the Db.
struct PresentFile {
  std::string_view text;
  std::string path;
  // The write of the new text at `path` in place of write_note_file (a
  // writer that compares the file with `text` as it replaces it); empty:
  // write_note_file. It joins every task on `syncs` (the snapshot's
  // flushes) with its own before it replaces the file, and may start there
  // syncs that need not precede the commit: they run beside it and are
  // waited for before the answer. The file it replaces it holds in `hold`
  // (file_note::WriteOptions::hold), for a failed commit to put back by a
  // rename; where it holds none, the text is written back, only while the
  // file holds the refused one.
  std::function<Result<void>(const std::string& path, std::string_view text, security::SideSyncs& syncs,
                             file_note::HeldReplaced* hold)>
      write;
  // The file at `path` as `write` reaches it, when it holds `text`: the
  // snapshot of `text` may then be another name of that file.
  std::optional<SnapshotHolder> held;
  // A sealed note's texts read as the user's, so that a stale write of a
  // text an open conflict holds already refreshes that conflict however
  // each was sealed.
  SealedTextReader opened;
  // The content hash (security::compute_content_hash) of the note's text as
  // the writer read it at `expected_version`: the file's text, or a sealed
  // note's as `opened` reads it. A number names a text only until the
  // cloud gives it again (a push lowers it, a later pull sets it back with
  // another device's text), so where `text` is not the one read the write
  // is the mismatch's conflict, whatever the number. None: the number
  // alone decides.
  std::optional<std::string> read_hash;
};

// As above, with the note's text and path as `present` has them: on a match
// neither is read or resolved again, and the write goes to `present.path`.
[[nodiscard]] Result<UpdateResult> write_versioned_text(Db& db, const ops::UpdateNoteContentVersioned& request,
                                                        const PresentFile& present);

// The note's stored version number.
// Fails with: Validation for an id that is no UUID (the operation only); the
// statement's error; RowConversion for no row, several rows or a value that
// is no integer.
[[nodiscard]] Result<std::int64_t> fetch_note_version_number(Db& db, const Uuid& note_id);
[[nodiscard]] Result<std::int64_t> fetch_note_version_number(Db& db, const ops::FetchNoteVersionNumber& request);

// Stores `version_number` (any value, the cloud's as it is) as the note's
// version number and touches no other column of the note; an id without a
// row changes nothing. In the same transaction (free_number_for_version)
// the number the note leaves keeps its text, the present text kept as a
// snapshot where none answers for it, and a snapshot that already has the
// new number and holds another text moves out of the way, so every number
// an answer named reads back its text.
// Fails with free_number_for_version's errors (the version unset) or the
// statement's error. Must not run inside a transaction of the caller's.
[[nodiscard]] Result<void> set_note_version_number(Db& db, const Uuid& note_id, std::int64_t version_number);

// `next`, or past every snapshot number of the note, and every note
// version a snapshot holds, at or above it, so the version a write answers
// reads back its own text: texts kept without a write moving past them (a
// plain save's, another program's, a conflict side's) hold numbers no
// version takes, and neither does a version left as the cloud's number
// went below it. `numbers`, when given, are the note's as
// fetch_note_snapshot_numbers read them under the same hold of the Db. Fails with the statement's error, or BackendError "version number
// overflow for note {note_id}: counter at maximum value". Off the
// single-file storage: `next`.
[[nodiscard]] Result<std::int64_t> version_past_snapshots(Db& db, const Uuid& note_id, std::int64_t next,
                                                          const std::vector<VersionNumberRow>* numbers = nullptr);

// current_version + 1. Fails with BackendError "version number overflow for
// note {note_id}: counter at maximum value" (logged at error level) when
// current_version is the largest 64-bit value. Touches nothing else.
[[nodiscard]] Result<std::int64_t> compute_next_version(std::int64_t current_version, std::string_view note_id);

}  // namespace mw::local
