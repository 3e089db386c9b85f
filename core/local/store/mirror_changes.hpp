#pragma once

// Setting up, changing and removing mirrors, copying all of them, and the
// mirror role of a path. The rows and lookups are in mirrors.hpp, the checks
// in mirror_validation.hpp, the copy in mirror_copy.hpp.
//
// Paths are stored as canonical_path_text makes them. Every check of a
// creation or update is made before anything is written, so a refused call
// leaves the table as it was. A failing statement is answered with its own
// error, an undecodable row with RowConversion. Like every operation on a
// `Db`, these need it exclusively for the whole call.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/backend/requests/mirrors.hpp"
#include "core/data/mirror.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// Mirrors one source path may have, enabled or not.
inline constexpr std::uint64_t max_mirrors_per_source = 20;

// Stores a new enabled mirror of the local user from `source_path` to
// `target_path` and answers it as fetch_mirror reads it. Refusals, in this
// order:
//  - the source path's Security error from validate_file_path;
//  - NotFound "source file not found: {source}" when the resolved source
//    does not exist;
//  - Security "path is a symbolic link: {path}" when the source as given
//    ends in a link (the resolved path never does);
//  - the target path's Security error (it need not exist, its parent must),
//    and Security "path is a symbolic link: {path}" when the target as
//    given is a link;
//  - Validation "source and target paths cannot be the same";
//  - validate_no_circular_mirrors' refusals;
//  - MirrorLimitExceeded {source, 20} when the source has 20 mirrors;
//  - DuplicateMirrorTarget {source, target} when any mirror, of any source,
//    writes the target already;
//  - validate_target_not_in_tracked_directory's refusals.
[[nodiscard]] Result<FileMirror> create_mirror(Db& db, const ops::CreateMirror& request);

// Changes the fields that are given (a missing one keeps its value),
// refreshes updated_at and answers the mirror; last_synced, last_error and
// the files stay as they are. Refusals, in this order: Validation for an id
// that is no UUID; MirrorNotFound; the new target's Security error (a link
// as given included, as for create_mirror);
// Validation "source and target paths cannot be the same";
// validate_mirror_update's refusals (none when `enabled` is false);
// DuplicateMirrorTarget {source, target} when the target changes to one
// another mirror writes.
[[nodiscard]] Result<FileMirror> update_mirror(Db& db, const ops::UpdateMirror& request);

// Deletes the mirror's row and, with `delete_target`, then its target file:
// a link there is removed itself, never what it points to, and a missing
// target is no error. The file is reached without passing through a link
// (security::remove_file_without_links), so a directory of its path that
// was replaced by a link after set-up is never deleted through.
// Fails with Validation for an id that is no UUID or MirrorNotFound
// (nothing deleted); with `delete_target`, validate_target_outside_data_
// directory's refusal (nothing deleted); the delete's error; then, the row
// being gone already, Security "path is a symbolic link: {directory}" or
// BackendError "failed to delete mirror target file {target}: {reason}".
[[nodiscard]] Result<void> remove_mirror(Db& db, const ops::RemoveMirror& request);

// sync_mirror for every enabled mirror of the local user, in the listing's
// order; disabled mirrors get no entry. Unsuccessful copies are results; the
// first error ends the walk and is answered alone.
[[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_all_mirrors(Db& db, const ops::SyncAllMirrors& request);

// Whether the path, made canonical, is the source of mirrors (how many,
// disabled ones counted), else the target of one (naming its source), else
// neither. A path that is both is reported as a source. Fails also with the
// path's Security error.
[[nodiscard]] Result<MirrorPathStatus> get_mirror_status_for_path(Db& db, const ops::GetMirrorStatusForPath& request);

}  // namespace mw::local
