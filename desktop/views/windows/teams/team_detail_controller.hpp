#pragma once

// One team's page: its members with their roles, the invitations it sent
// that nobody answered yet, its shared workspaces, and what the signed-in
// user's role lets them do there.
//
// A load asks who is signed in, then the members and the workspaces
// together, then, for a manager alone, the team's invitations; only the
// newest load writes, and a load that fails in any step keeps the lists it
// found. The first failure with nothing shown gives the error view, any
// later one the Error alert. A change made elsewhere reads the lists again
// without the loading view (changed_elsewhere). The page never reloads
// after a change of its own: each change is applied to the lists once the
// service accepted it, and a refusal raises the Error alert. Members are named by the first
// eight characters of their user id, since the records carry no name.
//
// The host keeps the providers, the timers and the clock alive as long as
// the page; `on_close` pops the page, on the turn after the team was left
// or deleted.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/invitation_dates.hpp"
#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"
#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"
#include "desktop/views/windows/teams/team_roles.hpp"

namespace mw::views::teams {

struct TeamDetailOptions {
  // After a successful edit, with the team as it now is.
  std::function<void(models::Team)> on_team_updated;
  // After the user left or deleted the team, once.
  std::function<void(std::string team_id)> on_team_removed;
  // Pops the page.
  std::function<void()> on_close;
  // "Created …", "Joined …", "Expires …".
  InvitationDates dates;
};

class TeamDetailController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString teamId READ team_id CONSTANT)
  Q_PROPERTY(QString teamName READ team_name NOTIFY teamChanged)
  Q_PROPERTY(QString teamDescription READ team_description NOTIFY teamChanged)
  Q_PROPERTY(bool hasDescription READ has_description NOTIFY teamChanged)
  Q_PROPERTY(QString createdText READ created_text NOTIFY teamChanged)
  // Canonical; "" when signed out or not known yet.
  Q_PROPERTY(QString currentUserId READ current_user_id NOTIFY currentUserIdChanged)

  Q_PROPERTY(bool isLoading READ is_loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY loadStateChanged)
  Q_PROPERTY(QString error READ error NOTIFY loadStateChanged)
  Q_PROPERTY(bool showErrorView READ show_error_view NOTIFY loadStateChanged)
  Q_PROPERTY(QString errorViewMessage READ error_view_message NOTIFY loadStateChanged)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY loadStateChanged)

  Q_PROPERTY(bool isOwner READ is_owner NOTIFY rolesChanged)
  Q_PROPERTY(bool isManager READ is_manager NOTIFY rolesChanged)
  Q_PROPERTY(bool canEditTeam READ can_edit_team NOTIFY rolesChanged)
  Q_PROPERTY(bool canInvite READ can_invite NOTIFY rolesChanged)
  Q_PROPERTY(bool canLeave READ can_leave NOTIFY rolesChanged)
  Q_PROPERTY(bool canDeleteTeam READ can_delete_team NOTIFY rolesChanged)
  Q_PROPERTY(bool canCreateWorkspace READ can_create_workspace NOTIFY rolesChanged)
  Q_PROPERTY(bool showPendingInvitations READ show_pending_invitations NOTIFY rolesChanged)
  Q_PROPERTY(bool showNoWorkspaces READ show_no_workspaces NOTIFY loadStateChanged)

  // Each {userId, shortId, role, roleName, joinedText, isOwner, canRemove,
  // canChangeRole}.
  Q_PROPERTY(QVariantList members READ member_rows NOTIFY membersChanged)
  Q_PROPERTY(QString membersHeader READ members_header NOTIFY membersChanged)
  // Each {id, email, role, roleName, invitedAsText, expiresText}.
  Q_PROPERTY(QVariantList pendingInvitations READ invitation_rows NOTIFY invitationsChanged)
  // Each {id, name, description, hasDescription, icon, color, hasColor}.
  Q_PROPERTY(QVariantList workspaces READ workspace_rows NOTIFY workspacesChanged)

  Q_PROPERTY(bool showInvite READ show_invite NOTIFY showInviteChanged)
  Q_PROPERTY(QObject* inviteSheet READ invite_sheet CONSTANT)
  Q_PROPERTY(bool showEditTeam READ show_edit_team NOTIFY editTeamChanged)
  Q_PROPERTY(QObject* editSheet READ edit_sheet NOTIFY editTeamChanged)
  Q_PROPERTY(bool showRoleSheet READ show_role_sheet NOTIFY roleSheetChanged)
  Q_PROPERTY(QObject* roleSheet READ role_sheet NOTIFY roleSheetChanged)
  Q_PROPERTY(bool showCreateWorkspace READ show_create_workspace NOTIFY createWorkspaceChanged)
  // The New Workspace sheet's own state while it is open; null otherwise.
  Q_PROPERTY(QObject* createWorkspaceSheet READ create_workspace_sheet NOTIFY createWorkspaceChanged)

  Q_PROPERTY(bool showLeaveAlert READ show_leave_alert NOTIFY leaveAlertChanged)
  Q_PROPERTY(bool showDeleteTeamAlert READ show_delete_team_alert NOTIFY deleteTeamAlertChanged)
  Q_PROPERTY(QString deleteTeamMessage READ delete_team_message NOTIFY deleteTeamAlertChanged)
  Q_PROPERTY(bool showRemoveMemberAlert READ show_remove_member_alert NOTIFY removeMemberAlertChanged)
  Q_PROPERTY(QString removeMemberShortId READ remove_member_short_id NOTIFY removeMemberAlertChanged)
  Q_PROPERTY(QString removeMemberMessage READ remove_member_message CONSTANT)
  Q_PROPERTY(bool showCancelInvitationAlert READ show_cancel_invitation_alert NOTIFY cancelInvitationAlertChanged)
  Q_PROPERTY(QString cancelInvitationMessage READ cancel_invitation_message NOTIFY cancelInvitationAlertChanged)

 public:
  TeamDetailController(state::TeamDataProvider& teams, state::SharedWorkspaceDataProvider& workspaces,
                       kit::ViewTimers& timers, const platform::Clock& clock, models::Team team,
                       TeamDetailOptions options, QObject* parent = nullptr);
  ~TeamDetailController() override;

  [[nodiscard]] const models::Team& team() const noexcept { return team_; }
  [[nodiscard]] const std::vector<models::TeamMember>& members() const noexcept { return members_; }
  [[nodiscard]] const std::vector<models::SharedWorkspace>& workspaces() const noexcept { return workspaces_; }
  [[nodiscard]] const std::vector<models::TeamInvitation>& pending_invitations() const noexcept { return invitations_; }
  [[nodiscard]] const TeamOffer& offer() const noexcept { return offer_; }

  [[nodiscard]] QString team_id() const;
  [[nodiscard]] QString team_name() const;
  [[nodiscard]] QString team_description() const;
  [[nodiscard]] bool has_description() const noexcept { return team_.description.has_value(); }
  [[nodiscard]] QString created_text() const;
  [[nodiscard]] QString current_user_id() const;

  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool show_error_view() const noexcept { return error_.has_value() && members_.empty() && !is_loading_; }
  [[nodiscard]] QString error_view_message() const;
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool shown);
  [[nodiscard]] QString error_alert_message() const;

  [[nodiscard]] bool is_owner() const noexcept { return offer_.is_owner; }
  [[nodiscard]] bool is_manager() const noexcept { return offer_.is_manager; }
  [[nodiscard]] bool can_edit_team() const noexcept { return offer_.can_edit_team; }
  [[nodiscard]] bool can_invite() const noexcept { return offer_.can_invite; }
  [[nodiscard]] bool can_leave() const noexcept { return offer_.can_leave; }
  [[nodiscard]] bool can_delete_team() const noexcept { return offer_.can_delete_team; }
  [[nodiscard]] bool can_create_workspace() const noexcept { return offer_.can_create_workspace; }
  [[nodiscard]] bool show_pending_invitations() const noexcept {
    return offer_.sees_pending_invitations && !invitations_.empty();
  }
  [[nodiscard]] bool show_no_workspaces() const noexcept { return workspaces_.empty() && has_loaded_; }

  [[nodiscard]] QVariantList member_rows() const { return member_rows_; }
  [[nodiscard]] QString members_header() const;
  [[nodiscard]] QVariantList invitation_rows() const { return invitation_rows_; }
  [[nodiscard]] QVariantList workspace_rows() const { return workspace_rows_; }

  [[nodiscard]] bool show_invite() const noexcept { return show_invite_; }
  [[nodiscard]] QObject* invite_sheet() const { return invite_sheet_; }
  [[nodiscard]] InviteMemberSheetController* invite_sheet_controller() const { return invite_sheet_; }
  [[nodiscard]] bool show_edit_team() const noexcept { return edit_sheet_ != nullptr; }
  [[nodiscard]] QObject* edit_sheet() const { return edit_sheet_.data(); }
  [[nodiscard]] TeamEditSheetController* edit_sheet_controller() const { return edit_sheet_.data(); }
  [[nodiscard]] bool show_role_sheet() const noexcept { return role_sheet_ != nullptr; }
  [[nodiscard]] QObject* role_sheet() const { return role_sheet_.data(); }
  [[nodiscard]] MemberRoleSheetController* role_sheet_controller() const { return role_sheet_.data(); }
  [[nodiscard]] bool show_create_workspace() const noexcept { return create_sheet_ != nullptr; }
  [[nodiscard]] QObject* create_workspace_sheet() const { return create_sheet_.data(); }
  [[nodiscard]] CreateSharedWorkspaceSheetController* create_workspace_sheet_controller() const {
    return create_sheet_.data();
  }

  [[nodiscard]] bool show_leave_alert() const noexcept { return show_leave_alert_; }
  [[nodiscard]] bool show_delete_team_alert() const noexcept { return show_delete_team_alert_; }
  [[nodiscard]] QString delete_team_message() const;
  [[nodiscard]] bool show_remove_member_alert() const noexcept { return show_remove_member_alert_; }
  [[nodiscard]] QString remove_member_short_id() const;
  [[nodiscard]] static QString remove_member_message();
  [[nodiscard]] bool show_cancel_invitation_alert() const noexcept { return show_cancel_invitation_alert_; }
  [[nodiscard]] QString cancel_invitation_message() const;

  // Each time the page shows, and its refresh and retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has written what it found (or was
  // overtaken).
  [[nodiscard]] QCoro::Task<void> load_task();
  // A change another device or user made to the team (an invitation
  // accepted, a member gone): the lists read again while the old ones stay
  // in view; a failure leaves them as they were, without an alert.
  void changed_elsewhere();
  [[nodiscard]] QCoro::Task<void> changed_elsewhere_task();
  Q_INVOKABLE void dismissError();

  // The owner's Edit Team.
  Q_INVOKABLE void openEditTeam();
  Q_INVOKABLE void dismissEditTeam();

  // A manager's Invite Member; the sheet's Invite sends what it holds.
  Q_INVOKABLE void openInvite();
  // What the sheet's Invite runs: closes it and sends the typed address.
  [[nodiscard]] QCoro::Task<void> invite_task();

  // A row offering the role control; any other id does nothing.
  Q_INVOKABLE void openRoleSheet(const QString& userId);
  Q_INVOKABLE void dismissRoleSheet();

  Q_INVOKABLE void askRemoveMember(const QString& userId);
  Q_INVOKABLE void cancelRemoveMember();
  Q_INVOKABLE void confirmRemoveMember();
  [[nodiscard]] QCoro::Task<void> confirm_remove_member_task();

  Q_INVOKABLE void askCancelInvitation(const QString& id);
  Q_INVOKABLE void keepInvitation();
  Q_INVOKABLE void confirmCancelInvitation();
  [[nodiscard]] QCoro::Task<void> confirm_cancel_invitation_task();

  Q_INVOKABLE void askLeave();
  Q_INVOKABLE void cancelLeave();
  Q_INVOKABLE void confirmLeave();
  [[nodiscard]] QCoro::Task<void> confirm_leave_task();

  Q_INVOKABLE void askDeleteTeam();
  Q_INVOKABLE void cancelDeleteTeam();
  Q_INVOKABLE void confirmDeleteTeam();
  [[nodiscard]] QCoro::Task<void> confirm_delete_team_task();

  // For a role that may make workspaces.
  Q_INVOKABLE void openCreateWorkspace();
  Q_INVOKABLE void dismissCreateWorkspace();
  // A workspace made for the team, appended to the list.
  void workspace_created(models::SharedWorkspace workspace);
  // The page of a listed workspace, held by `owner` (this page when null);
  // null for any other id.
  Q_INVOKABLE QObject* newWorkspaceDetail(const QString& id, QObject* owner);

  Q_INVOKABLE bool isValidEmail(const QString& text) const { return is_valid_email(text); }

 signals:
  void teamChanged();
  void currentUserIdChanged();
  void loadStateChanged();
  void showErrorAlertChanged();
  void rolesChanged();
  void membersChanged();
  void invitationsChanged();
  void workspacesChanged();
  void showInviteChanged();
  void editTeamChanged();
  void roleSheetChanged();
  void createWorkspaceChanged();
  void leaveAlertChanged();
  void deleteTeamAlertChanged();
  void removeMemberAlertChanged();
  void cancelInvitationAlertChanged();
  // The page pops itself.
  void closeRequested();

 private:
  struct Providers {
    state::TeamDataProvider* teams;
    state::SharedWorkspaceDataProvider* workspaces;
  };

  static QCoro::Task<void> load_run(QPointer<TeamDetailController> self, Providers providers, std::string team_id,
                                    int generation, bool quiet);
  static QCoro::Task<void> invite_run(QPointer<TeamDetailController> self, state::TeamDataProvider* provider,
                                      std::string team_id, QString email);
  static QCoro::Task<state::ProviderResult<void>> update_run(QPointer<TeamDetailController> self,
                                                             state::TeamDataProvider* provider, std::string team_id,
                                                             std::string name, std::optional<std::string> description);
  static QCoro::Task<state::ProviderResult<void>> change_role_run(QPointer<TeamDetailController> self,
                                                                  state::TeamDataProvider* provider,
                                                                  std::string team_id, std::string user_id,
                                                                  models::TeamRole role);
  static QCoro::Task<void> remove_run(QPointer<TeamDetailController> self, state::TeamDataProvider* provider,
                                      std::string team_id, std::string user_id);
  static QCoro::Task<void> cancel_invitation_run(QPointer<TeamDetailController> self, state::TeamDataProvider* provider,
                                                 std::string id);
  static QCoro::Task<void> removal_run(QPointer<TeamDetailController> self, state::TeamDataProvider* provider,
                                       std::string team_id, bool delete_team);
  static QCoro::Task<void> nothing();

  [[nodiscard]] const models::TeamMember* find_member(const QString& user_id) const;
  void load_failed(const models::MarblewickError& error, bool quiet);
  void set_loading(bool loading);
  void set_user_id(std::optional<std::string> id);
  void set_members(std::vector<models::TeamMember> members);
  void set_invitations(std::vector<models::TeamInvitation> invitations);
  void set_workspaces(std::vector<models::SharedWorkspace> workspaces);
  void update_offer();
  void publish_members();
  void publish_invitations();
  void publish_workspaces();
  void fail(const models::MarblewickError& error);
  void set_error(std::optional<QString> error);
  void set_show_invite(bool shown);
  void set_member_to_remove(std::optional<models::TeamMember> member);
  void set_invitation_to_cancel(std::optional<models::TeamInvitation> invitation);
  void set_flag(bool& flag, bool value, void (TeamDetailController::*changed)());
  void team_removed();

  state::TeamDataProvider& teams_provider_;
  state::SharedWorkspaceDataProvider& workspaces_provider_;
  kit::ViewTimers& timers_;
  const platform::Clock& clock_;
  models::Team team_;
  std::function<void(models::Team)> on_team_updated_;
  std::function<void(std::string)> on_team_removed_;
  std::function<void()> on_close_;
  InvitationDates dates_;

  std::vector<models::TeamMember> members_;
  std::vector<models::SharedWorkspace> workspaces_;
  std::vector<models::TeamInvitation> invitations_;
  std::optional<std::string> user_id_;
  TeamOffer offer_;
  QVariantList member_rows_;
  QVariantList invitation_rows_;
  QVariantList workspace_rows_;

  bool is_loading_ = true;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  std::optional<QString> error_;
  bool show_error_alert_ = false;

  InviteMemberSheetController* invite_sheet_ = nullptr;
  bool show_invite_ = false;
  QPointer<TeamEditSheetController> edit_sheet_;
  int edit_generation_ = 0;
  QPointer<MemberRoleSheetController> role_sheet_;
  int role_generation_ = 0;
  QPointer<CreateSharedWorkspaceSheetController> create_sheet_;
  int create_generation_ = 0;

  bool show_leave_alert_ = false;
  bool show_delete_team_alert_ = false;
  std::optional<models::TeamMember> member_to_remove_;
  bool show_remove_member_alert_ = false;
  std::optional<models::TeamInvitation> invitation_to_cancel_;
  bool show_cancel_invitation_alert_ = false;

  // Left or deleted: told once, however many confirmations ran.
  bool removed_ = false;
  kit::TimerHandle close_timer_;
};

}  // namespace mw::views::teams
