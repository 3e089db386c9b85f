#pragma once

// The sync steps the daemon runs with: the user's token store, the hosted
// client's own operations and the daemon's maintenance. A step whose part
// of the system is not in this build says so once, at info level, the
// first time the loop asks for it, and does nothing.

#include <filesystem>
#include <memory>

#include "core/daemon/sync_steps.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::daemon {

// `config_dir` is the daemon's data directory (its sync state and the
// folder for notes new to this device); `clock` must outlive the steps.
[[nodiscard]] std::unique_ptr<SyncSteps> machine_sync_steps(const platform::UserPaths& paths,
                                                            const std::filesystem::path& config_dir,
                                                            const platform::Clock& clock);

}  // namespace mw::daemon
