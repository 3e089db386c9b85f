#pragma once

// The daemon's own cloud and notebook chores: the clean-up of expired agent
// notifications, the push of locally resolved conflicts, the marks on mirror
// targets before a mirror pass.

#include <cstdint>

#include "core/daemon/sync_steps.hpp"
#include "core/platform/clock.hpp"

namespace mw::daemon {

// POST "/rest/v1/rpc/cleanup_expired_agent_notifications" with "{}"; the
// answer is one JSON integer, the number deleted. Supabase "authentication
// rejected" on 401, "cleanup notifications RPC failed: <status>" on any
// other refusal, a Json error for a body that is no integer.
[[nodiscard]] Result<std::int64_t> cleanup_expired_agent_notifications(CloudClient& client);

// Each resolved conflict of the notebook, in order, PATCHed into the cloud's
// "conflicts" row as {"resolved":true,"resolution":...,"resolved_at":...}
// (the time of `clock`, "+00:00"). One without a resolution is skipped, one
// whose id is no UUID fails before any request; every failure is a warning
// and the next conflict follows. Nothing changes locally.
void sync_resolved_conflicts_to_cloud(LocalNotebook& local, CloudClient& client, const platform::Clock& clock);

// Marks the target of every enabled mirror, so the watcher drops the echo
// of the pass that follows. A failed mirror listing marks nothing.
void mark_all_mirror_targets(LocalNotebook& local, watcher::SharedDebouncer& debouncer);

}  // namespace mw::daemon
