/*
 * Compares the cached team ids with the fetched ones in both directions and collects the
 * differences in one list, from which the two counts are computed on demand. With a and b cached
 * and b and c fetched, a is lost and c is gained. A team whose name alone changed yields nothing.
 */
#include "core/sync/membership/reconciler.hpp"

#include <algorithm>

namespace mw::sync::membership {
namespace {

template <class Kind>
std::size_t count_of(const std::vector<MembershipChange>& changes) {
  return static_cast<std::size_t>(
      std::ranges::count_if(changes, [](const MembershipChange& change) { return std::holds_alternative<Kind>(change); }));
}

}  // namespace

std::size_t ReconciliationResult::lost_count() const { return count_of<MembershipLost>(changes); }
std::size_t ReconciliationResult::gained_count() const { return count_of<MembershipGained>(changes); }

Result<ReconciliationResult> TeamMembershipReconciler::reconcile(CoreBackend& client,
                                                                 const CachedTeamMemberships& cache) const {
  ReconciliationResult result;
  if (cache.team_ids.empty()) return result;
  auto teams = client.fetch_user_teams({});
  if (!teams) return std::unexpected(std::move(teams.error()));
  const CachedTeamMemberships current = memberships_of(*teams);

  for (const auto& id : cache.team_ids) {
    if (current.team_ids.contains(id)) continue;
    // The name is looked up apart from the id because a parsed cache may list an id without a
    // name.
    const auto name = cache.team_names.find(id);
    result.changes.emplace_back(MembershipLost{
        .team_id = id,
        .team_name = name != cache.team_names.end() ? std::optional(name->second) : std::nullopt});
  }
  for (const auto& id : current.team_ids) {
    if (cache.team_ids.contains(id)) continue;
    // The lookup by at always finds a name, as memberships_of stores one for each id it inserts.
    result.changes.emplace_back(MembershipGained{.team_id = id, .team_name = current.team_names.at(id)});
  }
  return result;
}

}  // namespace mw::sync::membership
