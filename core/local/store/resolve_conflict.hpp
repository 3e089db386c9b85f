#pragma once

// Settling a conflict of the local store (core/local/store/conflicts.hpp) by one
// of the three resolutions, from the steps of core/local/store/conflict_resolution.hpp.
//
// Not thread-safe: the call uses the Db exclusively, as every Db operation
// does. Against other writers of the same database (other connections,
// other processes) the version check and the writes run in one immediate
// transaction, so no other write of the note falls between them.

#include <string_view>

#include "core/backend/requests/conflicts.hpp"
#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// Resolves the conflict, in this order; the first failure ends the call:
//   1. require_registered_device: DeviceNotFound "device must be registered
//      to resolve conflicts", before any lookup (so also for an unknown id);
//   2. the conflict's row (ConflictNotFound, a statement error) with what
//      its folder still holds;
//   3. verify_conflict_authorization: PermissionDenied "device not
//      authorized to resolve conflict {id}" unless this device is one side;
//   4. the files the resolution needs: KeepLocal needs local.md, AutoMerge
//      local.md and a readable (or missing, that is unknown) base.md; the
//      error is read_conflict_files' for that file. KeepRemote needs none,
//      so a conflict whose folder is gone can still be settled by it;
//   then, in one transaction begun immediately (its error answered as is):
//   5. the note's stored version (fetch_note_version_number's errors);
//   6. MergeConflict "note changed since conflict detected" unless it still
//      is the conflict's remote version (so also for a conflict already
//      resolved, whose resolution moved the version on); the note's text
//      then is the remote text, and stands in for a lost remote.md;
//   7. determine_resolved_content's errors (an auto-merge that fails);
//   8. compute_next_version: remote version + 1, or its overflow error;
//   9. the note's text, through the one save (save_note_text, the file
//      alone): NotFound for a file gone, renamed or another note's, the
//      read-only refusal, and for a file another program wrote since the
//      conflict was made (its text no longer shows remote.md's) InvalidState
//      "another program wrote the note's file since the conflict was made;
//      ..." after that text became the conflict's remote.md, so the file is
//      kept and a second resolution settles it;
//  10. the Note row: updated_at now, the new version, last_device_id this
//      device;
//  11. the Conflict row: resolved, resolution "KeepLocal", "KeepRemote" or
//      "AutoMerge", resolved_at now;
//  12. the other unresolved conflicts of the note with the same local device
//      and remote version: remote version the new one, remote device this
//      device;
//   and the commit. After the commit the conflict's folder is removed with
//   cleanup_conflict_files_safe, the conflicts of step 12 get the resolved
//   text as remote.md (write_conflict_remote_file); the save has refreshed
//   the note file's mirrors (failures only logged).
//
// What a failure leaves: up to step 8 nothing is written. From step 9 on,
// the rows are rolled back with the transaction, but a note text already
// written stays written: the file holds the resolved text while the note's
// version and the conflict stay as they were, and the conflict can be
// resolved again. No version snapshot is taken.
[[nodiscard]] Result<void> resolve_conflict(Db& db, const ops::ResolveConflict& request);

}  // namespace mw::local
