#pragma once

// Rows of the hosted "teams", "team_members" and "team_invitations" tables,
// the bodies that write them, and the records the operations build from
// the rows. Rows hold the columns as the server sent them: roles and
// statuses stay text, times are never parsed.
//
// An invitation's token is a secret from the wire to the record: a row is
// read from a wiped tape into a SecretString, and an insert body is written
// into wiped memory (json::to_compact_with_secrets). No debug form or
// decoding failure quotes it.

#include <optional>
#include <string>
#include <utility>

#include "core/data/json/describe.hpp"
#include "core/data/team.hpp"
#include "core/security/secret_string.hpp"

namespace mw::supabase {

struct TeamRow {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TeamRow&) const = default;
};
MW_OBJECT_RECORD(TeamRow,
                 MW_FIELD(id),
                 MW_FIELD(name),
                 MW_FIELD(description),
                 MW_FIELD(owner_id),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at));

struct TeamMemberRow {
  std::string team_id;
  std::string user_id;
  std::string role;
  std::string joined_at;

  bool operator==(const TeamMemberRow&) const = default;
};
MW_OBJECT_RECORD(TeamMemberRow,
                 MW_FIELD(team_id),
                 MW_FIELD(user_id),
                 MW_FIELD(role),
                 MW_FIELD(joined_at));

struct TeamInvitationRow {
  std::string id;
  std::string team_id;
  std::string email;
  std::optional<SecretString> token;
  std::optional<std::string> invited_by;
  std::string role;
  std::string status;
  std::string expires_at;
  std::string created_at;
  std::optional<std::string> responded_at;

  bool operator==(const TeamInvitationRow&) const = default;
};
MW_OBJECT_RECORD(TeamInvitationRow,
                 MW_FIELD(id),
                 MW_FIELD(team_id),
                 MW_FIELD(email),
                 MW_FIELD(token),
                 MW_FIELD(invited_by),
                 MW_FIELD(role),
                 MW_FIELD(status),
                 MW_FIELD(expires_at),
                 MW_FIELD(created_at),
                 MW_FIELD(responded_at));

// ---- from rows to records: never fails ------------------------------------

[[nodiscard]] inline TeamData to_team(TeamRow row) {
  return TeamData{.id = std::move(row.id),
                  .name = std::move(row.name),
                  .description = std::move(row.description),
                  .owner_id = std::move(row.owner_id),
                  .created_at = std::move(row.created_at),
                  .updated_at = std::move(row.updated_at)};
}

// A role that is none of the three texts, in this exact case, is Member.
[[nodiscard]] inline TeamMember to_member(TeamMemberRow row) {
  return TeamMember{.team_id = std::move(row.team_id),
                    .user_id = std::move(row.user_id),
                    .role = stored_team_role(row.role),
                    .joined_at = std::move(row.joined_at)};
}

// An unknown role is Member, an unknown status (letter case counts) Pending.
[[nodiscard]] inline TeamInvitation to_invitation(TeamInvitationRow row) {
  return TeamInvitation{.id = std::move(row.id),
                        .team_id = std::move(row.team_id),
                        .email = std::move(row.email),
                        .token = std::move(row.token),
                        .invited_by = std::move(row.invited_by),
                        .role = stored_team_role(row.role),
                        .status = stored_invitation_status(row.status),
                        .expires_at = std::move(row.expires_at),
                        .created_at = std::move(row.created_at),
                        .responded_at = std::move(row.responded_at)};
}

// ---- request bodies, written compact in field order -------------------------

struct InsertTeamRequest {
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;

  bool operator==(const InsertTeamRequest&) const = default;
};
MW_OBJECT_RECORD(InsertTeamRequest,
                 MW_FIELD(name),
                 MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(owner_id));

struct InsertTeamMemberRequest {
  std::string team_id;
  std::string user_id;
  std::string role;

  bool operator==(const InsertTeamMemberRequest&) const = default;
};
MW_OBJECT_RECORD(InsertTeamMemberRequest,
                 MW_FIELD(team_id),
                 MW_FIELD(user_id),
                 MW_FIELD(role));

// Only the values given: neither is "{}".
struct UpdateTeamRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;

  bool operator==(const UpdateTeamRequest&) const = default;
};
MW_OBJECT_RECORD(UpdateTeamRequest,
                 MW_FIELD(name, json::skip_if_none),
                 MW_FIELD(description, json::skip_if_none));

// The one column a role change or an ownership change writes.
struct RoleChange {
  std::string role;

  bool operator==(const RoleChange&) const = default;
};
MW_OBJECT_RECORD(RoleChange, MW_FIELD(role));

struct OwnerChange {
  std::string owner_id;

  bool operator==(const OwnerChange&) const = default;
};
MW_OBJECT_RECORD(OwnerChange, MW_FIELD(owner_id));

// `invited_by` is null when nobody is signed in.
struct InsertTeamInvitationRequest {
  std::string team_id;
  std::string email;
  SecretString token;
  std::optional<std::string> invited_by;
  std::string role;
  std::string expires_at;

  bool operator==(const InsertTeamInvitationRequest&) const = default;
};
MW_OBJECT_RECORD(InsertTeamInvitationRequest,
                 MW_FIELD(team_id),
                 MW_FIELD(email),
                 MW_FIELD(token),
                 MW_FIELD(invited_by),
                 MW_FIELD(role),
                 MW_FIELD(expires_at));

// An invitation whose id, token, inviter and expiry the backend fills in.
struct InviteMemberRequest {
  std::string team_id;
  std::string email;
  std::string role;

  bool operator==(const InviteMemberRequest&) const = default;
};
MW_OBJECT_RECORD(InviteMemberRequest, MW_FIELD(team_id), MW_FIELD(email), MW_FIELD(role));

// Both keys always; an undone answer writes `responded_at` as null (a
// timestamp column takes no empty text).
struct UpdateInvitationStatusRequest {
  std::string status;
  std::optional<std::string> responded_at;

  bool operator==(const UpdateInvitationStatusRequest&) const = default;
};
MW_OBJECT_RECORD(UpdateInvitationStatusRequest,
                 MW_FIELD(status),
                 MW_FIELD(responded_at));

}  // namespace mw::supabase
