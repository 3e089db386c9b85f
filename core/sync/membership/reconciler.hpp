#pragma once

// What changed in the user's team memberships since the last check: the
// cached memberships against the teams the cloud lists now. Ids compare as
// exact strings.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/sync/membership/team_memberships.hpp"

namespace mw::sync::membership {

// A team of the cache that the cloud no longer lists, with the name the
// cache holds for it, if any.
struct MembershipLost {
  std::string team_id;
  std::optional<std::string> team_name;

  bool operator==(const MembershipLost&) const = default;
};

// A team the cloud lists that the cache does not, with its cloud name.
struct MembershipGained {
  std::string team_id;
  std::string team_name;

  bool operator==(const MembershipGained&) const = default;
};

struct MembershipChange : std::variant<MembershipLost, MembershipGained> {
  using Lost = MembershipLost;
  using Gained = MembershipGained;
  using variant::variant;
};

struct ReconciliationResult {
  // Every lost membership first, then every gained one.
  std::vector<MembershipChange> changes;

  [[nodiscard]] std::size_t lost_count() const;
  [[nodiscard]] std::size_t gained_count() const;
};

class TeamMembershipReconciler {
 public:
  // No change, without asking the cloud, when the cache holds no team (a
  // first check, or a user who had none). Otherwise one fetch of the user's
  // teams, whose error comes back unchanged. Blocks on the network.
  [[nodiscard]] Result<ReconciliationResult> reconcile(CoreBackend& client, const CachedTeamMemberships& cache) const;
};

}  // namespace mw::sync::membership
