/*
 * Works out what a user may do on a team's page from plain values, keeping no state. team_offer
 * settles the user's role first, derives the page's permissions from it, then those of each member
 * row. Every id comparison goes through same_team_id.
 */
#include "desktop/views/windows/teams/team_roles.hpp"

#include <algorithm>

#include "desktop/state/providers/canonical_uuid.hpp"

namespace mw::views::teams {

bool same_team_id(std::string_view a, std::string_view b) {
  const auto left = state::canonical_uuid(a);
  const auto right = state::canonical_uuid(b);
  if (left && right) return *left == *right;
  // When either id has no canonical form, the texts must match exactly, letter case included.
  return a == b;
}

std::optional<models::TeamRole> role_of(std::string_view user_id, std::span<const models::TeamMember> members) {
  const auto found = std::ranges::find_if(
      members, [&](const models::TeamMember& member) { return same_team_id(member.user_id, user_id); });
  if (found == members.end()) return std::nullopt;
  return found->role;
}

TeamOffer team_offer(const std::optional<std::string>& user_id, std::string_view owner_id,
                     std::span<const models::TeamMember> members) {
  TeamOffer offer;
  if (user_id) {
    // The owner owns the team whether or not the fetched members list them.
    offer.is_owner = same_team_id(*user_id, owner_id);
    offer.current_role = offer.is_owner ? std::optional(models::TeamRole::owner) : role_of(*user_id, members);
  }
  // An empty role equals neither value, so someone signed out or not a member is no manager.
  offer.is_manager = offer.current_role == models::TeamRole::owner || offer.current_role == models::TeamRole::admin;
  offer.can_edit_team = offer.is_owner;
  offer.can_delete_team = offer.is_owner;
  offer.can_invite = offer.is_manager;
  offer.can_create_workspace = offer.is_manager;
  offer.can_leave = !offer.is_owner;
  offer.sees_pending_invitations = offer.is_manager;
  offer.members.reserve(members.size());
  for (const models::TeamMember& member : members) {
    MemberOffer row;
    row.is_team_owner = same_team_id(member.user_id, owner_id);
    const bool is_self = user_id.has_value() && same_team_id(member.user_id, *user_id);
    // For an admin viewing the owner, themselves and another admin, this gives false, false and
    // true: admins can remove each other.
    row.can_remove = offer.is_manager && !row.is_team_owner && !is_self;
    row.can_change_role = row.can_remove;
    offer.members.push_back(row);
  }
  return offer;
}

}  // namespace mw::views::teams
