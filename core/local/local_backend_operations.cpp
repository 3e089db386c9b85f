// Every operation of the local back end, generated from the operation list:
// each store function takes the operation's request, so every override is
// the same one line, written once here. What an operation does beyond one
// statement (checking its ids, refreshing mirrors after a write) belongs to
// its store function, never to this file.

#include "core/local/local_backend.hpp"
#include "core/local/store/conflict_listing.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/device_notes.hpp"
#include "core/local/store/directories.hpp"
#include "core/local/store/mirror_changes.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/note_changes.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/resolve_conflict.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/local/store/workspaces.hpp"

namespace mw::local {

#define MW_FORWARD(Request, name) \
  Result<ops::Request::Result> LocalBackend::name(const ops::Request& request) { return local::name(db_, request); }
#define MW_FORWARD_Notes MW_FORWARD
#define MW_FORWARD_Tags MW_FORWARD
#define MW_FORWARD_Versions MW_FORWARD
#define MW_FORWARD_Devices MW_FORWARD
#define MW_FORWARD_Mirrors MW_FORWARD
#define MW_FORWARD_Delta(Request, name)
#define MW_FORWARD_Conflicts MW_FORWARD
#define MW_FORWARD_Teams(Request, name)
#define MW_FORWARD_SharedWorkspaces(Request, name)
#define MW_FORWARD_Releases(Request, name)
#define MW_FORWARD_Settings(Request, name)
#define MW_FORWARD_Realtime(Request, name)
#define MW_FORWARD_BODY_Required(Group, Request, name) MW_FORWARD_##Group(Request, name)
#define MW_FORWARD_BODY_Default(Group, Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_FORWARD_BODY_##Body(Group, Request, name)
#include "core/backend/operations.def"
#undef MW_FORWARD
#undef MW_FORWARD_Notes
#undef MW_FORWARD_Tags
#undef MW_FORWARD_Versions
#undef MW_FORWARD_Devices
#undef MW_FORWARD_Mirrors
#undef MW_FORWARD_Delta
#undef MW_FORWARD_Conflicts
#undef MW_FORWARD_Teams
#undef MW_FORWARD_SharedWorkspaces
#undef MW_FORWARD_Releases
#undef MW_FORWARD_Settings
#undef MW_FORWARD_Realtime
#undef MW_FORWARD_BODY_Required
#undef MW_FORWARD_BODY_Default

Result<void> LocalBackend::set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) {
  return local::set_note_encryption_status(db_, request);
}

}  // namespace mw::local
