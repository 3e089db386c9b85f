#pragma once

// The sync steps of a notebook that a proxy server serves: the job runs
// through `run` (core/sync/sync_runner.hpp) with the real HTTP client and
// processes, then a local notebook's storage is loaded again
// (`Db::reload_storage`, which does nothing off the git storage); other back
// ends have nothing to reload.

#include "core/proxy/proxy_server.hpp"

namespace mw {

[[nodiscard]] proxy::SyncSteps served_sync_steps();

}  // namespace mw
