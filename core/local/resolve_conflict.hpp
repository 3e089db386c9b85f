#pragma once

// Settling a conflict of the local store (core/local/conflicts.hpp) by one
// of the three resolutions, from the steps of core/local/conflict_resolution.hpp.
//
// Not thread-safe: the call uses the Db exclusively, as every Db operation
// does. Against other writers of the same database (other connections,
// other processes) the version check and the writes run in one immediate
// transaction, so no other write of the note falls between them.

#include <string_view>

#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/note_content.hpp"

namespace mw::local {

// Resolves the conflict, in this order; the first failure ends the call:
//   1. require_registered_device: DeviceNotFound "device must be registered
//      to resolve conflicts", before any lookup (so also for an unknown id);
//   2. fetch_conflict: ConflictNotFound, a statement or file read error;
//   3. verify_conflict_authorization: PermissionDenied "device not
//      authorized to resolve conflict {id}" unless this device is one side;
//   then, in one transaction begun immediately (its error answered as is):
//   4. the note's stored version (fetch_note_version_number's errors);
//   5. MergeConflict "note changed since conflict detected" unless it still
//      is the conflict's remote version (so also for a conflict already
//      resolved, whose resolution moved the version on);
//   6. determine_resolved_content's errors (an auto-merge that fails);
//   7. compute_next_version: remote version + 1, or its overflow error;
//   8. update_note_content with `sync_mirrors` (mirror failures only logged);
//   9. the Note row: updated_at now, the new version, last_device_id this
//      device;
//  10. the Conflict row: resolved, resolution "KeepLocal", "KeepRemote" or
//      "AutoMerge", resolved_at now;
//   and the commit. After the commit the conflict's folder is removed with
//   cleanup_conflict_files_safe (a failure there is only logged).
//
// What a failure leaves: up to step 7 nothing is written. From step 8 on,
// the rows are rolled back with the transaction, but a note text already
// written stays written (with its mirror copies): the file holds the
// resolved text while the note's version and the conflict stay as they
// were, and the conflict can be resolved again. No version snapshot is
// taken.
[[nodiscard]] Result<void> resolve_conflict(Db& db, std::string_view conflict_id, ConflictResolution resolution,
                                            const MirrorSync& sync_mirrors = {});

}  // namespace mw::local
