/*
 * Models who belongs to a team, who has been asked to join and which workspaces the team shares.
 * Members, invitations and workspaces point to their team by team_id. An invitation carries the
 * role on offer and a secret token; accepting it yields the team together with the new membership.
 * Roles and statuses read from cloud rows pass through the stored_ functions, which replace
 * unknown text with a default.
 */
#pragma once

// Teams, their members and invitations, and shared workspaces (cloud only).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/security/secret_string.hpp"

namespace mw {

enum class TeamRole : std::uint8_t {
  Owner,
  Admin,
  Member,
};

MW_ENUM(TeamRole, "unknown team role: ",
        MW_VALUE(Owner, "owner"),
        MW_VALUE(Admin, "admin"),
        MW_VALUE(Member, "member"));

// Serialised with a capital letter, stored in lower case.
enum class InvitationStatus : std::uint8_t {
  // As JSON this is "Pending", in a cloud row "pending"; the table below holds both, so the two
  // texts are not interchangeable.
  Pending,
  Accepted,
  Declined,
  Expired,
};

MW_ENUM(InvitationStatus, "unknown invitation status: ",
        MW_VALUE_TEXT(Pending, "Pending", "pending"),
        MW_VALUE_TEXT(Accepted, "Accepted", "accepted"),
        MW_VALUE_TEXT(Declined, "Declined", "declined"),
        MW_VALUE_TEXT(Expired, "Expired", "expired"));

// Texts of cloud rows that are none of the forms fall back silently.
[[nodiscard]] inline TeamRole stored_team_role(std::string_view text) {
  // Unknown text gives the role with the least standing, never Owner or Admin.
  return from_str<TeamRole>(text).value_or(TeamRole::Member);
}
[[nodiscard]] inline InvitationStatus stored_invitation_status(std::string_view text) {
  // An unlisted text such as "revoked" gives Pending, the same value a newly built invitation has.
  return from_str<InvitationStatus>(text).value_or(InvitationStatus::Pending);
}

struct TeamData {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TeamData&) const = default;
};

MW_RECORD(TeamData,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description),
          MW_FIELD(owner_id),
          MW_FIELD(created_at),
          MW_FIELD(updated_at));

// The role belongs to the membership, not to the user: one user can be Owner of one team and
// Member of another.
struct TeamMember {
  std::string team_id;
  std::string user_id;
  TeamRole role = TeamRole::Member;
  std::string joined_at;

  bool operator==(const TeamMember&) const = default;
};

MW_RECORD(TeamMember,
          MW_FIELD(team_id),
          MW_FIELD(user_id),
          MW_FIELD(role),
          MW_FIELD(joined_at));

struct TeamInvitation {
  std::string id;
  std::string team_id;
  std::string email;
  // The secret with which the invitee answers. Read when a peer sends it,
  // never written and never shown in a debug form.
  std::optional<SecretString> token;
  std::optional<std::string> invited_by;
  TeamRole role = TeamRole::Member;
  InvitationStatus status = InvitationStatus::Pending;
  // A plain time text: its passing does not alter status, so Pending alone does not show that the
  // invitation is still open.
  std::string expires_at;
  std::string created_at;
  std::optional<std::string> responded_at;

  // The token takes part in the comparison. An invitation that has one is therefore unequal to the
  // copy read back from its own JSON, where the token is left out.
  bool operator==(const TeamInvitation&) const = default;
};

// The mark on token is what keeps it out of written JSON; any other secret added to this record
// needs the same mark.
MW_RECORD(TeamInvitation,
          MW_FIELD(id),
          MW_FIELD(team_id),
          MW_FIELD(email),
          MW_FIELD(token, json::never_written),
          MW_FIELD(invited_by),
          MW_FIELD(role),
          MW_FIELD(status),
          MW_FIELD(expires_at),
          MW_FIELD(created_at),
          MW_FIELD(responded_at));

// The fields of WorkspaceData plus the team it belongs to and, when known, its creator.
struct SharedWorkspaceData {
  std::string id;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;

  bool operator==(const SharedWorkspaceData&) const = default;
};

MW_RECORD(SharedWorkspaceData,
          MW_FIELD(id),
          MW_FIELD(team_id),
          MW_FIELD(name),
          MW_FIELD(description),
          MW_FIELD(color),
          MW_FIELD(icon),
          MW_FIELD(created_by),
          MW_FIELD(created_at),
          MW_FIELD(updated_at));

// The team's fields are nested, not merged: the JSON has one object under "team" and an array
// under "members".
struct TeamWithMembers {
  TeamData team;
  std::vector<TeamMember> members;

  bool operator==(const TeamWithMembers&) const = default;
};

MW_RECORD(TeamWithMembers,
          MW_FIELD(team),
          MW_FIELD(members));

// membership.team_id repeats team.id; whoever fills the record has to make them agree, as nothing
// here checks it.
struct InvitationAcceptResult {
  TeamData team;
  TeamMember membership;

  bool operator==(const InvitationAcceptResult&) const = default;
};

MW_RECORD(InvitationAcceptResult,
          MW_FIELD(team),
          MW_FIELD(membership));

}  // namespace mw
