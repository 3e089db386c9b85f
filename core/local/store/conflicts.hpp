#pragma once

// Conflicts of the local store. A conflict is one Conflict row and one
// folder, data_dir/conflicts/<conflict id>/, holding three whole texts byte
// for byte:
//   base.md    the note's text at the version where the two sides parted,
//              or empty when that text is not known for certain
//   local.md   the text the local writer tried to store
//   remote.md  the text the note held when the mismatch was found
// Only a store with a data directory (the single-file store) keeps them.
//
// Ids that reach a statement or a path are the canonical lower-case form of
// validate_uuid: a note id comes in as a `Uuid`, a conflict id is checked
// where it names a folder. Values always travel as bound parameters.
//
// Not thread-safe: each call uses the Db exclusively from its first
// statement to its last, as every Db operation does. The row and the files
// are separate steps; a failure part-way is undone as each function says.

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
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// One Conflict row, each field read from the column of its name.
struct ConflictMetadataRow {
  std::string id;
  std::string note_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<std::string> resolution;
  std::string created_at;
  std::optional<std::string> resolved_at;
};
MW_RECORD(ConflictMetadataRow, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(base_version), MW_FIELD(local_version),
          MW_FIELD(remote_version), MW_FIELD(local_device_id), MW_FIELD(remote_device_id), MW_FIELD(conflict_path),
          MW_FIELD(resolved), MW_FIELD(resolution), MW_FIELD(created_at), MW_FIELD(resolved_at));

// A conflict id listed from the Conflict table.
struct IdRow {
  std::string id;
};
MW_RECORD(IdRow, MW_FIELD(id));

// The three texts of a conflict folder.
struct ConflictTexts {
  std::string base_content;
  std::string local_content;
  std::string remote_content;
};

// What a conflict folder held before it was rewritten: a text per file, or
// nothing for a file that was missing.
struct SavedConflictTexts {
  std::optional<std::string> base_content;
  std::optional<std::string> local_content;
  std::optional<std::string> remote_content;
};

// The texts of a conflict folder that could be read, and for each file that
// could not, its error (the text stays empty then).
struct AvailableConflictTexts {
  ConflictTexts texts;
  std::optional<Error> base_failure;  // never a missing base.md: that is an unknown base
  std::optional<Error> local_failure;
  std::optional<Error> remote_failure;
};

// A conflict with the texts its folder still has. An unresolved conflict
// whose local.md cannot be read has lost its local side for good; its
// remote side is the note's text for as long as the note stays at the
// remote version.
struct AvailableConflict {
  ConflictInfo conflict;
  AvailableConflictTexts files;  // texts moved into `conflict`; failures kept

  bool local_lost() const noexcept { return files.local_failure.has_value(); }
};

// The Conflict columns that make a ConflictMetadataRow, in its field order.
[[nodiscard]] const std::vector<std::string>& conflict_columns();

// The row with its texts as a ConflictInfo: source Supabase, as every
// conflict of the local store is, and no GitHub metadata.
[[nodiscard]] ConflictInfo to_conflict_info(ConflictMetadataRow row, ConflictTexts texts);

// This device's id, for conflict resolution.
// Fails with DeviceNotFound "device must be registered to resolve conflicts"
// when the store has no current device.
[[nodiscard]] Result<std::string> require_registered_device(const Db& db);

// The version where a writer that expected `local_version` parted from a
// note that now stands at `remote_version`: `local_version` when it is at
// least 1 and not `remote_version`, else 0 (no known common version;
// snapshots start at 1). One above the note's is a number of this
// notebook's own that a push gave up for the cloud's lower one.
[[nodiscard]] std::int64_t conflict_base_version(std::int64_t local_version, std::int64_t remote_version);

// The text of the newest snapshot holding exactly note version
// conflict_base_version(...), or the empty text when there is no such
// version, no snapshot known to hold it, or it cannot be read. Never fails;
// logs nothing.
[[nodiscard]] std::string fetch_base_content_for_conflict(Db& db, const Uuid& note_id, std::int64_t local_version,
                                                          std::int64_t remote_version);

// A sealed note's text read as the user's text.
using SealedTextReader = std::function<Result<std::string>(const std::string& sealed)>;

