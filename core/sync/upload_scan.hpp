#pragma once

// The full upload scan: every tracked note file goes through the one-file
// upload once, whether or not the watcher reported a change, so whatever
// the daemon missed (it was off, an event was lost) reaches the cloud, and
// a file that missed newer cloud edits takes them instead of reverting them
// (see upload.hpp).
//
// The cloud's state is read once, at the start, into a CloudSnapshot (a
// few paged listings); after that a file costs requests only where its
// content, its mapping or its labels differ from what the cloud holds. When
// that reading fails the scan goes on file by file with the ordinary
// lookups (WARN "Failed to read cloud state for the full scan, checking each
// file: {error}").

#include <filesystem>
#include <vector>

#include "core/sync/sync_context.hpp"

namespace mw::sync {

// Uploads each path in order, one at a time. DEBUG "No tracked files to
// sync" for none; INFO "Periodic sync: syncing {n} files" first; each
// failure is DEBUG "Failed to sync {path}: {error}" and the scan goes on;
// then INFO "Periodic sync: {synced} synced, {failed} failed" when any
// failed, else DEBUG "Periodic sync: {synced} files synced". Counts
// saturate.
void sync_all_tracked_files(const SyncContext& context, std::vector<std::filesystem::path> paths);

}  // namespace mw::sync
