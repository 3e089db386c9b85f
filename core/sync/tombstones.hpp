#pragma once

// Notes deleted on another device while this one was not listening: the
// cloud keeps their rows with a deletion time (tombstones), and their files
// here are removed as a realtime delete would remove them.

#include <cstdint>

#include "core/sync/sync_context.hpp"

namespace mw::sync {

// Reads every tombstoned note of the user (GET notes, select=id,
// deleted_at=not.is.null) and this device's mappings once, then removes the
// file of each tombstoned note mapped inside the allowed roots, through
// remove_local_file with the daemon's data directory (so only a file
// carrying the note's id goes, one of the daemon's notes folder into its
// removed folder, and one edited since its sync base is kept as a conflict
// copy), each under a SyncingGuard and logged there. Answers the number of
// files gone (a file already missing, or moved aside as a conflict copy,
// counts; a refused or kept one does not), saturating. Never fails:
//   WARN "Failed to fetch tombstoned notes: {error}" (a refused status is
//        "fetch tombstoned notes failed: {status}"), answering 0;
//   DEBUG "No tombstoned notes in cloud", answering 0;
//   DEBUG "Found {n} tombstoned notes in cloud, checking local files";
//   INFO "Applied tombstones from cloud" with deleted= and tombstones= when
//        at least one file went.
// Touches neither the local database nor the cloud.
[[nodiscard]] std::uint64_t apply_tombstones_from_cloud(const SyncContext& context);

}  // namespace mw::sync
