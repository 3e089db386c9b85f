// Tags, workspaces and the tag links of notes on the local database. Every
// rule lives in the label store (core/local/store/labels.hpp); each store
// function takes the operation's request, so every override here is the
// same one line, written once for the whole family from the operation list.

#include "core/local/local_backend.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/workspaces.hpp"

namespace mw::local {

#define MW_FORWARD_Tags(Request, name) \
  Result<ops::Request::Result> LocalBackend::name(const ops::Request& request) { return local::name(db_, request); }
#define MW_FORWARD_Notes(Request, name)
#define MW_FORWARD_Versions(Request, name)
#define MW_FORWARD_Devices(Request, name)
#define MW_FORWARD_Mirrors(Request, name)
#define MW_FORWARD_Delta(Request, name)
#define MW_FORWARD_Conflicts(Request, name)
#define MW_FORWARD_Teams(Request, name)
#define MW_FORWARD_SharedWorkspaces(Request, name)
#define MW_FORWARD_Releases(Request, name)
#define MW_FORWARD_Settings(Request, name)
#define MW_FORWARD_Realtime(Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_FORWARD_##Group(Request, name)
#include "core/backend/operations.def"
#undef MW_FORWARD_Tags
#undef MW_FORWARD_Notes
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

}  // namespace mw::local
