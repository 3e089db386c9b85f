// Operations whose local answer comes with a later part of the local back
// end. Each fails plainly instead of pretending to succeed.

#include "core/local/local_backend.hpp"

namespace mw::local {

#define MW_LOCAL_PENDING(Request, name)                                   \
  Result<ops::Request::Result> LocalBackend::name(const ops::Request&) { \
    return std::unexpected(not_available_locally(#name));                 \
  }

MW_LOCAL_PENDING(FetchNoteWorkspaces, fetch_note_workspaces)
MW_LOCAL_PENDING(AddNoteWorkspace, add_note_workspace)
MW_LOCAL_PENDING(RemoveNoteWorkspace, remove_note_workspace)
MW_LOCAL_PENDING(FetchAllNoteWorkspaces, fetch_all_note_workspaces)
MW_LOCAL_PENDING(FetchNotesByTag, fetch_notes_by_tag)
MW_LOCAL_PENDING(FetchNotesByWorkspace, fetch_notes_by_workspace)
MW_LOCAL_PENDING(FetchNoteVersions, fetch_note_versions)
MW_LOCAL_PENDING(FetchNoteVersion, fetch_note_version)
MW_LOCAL_PENDING(RestoreNoteVersion, restore_note_version)
MW_LOCAL_PENDING(DiffNoteVersions, diff_note_versions)
MW_LOCAL_PENDING(CreateNoteVersion, create_note_version)
MW_LOCAL_PENDING(RegisterDevice, register_device)
MW_LOCAL_PENDING(FetchDevice, fetch_device)
MW_LOCAL_PENDING(FetchDevices, fetch_devices)
MW_LOCAL_PENDING(TouchDevice, touch_device)
MW_LOCAL_PENDING(RemoveDevice, remove_device)
MW_LOCAL_PENDING(FetchDeviceMappings, fetch_device_mappings)
MW_LOCAL_PENDING(FetchNotePath, fetch_note_path)
MW_LOCAL_PENDING(SetNotePath, set_note_path)
MW_LOCAL_PENDING(RemoveNotePath, remove_note_path)
MW_LOCAL_PENDING(FetchNotesOnDevice, fetch_notes_on_device)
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
MW_LOCAL_PENDING(UpdateNoteContentVersioned, update_note_content_versioned)
MW_LOCAL_PENDING(FetchUnresolvedConflicts, fetch_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteConflicts, fetch_note_conflicts)
MW_LOCAL_PENDING(FetchConflict, fetch_conflict)
MW_LOCAL_PENDING(ResolveConflict, resolve_conflict)
MW_LOCAL_PENDING(HasUnresolvedConflicts, has_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteVersionNumber, fetch_note_version_number)

#undef MW_LOCAL_PENDING

}  // namespace mw::local
