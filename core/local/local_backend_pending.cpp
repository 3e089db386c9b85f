// Operations whose local answer comes with a later part of the local back
// end. Each fails plainly instead of pretending to succeed.

#include "core/local/local_backend.hpp"

namespace mw::local {

#define MW_LOCAL_PENDING(Request, name)                                   \
  Result<ops::Request::Result> LocalBackend::name(const ops::Request&) { \
    return std::unexpected(not_available_locally(#name));                 \
  }

MW_LOCAL_PENDING(CreateMirror, create_mirror)
MW_LOCAL_PENDING(FetchMirrors, fetch_mirrors)
MW_LOCAL_PENDING(FetchSourceMirrors, fetch_source_mirrors)
MW_LOCAL_PENDING(FetchMirror, fetch_mirror)
MW_LOCAL_PENDING(UpdateMirror, update_mirror)
MW_LOCAL_PENDING(RemoveMirror, remove_mirror)
MW_LOCAL_PENDING(SyncMirror, sync_mirror)
MW_LOCAL_PENDING(SyncSourceMirrors, sync_source_mirrors)
MW_LOCAL_PENDING(SyncAllMirrors, sync_all_mirrors)
MW_LOCAL_PENDING(GetMirrorStatusForPath, get_mirror_status_for_path)
MW_LOCAL_PENDING(FetchUnresolvedConflicts, fetch_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteConflicts, fetch_note_conflicts)
MW_LOCAL_PENDING(FetchConflict, fetch_conflict)
MW_LOCAL_PENDING(ResolveConflict, resolve_conflict)
MW_LOCAL_PENDING(HasUnresolvedConflicts, has_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteVersionNumber, fetch_note_version_number)

#undef MW_LOCAL_PENDING

}  // namespace mw::local
