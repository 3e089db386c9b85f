// The status queries answer at once from the application's thread: each
// only tries its slot, and a busy slot answers false rather than waiting.
// The mirror schedule is the core object's coordinator on its clock.
#include <string>

#include "core/ffi/bodies.hpp"
#include "core/update/updater.hpp"

namespace mw::ffi::bodies {

bool supports_realtime(MarblewickCore& core) { return core.try_notebook_supports_realtime(); }

bool is_supabase_connected(MarblewickCore& core) { return core.try_cloud_connected(); }

std::string get_current_version(MarblewickCore&) { return std::string(update::current_version()); }

bool check_periodic_mirror_sync(MarblewickCore& core) {
  return core.with_mirror_sync([](MirrorSyncCoordinator& mirrors) { return mirrors.check_periodic_sync(); });
}

void set_mirror_auto_sync_enabled(MarblewickCore& core, bool enabled) {
  core.with_mirror_sync([enabled](MirrorSyncCoordinator& mirrors) { mirrors.set_enabled(enabled); });
}

bool is_mirror_auto_sync_enabled(MarblewickCore& core) {
  return core.with_mirror_sync([](MirrorSyncCoordinator& mirrors) { return mirrors.enabled(); });
}

}  // namespace mw::ffi::bodies
