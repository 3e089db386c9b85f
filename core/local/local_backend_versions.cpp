// Version snapshots, their diffs and the versioned content update on the
// local database; the rules live in core/local/store/versions.hpp and
// core/local/store/versioned_update.hpp.

#include "core/local/local_backend.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"

namespace mw::local {

// The listing returns `NoteVersionInfo` entries, while the single fetch below returns a full
// `NoteVersion`.
Result<std::vector<NoteVersionInfo>> LocalBackend::fetch_note_versions(const ops::FetchNoteVersions& request) {
  return local::fetch_note_versions(db_, request.note_id);
}

Result<NoteVersion> LocalBackend::fetch_note_version(const ops::FetchNoteVersion& request) {
  return local::fetch_note_version(db_, request.note_id, request.version_number);
}

Result<NoteVersion> LocalBackend::restore_note_version(const ops::RestoreNoteVersion& request) {
  return local::restore_note_version(db_, request.note_id, request.version_number);
}

// The order of the two versions sets the direction of the diff, so they must not be swapped on the
// way to the store.
Result<VersionDiff> LocalBackend::diff_note_versions(const ops::DiffNoteVersions& request) {
  return local::diff_note_versions(db_, request.note_id, request.from_version, request.to_version);
}

// The device id is the one in the request; the database's current device is not consulted here.
Result<NoteVersion> LocalBackend::create_note_version(const ops::CreateNoteVersion& request) {
  return local::create_note_version(db_, request.note_id, request.content, request.device_id);
}

// The expected version and the hash go to the store unchecked, and the outcome is reported in
// `UpdateResult`. Unlike `update_note_content`, no mirror sync is passed along.
Result<UpdateResult> LocalBackend::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  return local::update_note_content_versioned(db_, request.note_id, request.content, request.expected_version,
                                              request.content_hash);
}

}  // namespace mw::local
