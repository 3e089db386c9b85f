// Conflicts and the version counter of notes on the local database. The
// rules live in the conflict store (core/local/store/conflicts.hpp and the files
// beside it); these overrides only unpack the requests.

#include "core/local/local_backend.hpp"
#include "core/local/store/conflict_listing.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/resolve_conflict.hpp"
#include "core/local/store/versioned_update.hpp"

namespace mw::local {

Result<std::vector<ConflictInfo>> LocalBackend::fetch_unresolved_conflicts(const ops::FetchUnresolvedConflicts&) {
  return local::fetch_unresolved_conflicts(db_);
}

Result<std::vector<ConflictInfo>> LocalBackend::fetch_note_conflicts(const ops::FetchNoteConflicts& request) {
  return local::fetch_note_conflicts(db_, request.note_id);
}

Result<ConflictInfo> LocalBackend::fetch_conflict(const ops::FetchConflict& request) {
  return local::fetch_conflict(db_, request.conflict_id);
}

// The resolved text refreshes the file's mirrors, as any content write does.
Result<void> LocalBackend::resolve_conflict(const ops::ResolveConflict& request) {
  return local::resolve_conflict(db_, request.conflict_id, request.resolution);
}

Result<bool> LocalBackend::has_unresolved_conflicts(const ops::HasUnresolvedConflicts& request) {
  return local::has_unresolved_conflicts(db_, request.note_id);
}

Result<std::int64_t> LocalBackend::fetch_note_version_number(const ops::FetchNoteVersionNumber& request) {
  return local::fetch_note_version_number(db_, request.note_id);
}

}  // namespace mw::local
