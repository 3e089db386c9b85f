/*
 * Prepares a signed-in cloud client in one straight pass and hands ownership back to the caller.
 * Realtime comes first, with two table groups joined through one shared helper, then device
 * registration, then the team membership check. Errors along the way become log lines, so the
 * caller gets its client back even when realtime is down.
 */
#include "core/daemon/sync_setup.hpp"

#include <spdlog/spdlog.h>

#include "core/daemon/device_identity.hpp"
#include "core/daemon/team_reconciliation.hpp"
#include "core/supabase/realtime/connection.hpp"

namespace mw::daemon {
namespace {

using supabase::realtime::SubscriptionBuilder;

// One group of tables, as SubscriptionBuilder adds it.
using TableGroup = Result<SubscriptionBuilder> (SubscriptionBuilder::*)(const std::optional<std::string>&) &&;

// Builds the group's list (a user id that is no UUID fails here) and joins it.
void subscribe_group(supabase::SupabaseClient& client, TableGroup group, std::string_view active,
                     std::string_view failed) {
  // The group methods are &&-qualified, so each call needs a fresh temporary builder.
  auto builder = (SubscriptionBuilder().*group)(client.user_id());
  // A failed build is carried over as the join's error without calling subscribe, so both failures
  // end in the one warning below.
  auto joined = builder ? client.subscribe(std::move(*builder).build())
                        : Result<supabase::realtime::SubscriptionHandle>(std::unexpected(std::move(builder.error())));
  if (joined) {
    spdlog::info("{}", active);
  } else {
    spdlog::warn("{}{}", failed, joined.error().display());
  }
}

}  // namespace

Result<void> enable_realtime_subscriptions(supabase::SupabaseClient& client) {
  if (auto enabled = client.enable_realtime({}); !enabled) return enabled;
  subscribe_group(client, &SubscriptionBuilder::sync_tables, "Sync table subscriptions active",
                  "Failed to subscribe to sync tables: ");
  subscribe_group(client, &SubscriptionBuilder::metadata_tables, "Metadata table subscriptions active",
                  "Failed to subscribe to metadata tables: ");
  // Success means only that realtime was enabled; either group may still have failed to join.
  return {};
}

void log_reconciliation_result(const sync::membership::ReconciliationResult& result) {
  if (result.changes.empty()) {
    spdlog::debug("Team membership reconciliation: no changes");
    return;
  }
  spdlog::info("Team membership reconciliation: {} lost, {} gained", result.lost_count(), result.gained_count());
}

std::unique_ptr<supabase::SupabaseClient> setup_supabase_sync(std::unique_ptr<supabase::SupabaseClient> client,
                                                              const platform::UserPaths& paths) {
  // The client is dereferenced unchecked, so it must not be null.
  if (auto enabled = enable_realtime_subscriptions(*client); !enabled) {
    spdlog::warn("Failed to enable realtime: {}", enabled.error().display());
  }
  register_current_device(*client, paths);
  // A false result skips the summary and the client is still returned.
  if (auto result = run_team_membership_reconciliation(*client, paths)) log_reconciliation_result(*result);
  return client;
}

}  // namespace mw::daemon
