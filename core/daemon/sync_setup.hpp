#pragma once

// Making an authenticated cloud client ready for the sync loop: realtime
// with the user's table subscriptions, this machine registered as a device,
// and the team memberships checked.

#include <memory>

#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/membership/reconciler.hpp"

namespace mw::daemon {

// In this order, each step best effort (its failure logged, the next step
// run):
//   1. enable realtime (WARN "Failed to enable realtime: <error>", and no
//      subscription is tried);
//   2. subscribe to notes, note_versions, conflicts and directories, the
//      user's rows only (INFO "Sync table subscriptions active", else WARN
//      "Failed to subscribe to sync tables: <error>");
//   3. subscribe to tags and workspaces, the user's rows only, and to
//      note_tags and note_workspaces (INFO "Metadata table subscriptions
//      active", else WARN "Failed to subscribe to metadata tables: <error>");
//   4. register_current_device;
//   5. run_team_membership_reconciliation, its result logged by
//      log_reconciliation_result.
// Without a user id in the session no table is filtered. Returns the client
// it was given, whatever failed. Blocks on the network.
[[nodiscard]] std::unique_ptr<supabase::SupabaseClient> setup_supabase_sync(
    std::unique_ptr<supabase::SupabaseClient> client, const platform::UserPaths& paths);

// Steps 1 to 3 alone, for a connection made again at run time: its error
// is step 1's (logged by the caller), and steps 2 and 3 log as above. Lists
// the client joined before are carried over by the client itself, so a
// second call joins no second channel.
[[nodiscard]] Result<void> enable_realtime_subscriptions(supabase::SupabaseClient& client);

// INFO "Team membership reconciliation: <lost> lost, <gained> gained" when
// there was a change, else DEBUG "Team membership reconciliation: no
// changes".
void log_reconciliation_result(const sync::membership::ReconciliationResult& result);

}  // namespace mw::daemon
