#pragma once

// The copy a mirror stands for: the source note file, without the system's
// metadata, written whole over the target, and the outcome recorded in the
// mirror's row.
//
// A failure that concerns the files (the source cannot be read, the target
// is refused or cannot be written) is no error of the call: it is stored as
// the mirror's last_error and answered as an unsuccessful result. Only a bad
// id, a missing mirror and database failures are errors. Like every
// operation on a `Db`, these need it exclusively for the whole call; the
// file system is not locked.

#include <string_view>
#include <vector>

#include "core/backend/requests/mirrors.hpp"
#include "core/data/mirror.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/note_content.hpp"

namespace mw::local {

// Copies one mirror, in this order:
//  1. the id must be a UUID (Validation; nothing read or written);
//  2. fetch_mirror's errors (MirrorNotFound, ...) are answered unchanged;
//  3. a disabled mirror answers success false, error "mirror is disabled",
//     and nothing is written or recorded;
//  4. the source is read without following a final link; the message of a
//     failure is "failed to read source file: {error display}";
//  5. the target is checked again at every copy: a target that is a
//     symbolic link, or that lies in the data directory (also through links
//     among its ancestors), is refused with "failed to write mirror target:
//     {error display}";
//  6. a missing parent directory is created with its ancestors; failing that,
//     the message is "failed to create parent directory";
//  7. the text without metadata is written with atomic_write, so a link that
//     appears at the target meanwhile is replaced, never written through;
//     a failure gives "failed to write mirror target: {error display}".
// Success sets last_synced to now, clears last_error and answers the byte
// count written; a failure stores its message in last_error (last_synced
// stays). A failed UPDATE of either outcome is answered as the error (after
// a success the target stays written).
[[nodiscard]] Result<MirrorSyncResult> sync_mirror(Db& db, const ops::SyncMirror& request);

// sync_mirror for every enabled mirror of `source_path` (made canonical), in
// the order the listing gives; disabled mirrors get no entry. The first error
// stops the walk and is answered alone; unsuccessful results do not stop it.
// Fits the MirrorSync hook of update_note_content through a lambda capturing
// the Db.
[[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_source_mirrors(Db& db, const ops::SyncSourceMirrors& request);

// sync_mirror for each enabled mirror of `mirrors`, in order; disabled ones
// get no entry. The first error stops the walk and is answered alone.
[[nodiscard]] Result<std::vector<MirrorSyncResult>> sync_enabled_mirrors(Db& db, const std::vector<FileMirror>& mirrors);

// Whether the notebook has any mirror: most have none, and a written file
// then needs no resolving.
[[nodiscard]] Result<bool> has_mirrors(Db& db);

// The MirrorSync hook that runs sync_source_mirrors on `db`, for every write
// of a note's text that refreshes the file's mirrors. It refers to `db`,
// which must outlive it. Opens no transaction.
[[nodiscard]] MirrorSync source_mirror_sync(Db& db);

}  // namespace mw::local
