#pragma once

// The Teams window: the signed-in user's teams and the invitations waiting
// for them, with creating, editing and deleting a team and answering an
// invitation.
//
// Each load asks for the teams, the invitations and the user together, and
// only the newest load's answers are kept. Teams that changed elsewhere
// reload once the signals stop coming for a moment. Lists handed in show at
// once and stay in the provider's order; what a change does is applied to
// them as it succeeds, and a failure raises the Error alert, except an
// edit's, which its sheet shows.
//
// The host closes the window in `on_dismiss` (Done) and keeps the provider,
// the timers and the clock alive as long as the window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/teams/invitation_dates.hpp"
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"

namespace mw::views::teams {

class TeamDetailController;

struct TeamsOptions {
  std::vector<models::Team> initial_teams;
  std::vector<models::TeamInvitation> initial_invitations;
  // Inside another window rather than a window of its own.
  bool is_embedded = false;
  std::function<void()> on_dismiss;
  // "Expires …", and the dates of a team's page.
  InvitationDates expiry_dates;
  // Reads a team's shared workspaces; without it no team page opens.
  state::SharedWorkspaceDataProvider* shared_workspaces = nullptr;
};

class TeamsController : public QObject {
  Q_OBJECT
  // Each {id, name, description ("" when none), canManage (owned by the
  // signed-in user)}.
  Q_PROPERTY(QVariantList teams READ team_rows NOTIFY teamsChanged)
  // Each {id, role ("owner" | "admin" | "member"), isExpired, expiryText,
  // expiryTone ("expired" | "soon" | "later")}.
  Q_PROPERTY(QVariantList invitations READ invitation_rows NOTIFY invitationsChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(bool isEmpty READ is_empty NOTIFY isEmptyChanged)
  // "" when signed out or not known yet.
  Q_PROPERTY(QString currentUserId READ current_user_id NOTIFY currentUserIdChanged)

  // The last failure, and the alert that shows it.
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY errorChanged)

  // The New Team sheet.
  Q_PROPERTY(bool showCreateTeam READ show_create_team WRITE set_show_create_team NOTIFY showCreateTeamChanged)
  Q_PROPERTY(QString newTeamName READ new_team_name WRITE set_new_team_name NOTIFY newTeamNameChanged)
  Q_PROPERTY(bool canCreateTeam READ can_create_team NOTIFY canCreateTeamChanged)

  // The Edit Team sheet, a TeamEditSheetController; null while none shows.
  Q_PROPERTY(bool showEditTeam READ show_edit_team NOTIFY editTeamChanged)
  Q_PROPERTY(QObject* editSheet READ edit_sheet NOTIFY editTeamChanged)

  // The question before a team is deleted.
  Q_PROPERTY(bool showDeleteConfirmation READ show_delete_confirmation NOTIFY deleteConfirmationChanged)
  Q_PROPERTY(QString deleteMessage READ delete_message NOTIFY deleteConfirmationChanged)

  Q_PROPERTY(bool isEmbedded READ is_embedded CONSTANT)

 public:
  TeamsController(state::TeamDataProvider& teams, kit::ViewTimers& timers, const platform::Clock& clock,
                  TeamsOptions options, QObject* parent = nullptr);
  ~TeamsController() override;

  [[nodiscard]] const std::vector<models::Team>& teams() const noexcept { return teams_; }
  [[nodiscard]] const std::vector<models::TeamInvitation>& invitations() const noexcept { return invitations_; }
  [[nodiscard]] QVariantList team_rows() const { return team_rows_; }
  [[nodiscard]] QVariantList invitation_rows() const { return invitation_rows_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] bool is_empty() const noexcept { return teams_.empty() && invitations_.empty(); }
  [[nodiscard]] QString current_user_id() const;

  [[nodiscard]] QString error() const { return error_; }
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool shown);
  [[nodiscard]] QString error_alert_message() const;

  [[nodiscard]] bool show_create_team() const noexcept { return show_create_team_; }
  void set_show_create_team(bool shown);
  [[nodiscard]] QString new_team_name() const { return new_team_name_; }
  void set_new_team_name(const QString& name);
  [[nodiscard]] bool can_create_team() const;

  [[nodiscard]] bool show_edit_team() const noexcept { return edit_sheet_ != nullptr; }
  [[nodiscard]] QObject* edit_sheet() const { return edit_sheet_.data(); }
  [[nodiscard]] TeamEditSheetController* edit_sheet_controller() const { return edit_sheet_.data(); }

  [[nodiscard]] bool show_delete_confirmation() const noexcept { return to_delete_.has_value(); }
  [[nodiscard]] QString delete_message() const;

  [[nodiscard]] bool is_embedded() const noexcept { return is_embedded_; }

  // When the window shows.
  Q_INVOKABLE void load();
  // The same, ending once this load has set what it found (or was
  // superseded).
  [[nodiscard]] QCoro::Task<void> load_task();

