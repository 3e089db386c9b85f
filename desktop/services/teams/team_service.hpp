#pragma once

// TeamService: teams, their members and roles, invitations to join a team,
// and the workspaces a team shares, in Marblewick Cloud ("teams",
// "team_members", "team_invitations", "shared_workspaces",
// "shared_workspace_notes").
//
// Every operation needs the configured client (notInitialized first, before
// any other check) and is sent once, never repeated, but for the lookup of
// a note's shared workspaces, which is tried again after network failures.
// Which rows a user may see or change is the backend's to decide; the owner
// checks here only stop a request that would orphan a team. The signed-in user's id and every id
// compared, filtered on or written go out in canonical lower-case form, as
// the backend writes them. An update or delete that must change a row asks
// the changed keys back: none is notFound, whether the row is missing or
// the user may not change it.
//
// Accepting an invitation claims it first (pending, addressed to the user),
// then adds the membership with the claimed role; a refused membership
// puts the invitation back to pending, so an invitation cancelled or
// declined meanwhile leaves no membership behind.
//
// The service keeps nothing between calls and writes no log. Use it on the
// GUI thread.

#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

class NoteService;

class TeamService {
 public:
  virtual ~TeamService() = default;

  // ---- teams and members ----
  // The name is trimmed: validation "Team name cannot be empty" or "Team
  // name must be 100 characters or less"; the description goes as given.
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::Team>> create_team(std::string name,
                                                                           std::optional<std::string> description) = 0;
  // A fetch error of "team".
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::Team>> fetch_team(std::string id) = 0;
  // The teams the user belongs to, each once, in the backend's order;
  // authentication "Not logged in" without a session.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::Team>>> fetch_teams() = 0;
  // What is given, with the time of the call; the name under the rules of
  // `create_team`.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> update_team(std::string id, std::optional<std::string> name,
                                                                   std::optional<std::string> description) = 0;
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> delete_team(std::string id) = 0;
  // Oldest first.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::TeamMember>>> fetch_members(
      std::string team_id) = 0;
  // Both reads at once; the team's failure first.
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::TeamWithMembers>> fetch_team_with_members(
      std::string team_id) = 0;
  // validation "Team owner cannot be removed".
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> remove_member(std::string team_id, std::string user_id) = 0;
  // validation "Owner role cannot be assigned directly" (nothing sent),
  // "Team owner role cannot be changed".
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> update_member_role(std::string team_id, std::string user_id,
                                                                          models::TeamRole role) = 0;
  // validation "Team owner cannot leave the team. Transfer ownership or
  // delete the team."
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> leave_team(std::string team_id) = 0;

  // ---- invitations ----
  // To the trimmed, lower-cased address; never as owner, never oneself, not
  // while an unexpired invitation to the address is pending.
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::TeamInvitation>> invite_member(std::string team_id,
                                                                                       std::string email,
                                                                                       models::TeamRole role) = 0;
  // The team's pending invitations, newest first, expired ones included.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> fetch_invitations(
      std::string team_id) = 0;
  // The pending, unexpired invitations to the user's address, newest first.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> fetch_my_invitations() = 0;
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::InvitationAcceptResult>> accept_invitation(std::string id) = 0;
  // notFound "Pending invitation not found or already handled" for both.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> decline_invitation(std::string id) = 0;
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> cancel_invitation(std::string id) = 0;

  // ---- shared workspaces ----
  // The name is trimmed (validation "Workspace name cannot be empty"), a
  // description too and left out when nothing remains; color and icon go as
  // given. A write error of "shared workspace".
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::SharedWorkspace>> create_shared_workspace(
      std::string team_id, std::string name, std::optional<std::string> description, std::optional<std::string> color,
      std::optional<std::string> icon) = 0;
  // By name.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces(
      std::string team_id) = 0;
  // A fetch error of "shared workspace".
  [[nodiscard]] virtual QCoro::Task<CloudResult<models::SharedWorkspace>> fetch_shared_workspace(std::string id) = 0;
  // What is given, prepared as by `create_shared_workspace`, with the time
  // of the call; notFound "Shared workspace not found or you don't have
  // permission".
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> update_shared_workspace(std::string id,
                                                                               std::optional<std::string> name,
                                                                               std::optional<std::string> description,
                                                                               std::optional<std::string> color,
                                                                               std::optional<std::string> icon) = 0;
  // The same notFound; the links are the backend's to deal with.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> delete_shared_workspace(std::string id) = 0;
  // A link that exists already fails as the backend answers.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> add_note_to_shared_workspace(std::string workspace_id,
                                                                                    std::string note_id) = 0;
  // notFound "Note is not in this shared workspace or you don't have
  // permission".
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> remove_note_from_shared_workspace(std::string workspace_id,
                                                                                         std::string note_id) = 0;
  // In the backend's order.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<std::string>>> fetch_shared_workspace_note_ids(
      std::string workspace_id) = 0;
  // The linked notes the note service keeps (live and in sync): possibly
  // fewer than the links.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_shared_workspace_notes(
      std::string workspace_id) = 0;
  // The workspaces that hold the note, in the backend's order; tried again
  // after network failures (1, 2, 4 s).
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces_for_note(
      std::string note_id) = 0;
};

// The service on the manager's client.
class CloudTeamService final : public TeamService {
 public:
  // Both outlive the service; the note service reads a workspace's notes.
  CloudTeamService(SupabaseClientManager& manager, NoteService& notes);

  [[nodiscard]] QCoro::Task<CloudResult<models::Team>> create_team(std::string name,
                                                                   std::optional<std::string> description) override;
  [[nodiscard]] QCoro::Task<CloudResult<models::Team>> fetch_team(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Team>>> fetch_teams() override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_team(std::string id, std::optional<std::string> name,
                                                           std::optional<std::string> description) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_team(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::TeamMember>>> fetch_members(std::string team_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<models::TeamWithMembers>> fetch_team_with_members(std::string team_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_member(std::string team_id, std::string user_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_member_role(std::string team_id, std::string user_id,
                                                                  models::TeamRole role) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> leave_team(std::string team_id) override;

  [[nodiscard]] QCoro::Task<CloudResult<models::TeamInvitation>> invite_member(std::string team_id, std::string email,
                                                                               models::TeamRole role) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> fetch_invitations(
      std::string team_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> fetch_my_invitations() override;
  [[nodiscard]] QCoro::Task<CloudResult<models::InvitationAcceptResult>> accept_invitation(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> decline_invitation(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> cancel_invitation(std::string id) override;

  [[nodiscard]] QCoro::Task<CloudResult<models::SharedWorkspace>> create_shared_workspace(
      std::string team_id, std::string name, std::optional<std::string> description, std::optional<std::string> color,
      std::optional<std::string> icon) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces(
      std::string team_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<models::SharedWorkspace>> fetch_shared_workspace(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_shared_workspace(std::string id, std::optional<std::string> name,
                                                                       std::optional<std::string> description,
                                                                       std::optional<std::string> color,
                                                                       std::optional<std::string> icon) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_shared_workspace(std::string id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> add_note_to_shared_workspace(std::string workspace_id,
                                                                            std::string note_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_note_from_shared_workspace(std::string workspace_id,
                                                                                 std::string note_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<std::string>>> fetch_shared_workspace_note_ids(
      std::string workspace_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_shared_workspace_notes(
      std::string workspace_id) override;
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces_for_note(
      std::string note_id) override;

 private:
  SupabaseClientManager& manager_;
  NoteService& notes_;
};

}  // namespace mw::services
