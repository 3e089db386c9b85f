#pragma once

// What the signed-in user is offered on a team's page, worked out from who
// they are, who owns the team and the members as last fetched. It only
// decides what is shown: the service checks every change again and may
// still refuse it.
//
// Ids are compared in their canonical form, so a session that prints the
// user's id in upper case still owns the team the cloud wrote in lower case.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/teams.hpp"

namespace mw::views::teams {

// One member row, in the members' order.
struct MemberOffer {
  // The team's owner: the owner badge, and never removed or demoted.
  bool is_team_owner = false;
  // The remove and role controls; always offered together.
  bool can_remove = false;
  bool can_change_role = false;

  friend bool operator==(const MemberOffer&, const MemberOffer&) = default;
};

struct TeamOffer {
  // None when signed out, or signed in but neither owner nor member.
  std::optional<models::TeamRole> current_role;
  bool is_owner = false;
  // Owner or admin.
  bool is_manager = false;
  bool can_edit_team = false;
  bool can_delete_team = false;
  bool can_invite = false;
  bool can_create_workspace = false;
  // Everyone but the owner, someone signed out included.
  bool can_leave = true;
  // The team's sent invitations are fetched and their section shown (when
  // there are any).
  bool sees_pending_invitations = false;
  std::vector<MemberOffer> members;

  friend bool operator==(const TeamOffer&, const TeamOffer&) = default;
};

// The role of the first member with `user_id`; none when nobody matches.
[[nodiscard]] std::optional<models::TeamRole> role_of(std::string_view user_id,
                                                      std::span<const models::TeamMember> members);

[[nodiscard]] TeamOffer team_offer(const std::optional<std::string>& user_id, std::string_view owner_id,
                                   std::span<const models::TeamMember> members);

// Two ids of one user or one record, whatever their letter case.
[[nodiscard]] bool same_team_id(std::string_view a, std::string_view b);

}  // namespace mw::views::teams
