// One-way file mirrors on the local database. The rules live in the mirror
// store (mirrors.hpp, mirror_changes.hpp, mirror_copy.hpp); these overrides
// only unpack the requests.

#include "core/local/local_backend.hpp"
#include "core/local/store/mirror_changes.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/mirrors.hpp"

namespace mw::local {

// `local::` names the store function; without it the lookup would stop at this member of the same
// name.
Result<FileMirror> LocalBackend::create_mirror(const ops::CreateMirror& request) {
  return local::create_mirror(db_, request.source_path, request.target_path);
}

// The request is unnamed because it carries nothing to filter by; `fetch_source_mirrors` is the
// variant narrowed to one source.
Result<std::vector<FileMirror>> LocalBackend::fetch_mirrors(const ops::FetchMirrors&) {
  return local::fetch_mirrors(db_);
}

Result<std::vector<FileMirror>> LocalBackend::fetch_source_mirrors(const ops::FetchSourceMirrors& request) {
  return local::fetch_source_mirrors(db_, request.source_path);
}

Result<FileMirror> LocalBackend::fetch_mirror(const ops::FetchMirror& request) {
  return local::fetch_mirror(db_, request.mirror_id);
}

// An unset target stays unset on its way to the store, so "not given" remains distinct from an
// empty path.
Result<FileMirror> LocalBackend::update_mirror(const ops::UpdateMirror& request) {
  // The view points into the request's own string without copying it, so it holds only as long as
  // `request` lives, which covers this call.
  return local::update_mirror(
      db_, request.mirror_id, request.enabled,
      request.target_path ? std::optional<std::string_view>(*request.target_path) : std::nullopt);
}

Result<void> LocalBackend::remove_mirror(const ops::RemoveMirror& request) {
  return local::remove_mirror(db_, request.mirror_id, request.delete_target);
}

Result<MirrorSyncResult> LocalBackend::sync_mirror(const ops::SyncMirror& request) {
  return local::sync_mirror(db_, request.mirror_id);
}

// The outer `Result` carries a failure of the operation as a whole, while the list holds the
// results of the single mirrors.
Result<std::vector<MirrorSyncResult>> LocalBackend::sync_source_mirrors(const ops::SyncSourceMirrors& request) {
  return local::sync_source_mirrors(db_, request.source_path);
}

Result<std::vector<MirrorSyncResult>> LocalBackend::sync_all_mirrors(const ops::SyncAllMirrors&) {
  return local::sync_all_mirrors(db_);
}

Result<MirrorPathStatus> LocalBackend::get_mirror_status_for_path(const ops::GetMirrorStatusForPath& request) {
  return local::get_mirror_status_for_path(db_, request.path);
}

}  // namespace mw::local
