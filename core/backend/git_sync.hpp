#pragma once

// The git half of the sync job: pull the remote's commits into the
// repository of a git-repository storage, then push ours back.

#include "core/backend/sync_job.hpp"
#include "core/platform/subprocess.hpp"

namespace mw {

// See `run` in sync_job.hpp. `runner` starts the git program.
[[nodiscard]] Result<void> run_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner);

}  // namespace mw
