#pragma once

// The team service's wire records: the rows of "teams", "team_members",
// "team_invitations", "shared_workspaces" and "shared_workspace_notes" as
// the core reads them, the key rows a write asks
// back to tell a change from a refusal, the bodies only this service sends,
// and the conversions into the models.
//
// Rows are read strictly: a required key missing or null, or a value that
// is no string, fails the whole answer; unknown keys are ignored. Bodies
// write exactly their keys: an optional without a value is left out.

#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"
#include "core/supabase/rows/team_rows.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/cloud_failure.hpp"

namespace mw::services::teams {

inline constexpr std::string_view teams_table = "teams";
inline constexpr std::string_view members_table = "team_members";
inline constexpr std::string_view invitations_table = "team_invitations";
inline constexpr std::string_view shared_workspaces_table = "shared_workspaces";
inline constexpr std::string_view workspace_notes_table = "shared_workspace_notes";

// ---- rows -------------------------------------------------------------------

using TeamRecord = supabase::TeamRow;
using TeamMemberRecord = supabase::TeamMemberRow;
using InvitationRecord = supabase::TeamInvitationRow;

// What an update or delete of a team or an invitation returns.
struct IdRow {
  std::string id;

  friend bool operator==(const IdRow&, const IdRow&) = default;
};
MW_OBJECT_RECORD(IdRow, MW_FIELD(id));

// What a change of one membership returns.
struct TeamMemberKeyRow {
  std::string team_id;
  std::string user_id;

  friend bool operator==(const TeamMemberKeyRow&, const TeamMemberKeyRow&) = default;
};
MW_OBJECT_RECORD(TeamMemberKeyRow, MW_FIELD(team_id), MW_FIELD(user_id));

using SharedWorkspaceRecord = supabase::SharedWorkspaceRow;
// A workspace's links, read for their notes, and a note's, for their
// workspaces.
using NoteRef = supabase::SharedWorkspaceNoteMapping;
using SharedWorkspaceNoteRef = supabase::NoteSharedWorkspaceMapping;

// What the removal of one link returns.
struct WorkspaceNoteKeyRow {
  std::string workspace_id;
  std::string note_id;

  friend bool operator==(const WorkspaceNoteKeyRow&, const WorkspaceNoteKeyRow&) = default;
};
MW_OBJECT_RECORD(WorkspaceNoteKeyRow, MW_FIELD(workspace_id), MW_FIELD(note_id));

// ---- bodies -----------------------------------------------------------------

// The owner and the owner's membership are the backend's to fill in.
struct CreateTeamRequest {
  std::string name;
  std::optional<std::string> description;

  friend bool operator==(const CreateTeamRequest&, const CreateTeamRequest&) = default;
};
MW_OBJECT_RECORD(CreateTeamRequest, MW_FIELD(name), MW_FIELD(description, json::skip_if_none));

struct TeamUpdateRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::string updated_at;

  friend bool operator==(const TeamUpdateRequest&, const TeamUpdateRequest&) = default;
};
MW_OBJECT_RECORD(TeamUpdateRequest, MW_FIELD(name, json::skip_if_none), MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(updated_at));

// The creator and the times are the backend's to fill in.
struct SharedWorkspaceCreateRequest {
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  friend bool operator==(const SharedWorkspaceCreateRequest&, const SharedWorkspaceCreateRequest&) = default;
};
MW_OBJECT_RECORD(SharedWorkspaceCreateRequest, MW_FIELD(team_id), MW_FIELD(name),
                 MW_FIELD(description, json::skip_if_none), MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none));

// Only what is given, and the time: a value can be replaced, never cleared.
struct SharedWorkspaceUpdateRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string updated_at;

  friend bool operator==(const SharedWorkspaceUpdateRequest&, const SharedWorkspaceUpdateRequest&) = default;
};
MW_OBJECT_RECORD(SharedWorkspaceUpdateRequest, MW_FIELD(name, json::skip_if_none),
                 MW_FIELD(description, json::skip_if_none), MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none), MW_FIELD(updated_at));

// Who added the link is the backend's to fill in.
struct AddNoteRequest {
  std::string workspace_id;
  std::string note_id;

  friend bool operator==(const AddNoteRequest&, const AddNoteRequest&) = default;
};
MW_OBJECT_RECORD(AddNoteRequest, MW_FIELD(workspace_id), MW_FIELD(note_id));

// The role change, the invitation, the membership and an answer to an
// invitation are the core's bodies.
using RoleChangeRequest = supabase::RoleChange;
using InviteRequest = supabase::InviteMemberRequest;
using AddMemberRequest = supabase::InsertTeamMemberRequest;
using StatusUpdateRequest = supabase::UpdateInvitationStatusRequest;

// ---- conversions ------------------------------------------------------------

// Exactly "owner", "admin" or "member"; anything else is member.
[[nodiscard]] models::TeamRole role_of(std::string_view text);
// Exactly one of the four status words; anything else is pending.
[[nodiscard]] models::InvitationStatus status_of(std::string_view text);
[[nodiscard]] std::string_view role_text(models::TeamRole role);

// Timestamps that do not read become `clock`'s now.
[[nodiscard]] models::Team to_team(TeamRecord row, const platform::Clock& clock);
[[nodiscard]] models::TeamMember to_team_member(TeamMemberRecord row, const platform::Clock& clock);
[[nodiscard]] models::TeamInvitation to_team_invitation(InvitationRecord row, const platform::Clock& clock);
[[nodiscard]] models::SharedWorkspace to_shared_workspace(SharedWorkspaceRecord row, const platform::Clock& clock);

// A unique-key violation: PostgREST's code 23505, else HTTP 409 for a
// refusal without a code; the words of the message only for a failure
// that carries neither.
[[nodiscard]] bool is_duplicate_error(const CloudFailure& failure);

// A name and a domain holding a dot, split at "@" (a doubled "@" counts as
// one), and no white space anywhere.
[[nodiscard]] bool is_valid_email(std::string_view address);

// Trimmed of white space and lower-cased, as invitations are addressed.
[[nodiscard]] std::string normalized_email(std::string_view address);

}  // namespace mw::services::teams
