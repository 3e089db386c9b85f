#pragma once

// The sync steps the daemon runs with: the user's token store, the cloud
// session and its set-up, the local-to-cloud and cloud-to-local handling
// (over the sync state "sync_state.db", opened at the first need), the
// hosted client's realtime operations and the daemon's maintenance.

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/sync_steps.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/pending_removals.hpp"

namespace mw::daemon {

// What the steps run on, for tests: the cloud clients' seams (their session
// keeper is the steps' own, whatever is set here) and the token store (null:
// the user's, DaemonTokenStorage::open).
struct MachineStepSeams {
  supabase::ClientSeams client;
  std::unique_ptr<DaemonTokenStorage> tokens;
};

// `config_dir` is the daemon's data directory (its sync state and the
// folder for notes new to this device); `clock` must outlive the steps; a
// removed note file reaches the cloud once it has stayed gone for
// `removal_grace`. The clients it connects keep their renewed sessions in
// the token store, and take the stored one when another program renewed it
// first. A session whose renewal the cloud refused is told once (ERROR,
// with what the user must do) and not connected again until another one is
// stored.
[[nodiscard]] std::unique_ptr<SyncSteps> machine_sync_steps(
    const platform::UserPaths& paths, const std::filesystem::path& config_dir, const platform::Clock& clock,
    std::chrono::milliseconds removal_grace = sync::removal_grace_period, MachineStepSeams seams = {});

}  // namespace mw::daemon
