#pragma once

// The requests of one family of the operation set:
// teams, their members and invitations.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// creates a team with the signed-in user as its owner
struct CreateTeam {
  using Result = TeamData;
  std::string name;
  std::optional<std::string> description;

  bool operator==(const CreateTeam&) const = default;
};
MW_RECORD_NAMED(CreateTeam, "variant ProxyRequest::CreateTeam",
                MW_FIELD(name),
                MW_FIELD(description));

// one team
struct FetchTeam {
  using Result = TeamData;
  std::string team_id;

  bool operator==(const FetchTeam&) const = default;
};
MW_RECORD_NAMED(FetchTeam, "variant ProxyRequest::FetchTeam",
                MW_FIELD(team_id));

// a team and its members
struct FetchTeamWithMembers {
  using Result = TeamWithMembers;
  std::string team_id;

  bool operator==(const FetchTeamWithMembers&) const = default;
};
MW_RECORD_NAMED(FetchTeamWithMembers, "variant ProxyRequest::FetchTeamWithMembers",
                MW_FIELD(team_id));

// teams of the signed-in user
struct FetchUserTeams {
  using Result = std::vector<TeamData>;

  bool operator==(const FetchUserTeams&) const = default;
};

// changes the fields that are given
struct UpdateTeam {
  using Result = TeamData;
  std::string team_id;
  std::optional<std::string> name;
  std::optional<std::string> description;

  bool operator==(const UpdateTeam&) const = default;
};
MW_RECORD_NAMED(UpdateTeam, "variant ProxyRequest::UpdateTeam",
                MW_FIELD(team_id),
                MW_FIELD(name),
                MW_FIELD(description));

// deletes a team
struct DeleteTeam {
  using Result = void;
  std::string team_id;

  bool operator==(const DeleteTeam&) const = default;
};
MW_RECORD_NAMED(DeleteTeam, "variant ProxyRequest::DeleteTeam",
                MW_FIELD(team_id));

// the members of a team
struct FetchTeamMembers {
  using Result = std::vector<TeamMember>;
  std::string team_id;

  bool operator==(const FetchTeamMembers&) const = default;
};
MW_RECORD_NAMED(FetchTeamMembers, "variant ProxyRequest::FetchTeamMembers",
                MW_FIELD(team_id));

// removes a member
struct RemoveTeamMember {
  using Result = void;
  std::string team_id;
  std::string user_id;

  bool operator==(const RemoveTeamMember&) const = default;
};
MW_RECORD_NAMED(RemoveTeamMember, "variant ProxyRequest::RemoveTeamMember",
                MW_FIELD(team_id),
                MW_FIELD(user_id));

// the signed-in user leaves a team
struct LeaveTeam {
  using Result = void;
  std::string team_id;

  bool operator==(const LeaveTeam&) const = default;
};
MW_RECORD_NAMED(LeaveTeam, "variant ProxyRequest::LeaveTeam",
                MW_FIELD(team_id));

// changes a member's role and answers the membership
struct UpdateMemberRole {
  using Result = TeamMember;
  std::string team_id;
  std::string user_id;
  TeamRole role = TeamRole::Member;

  bool operator==(const UpdateMemberRole&) const = default;
};
MW_RECORD_NAMED(UpdateMemberRole, "variant ProxyRequest::UpdateMemberRole",
                MW_FIELD(team_id),
                MW_FIELD(user_id),
                MW_FIELD(role));

// hands ownership to another member
struct TransferTeamOwnership {
  using Result = void;
  std::string team_id;
  std::string new_owner_id;

  bool operator==(const TransferTeamOwnership&) const = default;
};
MW_RECORD_NAMED(TransferTeamOwnership, "variant ProxyRequest::TransferTeamOwnership",
                MW_FIELD(team_id),
                MW_FIELD(new_owner_id));

// invites an e-mail address, with or without sending a mail
struct InviteToTeam {
  using Result = TeamInvitation;
  std::string team_id;
  std::string email;
  bool send_email = false;

  bool operator==(const InviteToTeam&) const = default;
};
MW_RECORD_NAMED(InviteToTeam, "variant ProxyRequest::InviteToTeam",
                MW_FIELD(team_id),
                MW_FIELD(email),
                MW_FIELD(send_email));

// the invitations a team sent
struct FetchTeamInvitations {
  using Result = std::vector<TeamInvitation>;
  std::string team_id;

  bool operator==(const FetchTeamInvitations&) const = default;
};
MW_RECORD_NAMED(FetchTeamInvitations, "variant ProxyRequest::FetchTeamInvitations",
                MW_FIELD(team_id));

// the invitations addressed to the signed-in user
struct FetchUserInvitations {
  using Result = std::vector<TeamInvitation>;

  bool operator==(const FetchUserInvitations&) const = default;
};

// accepts an invitation by its token
struct AcceptInvitation {
  using Result = InvitationAcceptResult;
  std::string token;

  bool operator==(const AcceptInvitation&) const = default;
};
MW_RECORD_NAMED(AcceptInvitation, "variant ProxyRequest::AcceptInvitation",
                MW_FIELD(token, json::redacted));

// declines an invitation by its token
struct DeclineInvitation {
  using Result = void;
  std::string token;

  bool operator==(const DeclineInvitation&) const = default;
};
MW_RECORD_NAMED(DeclineInvitation, "variant ProxyRequest::DeclineInvitation",
                MW_FIELD(token, json::redacted));

// declines an invitation by its id
struct DeclineInvitationById {
  using Result = void;
  std::string invitation_id;

  bool operator==(const DeclineInvitationById&) const = default;
};
MW_RECORD_NAMED(DeclineInvitationById, "variant ProxyRequest::DeclineInvitationById",
                MW_FIELD(invitation_id));

// withdraws an invitation that a team sent
struct CancelInvitation {
  using Result = void;
  std::string invitation_id;

  bool operator==(const CancelInvitation&) const = default;
};
MW_RECORD_NAMED(CancelInvitation, "variant ProxyRequest::CancelInvitation",
                MW_FIELD(invitation_id));

}  // namespace mw::ops
