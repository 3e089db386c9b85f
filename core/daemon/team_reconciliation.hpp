#pragma once

// The daemon's check of the user's team memberships: the cache file
// "team_memberships.json" of its data directory against the cloud, each
// change logged and announced on the client's realtime event queue.

#include <optional>
#include <string_view>

#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/membership/reconciler.hpp"

namespace mw::daemon {

inline constexpr std::string_view team_memberships_file = "team_memberships.json";

// The cache of the data directory; empty on any problem: DEBUG "Team
// memberships cache not found (first run)" without a file, else WARN
// "Failed to read team memberships cache: <error>" (a link, unreadable, not
// UTF-8) or "Failed to parse team memberships cache: <parser message>".
[[nodiscard]] sync::membership::CachedTeamMemberships load_cached_team_memberships(const platform::UserPaths& paths);

// Replaces the cache file atomically (0600; a link there is refused). Does
// not create the directory. A failure is WARN "Failed to serialize team
// memberships cache: ..." or "Failed to save team memberships cache:
// <error>", and the old file stays.
void save_cached_team_memberships(const sync::membership::CachedTeamMemberships& cache,
                                  const platform::UserPaths& paths);

// One check: the cache against the cloud's teams. Each change is logged
// (INFO "Team membership lost: <name or unknown> (<id>)", "Team membership
// gained: <name> (<id>)") and emitted as TeamMembershipLost or
// TeamMembershipGained, then one TeamMembershipReconciled with the counts
// when there was any. The cache is then rewritten from a second fetch of
// the teams (DEBUG "Team memberships cache updated (<n> teams)"); when that
// fetch fails the cache stays and the next check reports the same changes.
// Absent, with WARN "Team membership reconciliation failed: <error>", no
// event and the cache untouched, when the first fetch fails. Blocks on the
// network; one check at a time.
[[nodiscard]] std::optional<sync::membership::ReconciliationResult> run_team_membership_reconciliation(
    supabase::SupabaseClient& client, const platform::UserPaths& paths);

}  // namespace mw::daemon
