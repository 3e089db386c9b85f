#pragma once

// What the team, member, invitation and shared-workspace views ask of the
// application: handed to the team service as they are. Its checks, errors
// and texts reach the view unchanged; without a team service each call
// says that nobody is signed in.

#include <optional>
#include <string>
#include <vector>

#include "core/ffi/shared_words.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

// Why a sealed note is not shared: a team's members read a shared note's
// text from the cloud, where it is sealed with this account's key. The
// core's words, as the terminal UI says them.
inline constexpr const char* sealed_note_not_shared = ffi::sealed_note_not_shared.data();

class TeamDataProvider {
 public:
  virtual ~TeamDataProvider() = default;

  // None when signed out. The application state's teams part answers it
  // in canonical lower case, the form of the cloud's owner and member ids;
  // compare it with them through canonical_uuid all the same.
  [[nodiscard]] virtual ProviderTask<std::optional<std::string>> current_user_id() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Team>> fetch_teams() = 0;
  [[nodiscard]] virtual ProviderTask<models::TeamWithMembers> fetch_team_with_members(std::string team_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::Team> create_team(std::string name,
                                                               std::optional<std::string> description) = 0;
  [[nodiscard]] virtual ProviderTask<void> update_team(std::string id, std::optional<std::string> name,
                                                       std::optional<std::string> description) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_team(std::string id) = 0;
  // Addressed to the signed-in user.
  [[nodiscard]] virtual ProviderTask<std::vector<models::TeamInvitation>> fetch_pending_invitations() = 0;
  [[nodiscard]] virtual ProviderTask<models::InvitationAcceptResult> accept_invitation(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<void> decline_invitation(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::TeamMember>> fetch_members(std::string team_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::TeamInvitation> invite_member(std::string team_id, std::string email,
                                                                           models::TeamRole role) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::TeamInvitation>> fetch_team_invitations(
      std::string team_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> cancel_invitation(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<void> leave_team(std::string team_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> remove_member(std::string team_id, std::string user_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> update_member_role(std::string team_id, std::string user_id,
                                                              models::TeamRole role) = 0;
};

class SharedWorkspaceDataProvider {
 public:
  virtual ~SharedWorkspaceDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::SharedWorkspace>> fetch_shared_workspaces(
      std::string team_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::SharedWorkspace> create_shared_workspace(
      std::string team_id, std::string name, std::optional<std::string> description, std::optional<std::string> color,
      std::optional<std::string> icon) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_shared_workspace(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Note>> fetch_notes_in_shared_workspace(
      std::string shared_workspace_id) = 0;
  // The shared workspace's id first, then the note's. A sealed note is
  // refused with sealed_note_not_shared (notSupported).
  [[nodiscard]] virtual ProviderTask<void> add_note_to_shared_workspace(std::string shared_workspace_id,
                                                                        std::string note_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> remove_note_from_shared_workspace(std::string shared_workspace_id,
                                                                             std::string note_id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Team>> fetch_teams() = 0;
  // Whether the cloud holds the note sealed (or will once it goes up): the
  // core's one answer, which the share refuses by.
  [[nodiscard]] virtual ProviderTask<bool> is_note_sealed_in_cloud(std::string note_id) = 0;
  // Every note of the notebook, in the core's order, to pick from.
  [[nodiscard]] virtual ProviderTask<std::vector<models::Note>> fetch_all_notes() = 0;
};

}  // namespace mw::state
