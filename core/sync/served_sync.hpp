#pragma once

// The sync steps of a notebook that a proxy server serves: the job runs
// through `run` (core/sync/sync_runner.hpp) with the real HTTP client and
// processes, then a local notebook's storage is loaded again
// (`Db::reload_storage`, which does nothing off the git storage); other back
// ends have nothing to reload. A git job splits into its fetch, its merge
// and its push (local::fetch_for_git_sync and the two after it), so that
// the server serves on while the remote is waited for.

#include "core/proxy/proxy_server.hpp"

namespace mw {

[[nodiscard]] proxy::SyncSteps served_sync_steps();

}  // namespace mw
