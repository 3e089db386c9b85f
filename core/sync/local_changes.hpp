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

namespace mw::sync {

// `cloud`: the daemon's cloud session, none in local-only mode; `db`: the
// local notebook, none when the daemon has none open; `debouncer`: the
// watcher's, for the marks of mirror copies. Logs one line for the update's
// arrival, then acts on its kind:
//   - an added or updated note file is registered and uploaded, also just
//     after the daemon synced that note (its own echo finds nothing to
//     send); an updated mirror source
//     has its mirrors copied, whatever became of the upload;
//   - a removed file's note is held, and deleted in the cloud only once the
//     removal has been quiet for the grace period (send_quiet_removals);
//   - a renamed file's mapping moves and the file is uploaded from its new
//     place; its mirrors follow the new source path;
//   - a renamed directory's mappings and mirror sources are rewritten;
//   - every other kind is only logged.
void handle_index_update(const SyncContext* cloud, local::LocalBackend* db, const index::IndexUpdate& update,
                         watcher::SharedDebouncer& debouncer);

// Holds the removal of the cloud note this device maps to the removed
// `path` (INFO "Holding removal of note {id} (file: {path}) for {ms} ms");
// nothing for a path it does not map (DEBUG "Deleted file not tracked:
// {path}"). Fails with the mapping fetch's error.
[[nodiscard]] Result<void> handle_local_deletion(const SyncContext& context, const std::filesystem::path& path);

// Deletes in the cloud each note whose removal has been held for the grace
// period, unless the note lives on: a file carrying its id is at the
// removed path again, or this device's mapping of it names another path
// now. A deletion is INFO "Syncing deletion of note {id} (file: {path})",
// under a SyncingGuard, and leaves this device's record of the removal in
// place of the note's sync base; a note the cloud deleted meanwhile only
// loses its base. Never fails: WARN "Failed to sync deletion: {error}"
// (Daemon "failed to delete note from cloud: {error}", or the mappings that
// could not be read), and the note is deleted at the next catch-up with
// the cloud instead.
void send_quiet_removals(const SyncContext& context);

// Deletes in the cloud each note the notebook (`context.notebook`) records
// as deleted here by a front end (local::pending_note_deletions), whose file
// may still be where it was: INFO "Syncing deletion of note {id} (deleted
// here)", under a SyncingGuard. The note's base goes, and no record of an
// own removal is made, so that a file left behind is no note brought back
// but one whose note the cloud deleted. A note the cloud deleted already,
// or never had, only loses its base; one edited elsewhere since this device
// last had it stays, with a warning. Each record goes once settled; one
// whose deletion failed stays for the next pass (WARN "Failed to sync
// deletion: {error}"). A note the daemon leaves alone
// (SyncContext::leaves_alone) is not deleted; its record goes. Nothing
// without a notebook.
void send_note_deletions(const SyncContext& context);

// Moves this device's mapping of the note at `from` to `to` and uploads the
// file from there; nothing for a path it does not map (DEBUG "Renamed file
// not tracked: {from}"). A failed upload is only WARN "Failed to sync
// content after rename: {error}". Fails with the lookup's or the mapping
// write's error.
[[nodiscard]] Result<void> handle_rename(const SyncContext& context, const std::filesystem::path& from,
                                         const std::filesystem::path& to);

}  // namespace mw::sync
