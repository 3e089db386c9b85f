#pragma once

// The sync steps the daemon runs with: the user's token store, the cloud
// session and its set-up, the local-to-cloud and cloud-to-local handling
// (over the sync state "sync_state.db", opened at the first need), the
// hosted client's realtime operations and the daemon's maintenance.

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/daemon/sync_steps.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "core/sync/pending_removals.hpp"

namespace mw::daemon {

// `config_dir` is the daemon's data directory (its sync state and the
// folder for notes new to this device); `clock` must outlive the steps; a
// removed note file reaches the cloud once it has stayed gone for
// `removal_grace`.
[[nodiscard]] std::unique_ptr<SyncSteps> machine_sync_steps(
    const platform::UserPaths& paths, const std::filesystem::path& config_dir, const platform::Clock& clock,
    std::chrono::milliseconds removal_grace = sync::removal_grace_period);

}  // namespace mw::daemon
