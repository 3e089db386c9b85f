#pragma once

// The sync daemon's entry for local changes: each update the indexer
// reports is logged, and decides what reaches the cloud (registration and
// upload of note files, deletions, moved path mappings) and which one-way
// mirrors of the local notebook follow. Nothing here fails: every problem
// is logged and the next update goes on, so one bad file never stops the
// loop. Updates are handled one at a time, in the indexer's order.

#include <filesystem>

#include "core/error/error.hpp"
#include "core/index/index_update.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::local {
class LocalBackend;
}

namespace mw::native {

// `cloud`: the daemon's cloud session, none in local-only mode; `db`: the
// local notebook, none when the daemon has none open; `debouncer`: the
// watcher's, for the marks of mirror copies. Logs one line for the update's
// arrival, then acts on its kind:
//   - an added or updated note file is registered and uploaded, also just
//     after the daemon synced that note (its own echo finds nothing to
//     send); an updated mirror source
//     has its mirrors copied, whatever became of the upload;
//   - a removed file's note is deleted in the cloud;
//   - a renamed file's mapping moves and the file is uploaded from its new
//     place; its mirrors follow the new source path;
//   - a renamed directory's mappings and mirror sources are rewritten;
//   - every other kind is only logged.
void handle_index_update(const SyncContext* cloud, local::LocalBackend* db, const index::IndexUpdate& update,
                         watcher::SharedDebouncer& debouncer);

// Deletes the cloud note this device maps to the removed `path`; nothing for
// a path it does not map (DEBUG "Deleted file not tracked: {path}"). Fails
// with the mapping fetch's error or Daemon "failed to delete note from
// cloud: {error}".
[[nodiscard]] Result<void> handle_local_deletion(supabase::SupabaseClient& client, const std::filesystem::path& path);

// Moves this device's mapping of the note at `from` to `to` and uploads the
// file from there; nothing for a path it does not map (DEBUG "Renamed file
// not tracked: {from}"). A failed upload is only WARN "Failed to sync
// content after rename: {error}". Fails with the lookup's or the mapping
// write's error.
[[nodiscard]] Result<void> handle_rename(const SyncContext& context, const std::filesystem::path& from,
                                         const std::filesystem::path& to);

}  // namespace mw::native