// Records a conflict for the note, or refreshes an unresolved conflict of
// the note whose local device is this store's current device (NULL when it
// has none) and whose local.md holds `local_content` already or is missing,
// and answers the conflict as fetch_conflict reads it back. An open conflict
// holding another local text is never overwritten: each stale writer's text
// stays in a conflict of its own. `opened`, given for a sealed note, reads a
// sealed text as the user's: two sealings of one text (each with its own
// nonce) are then the same text; a side it cannot open is compared as stored.
//
// A new conflict gets a time-ordered id, the base version and base text
// above, this device as local device, and its folder. A refresh keeps the
// id, note and creation time and rewrites the versions, both device ids and
// all three files; files missing from its folder are written afresh.
//
// Failures, checked in this order:
//   Validation      validate_uuid's message for the remote device id (read
//                   from the note's row)
//   the lookup statement's error, RowConversion for an undecodable row, or
//   BackendError    "failed to read {base,local,remote} content: ..." for a
//                   file of the found conflict that exists but cannot be
//                   read; nothing changed
//   new conflict:   the insert's error (no file written); the files' error
//                   (their partial files, the row and the folder removed);
//                   fetch_conflict's error (row and files stay)
//   refresh:        the row update's error (files untouched); the files'
//                   error (row and files put back as they were)
// On a store without a data directory the row is inserted and removed again
// and the call fails with BackendError "conflict file storage not available".
[[nodiscard]] Result<ConflictInfo> create_conflict(Db& db, const Uuid& note_id, std::string_view local_content,
                                                   std::string_view remote_content,
                                                   std::optional<std::string_view> remote_device_id,
                                                   std::int64_t local_version, std::int64_t remote_version,
                                                   const SealedTextReader& opened = {});

// Writes base.md, local.md and remote.md (in that order, each atomically)
// into the conflict's folder, creating the folder and its parents; files
// there are replaced. When local.md or remote.md fails, the files this call
// wrote before it are deleted again; the folder is never removed.
// Fails with: BackendError "conflict file storage not available";
// BackendError "failed to create conflict directory: {os error}";
// atomic_write's error.
[[nodiscard]] Result<void> write_conflict_files(Db& db, const Uuid& conflict_id, std::string_view base_content,
                                                std::string_view local_content, std::string_view remote_content);

// Puts the conflict's folder back as `saved` describes it: each saved text
// rewritten, each file saved as missing removed. Never fails; when any step
// fails it logs "Failed to restore original conflict files; files may be
// inconsistent" (conflict_id, original_error = `cause`, file_error).
void rollback_conflict_files(Db& db, const Uuid& conflict_id, const SavedConflictTexts& saved, const Error& cause);

// The conflict with this id. Its texts come from its folder, or are empty
// when the conflict is resolved (no file is touched then).
// Fails with: ConflictNotFound "conflict not found: {id as given}" for a
// text that is no UUID, no row, several rows or an undecodable row; the
// statement's error; read_conflict_files' error.
[[nodiscard]] Result<ConflictInfo> fetch_conflict(Db& db, std::string_view conflict_id);
[[nodiscard]] Result<ConflictInfo> fetch_conflict(Db& db, const ops::FetchConflict& request);

// The three texts of the conflict's folder, read without following a final
// symbolic link. A missing base.md reads as the empty text (an unknown
// base); a missing local.md or remote.md is an error, since an empty
// stand-in would be taken for a real side of the conflict.
// Fails with: BackendError "conflict file storage not available";
// BackendError "failed to read base content: ",
// "failed to read local content: " or "failed to read remote content: "
// followed by the read error's display text (the later files are not read).
[[nodiscard]] Result<ConflictTexts> read_conflict_files(Db& db, const Uuid& conflict_id);

// Like read_conflict_files, but each file is read on its own, so one lost or
// unreadable side still lets the others be read. A missing base.md reads as
// the empty text and is no failure; every other failed read is kept with
// the error read_conflict_files would give for it.
// Fails only with BackendError "conflict file storage not available".
[[nodiscard]] Result<AvailableConflictTexts> read_available_conflict_files(Db& db, const Uuid& conflict_id);

// The row with what its folder still holds: a resolved conflict with empty
// texts and no file read; an unresolved one with the texts that could be
// read. A folder that cannot be read at all, or a row whose id is no UUID,
// counts as every side lost. Never fails; logs nothing.
[[nodiscard]] AvailableConflict to_available_conflict(Db& db, ConflictMetadataRow row);

// fetch_conflict for callers that can do without a lost side: file read
// failures are reported in the answer, not as errors.
// Fails with: ConflictNotFound as fetch_conflict; the statement's error.
[[nodiscard]] Result<AvailableConflict> fetch_available_conflict(Db& db, std::string_view conflict_id);

// Rewrites remote.md of the conflict's folder alone (atomically), for a
// conflict whose remote side moved on. On failure the file is removed, so
// the conflict reads its remote side from the note rather than a stale text.
// Fails with: BackendError "conflict file storage not available";
// atomic_write's error.
[[nodiscard]] Result<void> write_conflict_remote_file(Db& db, const Uuid& conflict_id, std::string_view remote_content);

// Sets the conflict row's base, local and remote versions and its two
// device ids (NULL where absent). An id without a row succeeds and changes
// nothing; the files are not touched.
// Fails with: Validation for a device id that is no UUID; the statement's
// error.
[[nodiscard]] Result<void> update_conflict_db_record(Db& db, const Uuid& conflict_id, std::int64_t base_version,
                                                     std::int64_t local_version, std::int64_t remote_version,
                                                     std::optional<std::string_view> local_device_id,
                                                     std::optional<std::string_view> remote_device_id);

}  // namespace mw::local
