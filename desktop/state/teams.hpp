#pragma once

// The team, member, invitation and shared-workspace views' calls, handed to
// the team service as they are: its checks, answers and errors reach the
// view unchanged, and nothing is kept, reloaded or pushed here; a change of
// the user's teams or invitations is told (teamsChanged). A note the cloud
// holds sealed (the core's one answer) is never added to a shared workspace.
// Without a team service every call says that nobody is signed in. The signed-in
// user's id is the core's session's; the notes to share from are the
// notebook's. Owned by AppState.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/state/providers/team_providers.hpp"
#include "desktop/state/sync/sync_status.hpp"

namespace mw::bridge {
class MarblewickCore;
}
namespace mw::services {
class TeamService;
}

namespace mw::state {

class Teams final : public QObject, public TeamDataProvider, public SharedWorkspaceDataProvider {
  Q_OBJECT

 public:
  struct Parts {
    bridge::MarblewickCore& core;
    // Read at each call: the state attaches its team service after it is
    // built. Null without the cloud.
    services::TeamService* const& service;
    // Whether the cloud session is connected; signed out there is no user.
    const SyncStatus& sync_status;
    // Every note of the notebook, in the tree's order.
    std::function<ProviderTask<std::vector<models::Note>>()> all_notes;
  };

  // The parts outlive this one.
  explicit Teams(Parts parts, QObject* parent = nullptr);

  Teams(const Teams&) = delete;
  Teams& operator=(const Teams&) = delete;

  ProviderTask<std::optional<std::string>> current_user_id() override;
  ProviderTask<std::vector<models::Team>> fetch_teams() override;
  ProviderTask<models::TeamWithMembers> fetch_team_with_members(std::string team_id) override;
  ProviderTask<models::Team> create_team(std::string name, std::optional<std::string> description) override;
  ProviderTask<void> update_team(std::string id, std::optional<std::string> name,
                                 std::optional<std::string> description) override;
  ProviderTask<void> delete_team(std::string id) override;
  ProviderTask<std::vector<models::TeamInvitation>> fetch_pending_invitations() override;
  ProviderTask<models::InvitationAcceptResult> accept_invitation(std::string id) override;
  ProviderTask<void> decline_invitation(std::string id) override;
  ProviderTask<std::vector<models::TeamMember>> fetch_members(std::string team_id) override;
  ProviderTask<models::TeamInvitation> invite_member(std::string team_id, std::string email,
                                                     models::TeamRole role) override;
  ProviderTask<std::vector<models::TeamInvitation>> fetch_team_invitations(std::string team_id) override;
  ProviderTask<void> cancel_invitation(std::string id) override;
  ProviderTask<void> leave_team(std::string team_id) override;
  ProviderTask<void> remove_member(std::string team_id, std::string user_id) override;
  ProviderTask<void> update_member_role(std::string team_id, std::string user_id, models::TeamRole role) override;
  ProviderTask<std::vector<models::SharedWorkspace>> fetch_shared_workspaces(std::string team_id) override;
  ProviderTask<models::SharedWorkspace> create_shared_workspace(std::string team_id, std::string name,
                                                                std::optional<std::string> description,
                                                                std::optional<std::string> color,
                                                                std::optional<std::string> icon) override;
  ProviderTask<void> delete_shared_workspace(std::string id) override;
  ProviderTask<std::vector<models::Note>> fetch_notes_in_shared_workspace(std::string shared_workspace_id) override;
  ProviderTask<void> add_note_to_shared_workspace(std::string shared_workspace_id, std::string note_id) override;
  ProviderTask<void> remove_note_from_shared_workspace(std::string shared_workspace_id, std::string note_id) override;
  ProviderTask<std::vector<models::Note>> fetch_all_notes() override;
  ProviderTask<bool> is_note_sealed_in_cloud(std::string note_id) override;

 signals:
  // A call that changes which teams the user is in, or which invitations
  // wait, went through: whatever counts them shows them again.
  void teamsChanged();

 private:
  // The service's answer, told as a change once it went through.
  template <class T>
  ProviderTask<T> changing(ProviderTask<T> asked);

  Parts parts_;
};

}  // namespace mw::state