  Q_INVOKABLE void openCreateTeam();
  // The New Team sheet's Create: closes it, and adds the team once made.
  // Nothing while a team is being made.
  Q_INVOKABLE void saveNewTeam();
  [[nodiscard]] QCoro::Task<void> save_new_team_task();
  Q_INVOKABLE void cancelNewTeam();

  // A listed team's Edit; an id not listed does nothing.
  Q_INVOKABLE void editTeam(const QString& id);
  Q_INVOKABLE void dismissEdit();

  // A listed team's Delete asks first; an id not listed does nothing.
  Q_INVOKABLE void askDeleteTeam(const QString& id);
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void confirmDelete();
  [[nodiscard]] QCoro::Task<void> confirm_delete_task();

  Q_INVOKABLE void acceptInvitation(const QString& id);
  [[nodiscard]] QCoro::Task<void> accept_invitation_task(const QString& id);
  Q_INVOKABLE void declineInvitation(const QString& id);
  [[nodiscard]] QCoro::Task<void> decline_invitation_task(const QString& id);

  // A listed team's page, a TeamDetailController owned by `owner` (this
  // window when none); null for a team not listed, or without a provider of
  // shared workspaces. What the page changes is applied to the list; a
  // change made elsewhere reaches the page as it reaches the list.
  Q_INVOKABLE QObject* newTeamDetail(const QString& teamId, QObject* owner);

  // The Error alert's OK.
  Q_INVOKABLE void dismissError();
  // Done.
  Q_INVOKABLE void done();
  // The invitations' expiry against the clock as it reads now.
  Q_INVOKABLE void refreshExpiry();

 public slots:
  // The application's teams changed (a team, an invitation, a member):
  // reloads the list and every team page still open once they settle.
  void teams_changed_elsewhere();

 signals:
  void teamsChanged();
  void invitationsChanged();
  void hasLoadedChanged();
  void isEmptyChanged();
  void currentUserIdChanged();
  void errorChanged();
  void showErrorAlertChanged();
  void showCreateTeamChanged();
  void newTeamNameChanged();
  void canCreateTeamChanged();
  void editTeamChanged();
  void deleteConfirmationChanged();

 private:
  struct PendingDelete {
    std::string id;
    std::string name;
  };

  static QCoro::Task<void> load_run(QPointer<TeamsController> self, state::TeamDataProvider* provider, int generation);
  static QCoro::Task<void> create_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                      std::string name);
  static QCoro::Task<state::ProviderResult<void>> update_run(QPointer<TeamsController> self,
                                                             state::TeamDataProvider* provider, std::string id,
                                                             std::string name, std::optional<std::string> description);
  static QCoro::Task<void> delete_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                      std::string id);
  static QCoro::Task<void> accept_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                      std::string id);
  static QCoro::Task<void> decline_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                       std::string id);
  static QCoro::Task<void> nothing();

  [[nodiscard]] const models::Team* find_team(const std::string& id) const;
  void set_teams(std::vector<models::Team> teams);
  void set_invitations(std::vector<models::TeamInvitation> invitations);
  void set_user_id(std::optional<std::string> id);
  void publish_teams();
  void publish_invitations();
  void remove_invitation(const std::string& id);
  // A team's page edited or removed it.
  void team_updated(models::Team team);
  void team_removed(const std::string& id);
  void fail(const models::MarblewickError& error);
  void set_error(const QString& error);
  void set_has_loaded();
  void set_to_delete(std::optional<PendingDelete> pending);
  // After either list changed.
  void update_is_empty();

  state::TeamDataProvider& provider_;
  kit::ViewTimers& timers_;
  const platform::Clock& clock_;
  bool is_embedded_;
  std::function<void()> on_dismiss_;
  InvitationDates expiry_dates_;
  state::SharedWorkspaceDataProvider* shared_workspaces_;

  std::vector<models::Team> teams_;
  std::vector<models::TeamInvitation> invitations_;
  // The names of the teams the invitations are to, by team id: the invitee
  // may read an inviting team although it is not yet a member.
  std::map<std::string, std::string> invitation_team_names_;
  std::optional<std::string> user_id_;
  QVariantList team_rows_;
  QVariantList invitation_rows_;
  bool shown_empty_ = true;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  kit::TimerHandle reload_timer_;
  // The team pages made here; each goes with its page.
  std::vector<QPointer<TeamDetailController>> details_;

  QString error_;
  bool show_error_alert_ = false;

  bool show_create_team_ = false;
  QString new_team_name_;
  bool creating_ = false;

  QPointer<TeamEditSheetController> edit_sheet_;
  // Tells the sheet shown from one that was replaced.
  int edit_generation_ = 0;
  std::optional<PendingDelete> to_delete_;
};

}  // namespace mw::views::teams
