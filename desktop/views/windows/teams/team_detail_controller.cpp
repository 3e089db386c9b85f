/*
 * Keeps one team's page: its members, invitations and shared workspaces, with the sheets and
 * alerts that change them. A load reads the signed-in user, then the lists, and hands them to
 * setters that rebuild the rows and signal the change. What the user may do is worked out in
 * `update_offer`, which has to run after the user id or the members change. Requests run as static
 * coroutines holding the page by QPointer, since it can close before an answer comes. Alerts go
 * from ask to confirm or cancel, and leaving or deleting the team ends in `team_removed`, which
 * closes the page.
 */
#include "desktop/views/windows/teams/team_detail_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <expected>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "desktop/views/windows/teams/workspace_rows.hpp"

namespace mw::views::teams {

using state::bound;

namespace team_detail {

using kit::qt_text;

// "admin" reads "Admin": each word's first letter up, the rest down.
QString capitalised(const QString& code) {
  // Only white space starts a new word: "TEAM admin" gives "Team Admin", while "read_only" gives
  // "Read_only".
  QString text = code.toLower();
  bool word_start = true;
  for (QChar& c : text) {
    if (c.isSpace()) {
      word_start = true;
    } else if (word_start) {
      c = c.toUpper();
      word_start = false;
    }
  }
  return text;
}

// The rows carry both forms: this code for the page to compare, and `role_name` for it to show.
QString role_code(models::TeamRole role) { return qt_text(mw::to_text(role)); }
QString role_name(models::TeamRole role) { return capitalised(role_code(role)); }

// The records carry no name: the start of the id tells members apart.
QString short_id(const std::string& user_id) { return qt_text(user_id).left(8); }

// `offer` must be the entry worked out for this same member; the row copies its permissions
// without checking whom they belong to. The joined date is formatted here, so it stays as written
// until the rows are published again.
QVariantMap member_row(const models::TeamMember& member, const MemberOffer& offer, const InvitationDates& dates) {
  return {
      {QStringLiteral("userId"), qt_text(member.user_id)},
      {QStringLiteral("shortId"), short_id(member.user_id)},
      {QStringLiteral("role"), role_code(member.role)},
      {QStringLiteral("roleName"), role_name(member.role)},
      {QStringLiteral("joinedText"), QStringLiteral("Joined ") + qt_text(dates.format(member.joined_at))},
      {QStringLiteral("isOwner"), offer.is_team_owner},
      {QStringLiteral("canRemove"), offer.can_remove},
      {QStringLiteral("canChangeRole"), offer.can_change_role},
  };
}

QVariantMap invitation_row(const models::TeamInvitation& invitation, const InvitationDates& dates) {
  const QString name = role_name(invitation.role);
  return {
      {QStringLiteral("id"), qt_text(invitation.id)},
      {QStringLiteral("email"), qt_text(invitation.email)},
      {QStringLiteral("role"), role_code(invitation.role)},
      {QStringLiteral("roleName"), name},
      {QStringLiteral("invitedAsText"), QStringLiteral("Invited as ") + name},
      // Pending until answered, whatever the date says.
      {QStringLiteral("expiresText"), QStringLiteral("Expires ") + qt_text(dates.format(invitation.expires_at))},
  };
}

// The page-wide part of an offer, the member rows aside.
bool same_roles(const TeamOffer& a, const TeamOffer& b) {
  // `update_offer` sends `rolesChanged` only when this is false. A page-wide field added to the
  // offer has to be compared here too, or a change in that field alone would go unannounced.
  return a.current_role == b.current_role && a.is_owner == b.is_owner && a.is_manager == b.is_manager &&
         a.can_edit_team == b.can_edit_team && a.can_delete_team == b.can_delete_team && a.can_invite == b.can_invite &&
         a.can_create_workspace == b.can_create_workspace && a.can_leave == b.can_leave &&
         a.sees_pending_invitations == b.sees_pending_invitations;
}

}  // namespace team_detail

using team_detail::qt_text;

TeamDetailController::TeamDetailController(state::TeamDataProvider& teams,
                                           state::SharedWorkspaceDataProvider& workspaces, kit::ViewTimers& timers,
                                           const platform::Clock& clock, models::Team team, TeamDetailOptions options,
                                           QObject* parent)
    : QObject(parent),
      teams_provider_(teams),
      workspaces_provider_(workspaces),
      timers_(timers),
      clock_(clock),
      team_(std::move(team)),
      on_team_updated_(std::move(options.on_team_updated)),
      on_team_removed_(std::move(options.on_team_removed)),
      on_close_(std::move(options.on_close)),
      dates_(std::move(options.dates)) {
  // The invite sheet is made once and lives as long as the page, unlike the edit, role and
  // workspace sheets, which are made anew at each opening. That is why an address left in it is
  // still there the next time. Its callbacks hold a QPointer rather than `this`, so a late call
  // finds null instead of a dead page.
  const QPointer<TeamDetailController> self(this);
  invite_sheet_ = new InviteMemberSheetController(
      [self] {
        if (self) (void)self->invite_task();
      },
      [self] {
        if (!self) return;
        self->invite_sheet_->set_email({});
        self->set_show_invite(false);
      },
      this);
  // Gives `offer_` a value for no user and no members, so the page has permissions to read before
  // the first load.
  update_offer();
}

// A close may still be waiting for its turn when the page is destroyed by other means.
TeamDetailController::~TeamDetailController() { timers_.cancel(close_timer_); }

// A task that is already finished, for methods that return a task but find nothing to send. Their
// callers can await the result either way.
QCoro::Task<void> TeamDetailController::nothing() { co_return; }

QString TeamDetailController::team_id() const { return qt_text(team_.id); }
QString TeamDetailController::team_name() const { return qt_text(team_.name); }
// A missing description and an empty one read the same here.
QString TeamDetailController::team_description() const { return qt_text(team_.description.value_or(std::string())); }
QString TeamDetailController::created_text() const { return qt_text(dates_.format(team_.created_at)); }
QString TeamDetailController::current_user_id() const { return user_id_ ? qt_text(*user_id_) : QString(); }

QString TeamDetailController::error_view_message() const {
  return error_.value_or(QStringLiteral("Failed to load team details"));
}

QString TeamDetailController::error_alert_message() const {
  return error_.value_or(QStringLiteral("An unknown error occurred."));
}

QString TeamDetailController::members_header() const {
  return QStringLiteral("Members (%1)").arg(static_cast<qsizetype>(members_.size()));
}

QString TeamDetailController::delete_team_message() const {
  return QStringLiteral("This will permanently delete \"") + qt_text(team_.name) +
         QStringLiteral("\" and all shared workspaces. This action cannot be undone.");
}

QString TeamDetailController::remove_member_short_id() const {
  return member_to_remove_ ? team_detail::short_id(member_to_remove_->user_id) : QString();
}

QString TeamDetailController::remove_member_message() {
  return QStringLiteral("This member will lose access to all shared content in this team.");
}

QString TeamDetailController::cancel_invitation_message() const {
  if (!invitation_to_cancel_) return {};
  return QStringLiteral("Cancel the pending invitation to ") + qt_text(invitation_to_cancel_->email) +
         QStringLiteral("?");
}

const models::TeamMember* TeamDetailController::find_member(const QString& user_id) const {
  const std::string id = user_id.toStdString();
  // The pointer leads into `members_` and is good only until that vector is replaced or erased
  // from, so callers copy what they need before anything is awaited. Ids are matched with
  // `same_team_id` rather than by plain string equality, as in the other lookups here.
  const auto found = std::ranges::find_if(
      members_, [&](const models::TeamMember& member) { return same_team_id(member.user_id, id); });
  return found == members_.end() ? nullptr : &*found;
}

void TeamDetailController::set_flag(bool& flag, bool value, void (TeamDetailController::*changed)()) {
  // The value is written before the signal goes out, so a handler that reads the property back
  // sees the new one. Setting the same value again sends nothing, which lets callers set flags
  // without looking first.
  if (flag == value) return;
  flag = value;
  emit(this->*changed)();
}

// ---- Load ------------------------------------------------------------------

void TeamDetailController::load() { (void)load_task(); }

QCoro::Task<void> TeamDetailController::load_task() {
  // These two run before the coroutine starts, so the page shows loading, with the old error gone,
  // as soon as the call is made. Dropping the returned task, as `load` does, does not stop the
  // work: a QCoro task starts at once and runs on without its handle.
  set_loading(true);
  set_error(std::nullopt);
  return load_run(QPointer<TeamDetailController>(this), Providers{&teams_provider_, &workspaces_provider_}, team_.id,
                  ++load_generation_, false);
}

void TeamDetailController::changed_elsewhere() { (void)changed_elsewhere_task(); }

QCoro::Task<void> TeamDetailController::changed_elsewhere_task() {
  // The lists stay in view while the new ones are read.
  return load_run(QPointer<TeamDetailController>(this), Providers{&teams_provider_, &workspaces_provider_}, team_.id,
                  ++load_generation_, true);
}

QCoro::Task<void> TeamDetailController::load_run(QPointer<TeamDetailController> self, Providers providers,
                                                 std::string team_id, int generation, bool quiet) {
  // The run owns copies of all it needs and looks at the page only after testing `self` and the
  // generation following a wait. If load 1 is still waiting when load 2 starts, load 1 resumes,
  // compares 1 with 2 and leaves without writing. It does not clear the loading flag either; that
  // falls to load 2.
  auto user = co_await providers.teams->current_user_id();
  if (!self || generation != self->load_generation_) co_return;
  // Telling who is signed in does not fail; if it did, nobody is.
  std::optional<std::string> user_id = user ? std::move(*user) : std::nullopt;
  // The permissions are worked out again here against the members shown so far, and once more when
  // the new members are set.
  self->set_user_id(user_id);

  // Both asked before either is awaited.
  auto members_asked = providers.teams->fetch_members(team_id);
  auto workspaces_asked = providers.workspaces->fetch_shared_workspaces(team_id);
  auto members = co_await std::move(members_asked);
  auto workspaces = co_await std::move(workspaces_asked);
  // One test is enough after two waits, because nothing between them touches the page.
  if (!self || generation != self->load_generation_) co_return;

  // When both requests fail, only the members' error is reported.
  if (!members) co_return self->load_failed(members.error(), quiet);
  if (!workspaces) co_return self->load_failed(workspaces.error(), quiet);

  // Stays empty for a user who may not see invitations, so someone who has lost that right since
  // the last load also loses the rows.
  std::vector<models::TeamInvitation> invitations;
  // Against the members just fetched, not those shown.
  if (team_offer(user_id, self->team_.owner_id, *members).sees_pending_invitations) {
    auto fetched = co_await providers.teams->fetch_team_invitations(team_id);
    if (!self || generation != self->load_generation_) co_return;
    // A load is all or nothing: if this third request fails, the members and workspaces already
    // read are dropped and the page keeps its old lists.
    if (!fetched) co_return self->load_failed(fetched.error(), quiet);
    invitations = std::move(*fetched);
  }

  // Nothing is awaited from here on, so no other load can slip in between the lists. The loading
  // flag falls after they are filled, and `has_loaded_` is set last, so a first load does not
  // count as done while a list is still to come.
  self->set_members(std::move(*members));
  self->set_workspaces(std::move(*workspaces));
  self->set_invitations(std::move(invitations));
  self->set_loading(false);
  self->set_flag(self->has_loaded_, true, &TeamDetailController::loadStateChanged);
}

// A quiet load clears the loading flag too, because it may have overtaken a visible load, which
// then left without doing so.
void TeamDetailController::load_failed(const models::MarblewickError& error, bool quiet) {
  // A quiet load that fails leaves the page as it was: nothing the user
  // asked for went wrong.
  if (quiet) return set_loading(false);
  // What was shown stays; the alert only over something shown.
  const bool over_lists = has_loaded_ || !members_.empty();
  // The text goes in before the alert is raised, so the alert does not open on an older message.
  set_error(qt_text(error.description()));
  set_show_error_alert(over_lists);
  set_loading(false);
  // Has to come after `over_lists` is read. On a first failure `over_lists` is false and no alert
  // is raised; on a second one `has_loaded_` is already true and the alert shows. Set any earlier,
  // this would raise the alert on the first failure as well.
  set_flag(has_loaded_, true, &TeamDetailController::loadStateChanged);
}

void TeamDetailController::set_loading(bool loading) {
  set_flag(is_loading_, loading, &TeamDetailController::loadStateChanged);
}

// ---- Errors ----------------------------------------------------------------

void TeamDetailController::fail(const models::MarblewickError& error) {
  // The way out for a failed action, as against a failed load: the alert is raised whatever the
  // page shows. Both share `error_`, so the newest failure replaces the text of the one before.
  set_error(qt_text(error.description()));
  set_show_error_alert(true);
}

void TeamDetailController::set_error(std::optional<QString> error) {
  // The same text twice sends no signal. The alert has a flag of its own, so a repeated failure
  // can still raise it again after it was dismissed.
  if (error == error_) return;
  error_ = std::move(error);
  emit loadStateChanged();
}

void TeamDetailController::set_show_error_alert(bool shown) {
  set_flag(show_error_alert_, shown, &TeamDetailController::showErrorAlertChanged);
}

// Hides the alert only. The text stays in `error_` until a visible load clears it or another
// failure replaces it.
void TeamDetailController::dismissError() { set_show_error_alert(false); }

// ---- Edit ------------------------------------------------------------------

void TeamDetailController::openEditTeam() {
  // Tested here and not left to the page, since the role may have changed after the button was
  // drawn.
  if (!offer_.can_edit_team) return;
  if (edit_sheet_) edit_sheet_->deleteLater();
  // Ties the close callback to this one sheet. If sheet 1 is replaced by sheet 2 and then reports
  // its close late, 1 no longer matches 2 and the new sheet stays open.
  const int generation = ++edit_generation_;
  const QPointer<TeamDetailController> self(this);
  // The save callback carries the provider and the team id by value, so a save can still be sent,
  // and its result returned to the sheet, when the page has gone.
  edit_sheet_ = new TeamEditSheetController(
      team_,
      [self, provider = &teams_provider_, team_id = team_.id](std::string name,
                                                              std::optional<std::string> description) {
        return update_run(self, provider, team_id, std::move(name), std::move(description));
      },
      [self, generation] {
        if (self && self->edit_generation_ == generation) self->dismissEditTeam();
      },
      this);
  emit editTeamChanged();
}

void TeamDetailController::dismissEditTeam() {
  if (!edit_sheet_) return;
  // The sheet may be inside its own save or cancel: it goes once that ends.
  TeamEditSheetController* sheet = std::exchange(edit_sheet_, nullptr);
  // Disarms the dismissed sheet's close callback. The signal follows with `edit_sheet_` already
  // null, so the page lets go of the sheet before it is deleted.
  ++edit_generation_;
  emit editTeamChanged();
  sheet->deleteLater();
}

QCoro::Task<state::ProviderResult<void>> TeamDetailController::update_run(QPointer<TeamDetailController> self,
                                                                          state::TeamDataProvider* provider,
                                                                          std::string team_id, std::string name,
                                                                          std::optional<std::string> description) {
  // Awaited without `bound`, because the sheet is waiting for the result and must get it even when
  // the page has closed. Name and description are moved into the team only after this call has
  // succeeded, so a refused update leaves the page's team untouched.
  auto updated = co_await provider->update_team(team_id, name, description);
  if (!self || !updated) co_return updated;
  models::Team& team = self->team_;
  team.name = std::move(name);
  team.description = std::move(description);
  // The answer carries no team, so the time of the change is taken from the local clock, with
  // anything finer than a microsecond cut off: 12.3456789 s becomes 12.345678 s.
  team.updated_at = std::chrono::floor<std::chrono::microseconds>(self->clock_.wall_now());
  emit self->teamChanged();
  // The delete confirmation quotes the team's name and has to be read again after a rename.
  emit self->deleteTeamAlertChanged();
  if (self->on_team_updated_) {
    // The call runs on a copy, since the callback may destroy the page and the stored function
    // with it. Only the local result is used afterwards.
    const auto on_team_updated = self->on_team_updated_;
    on_team_updated(team);
  }
  co_return updated;
}

// ---- Invite ----------------------------------------------------------------

void TeamDetailController::openInvite() { set_show_invite(true); }

void TeamDetailController::set_show_invite(bool shown) {
  set_flag(show_invite_, shown, &TeamDetailController::showInviteChanged);
}

QCoro::Task<void> TeamDetailController::invite_task() {
  // The sheet closes before the checks and before any answer; a failure shows as an alert over the
  // page instead.
  set_show_invite(false);
  // The user may have stopped being a manager while the sheet was open. The typed address is left
  // as it is.
  if (!offer_.is_manager) return nothing();
  const QString email = invite_sheet_->email().trimmed();
  if (email.isEmpty()) {
    // Clears an entry of nothing but blanks, which would otherwise still be there at the next
    // opening.
    invite_sheet_->set_email({});
    return nothing();
  }
  return invite_run(QPointer<TeamDetailController>(this), &teams_provider_, team_.id, email);
}

QCoro::Task<void> TeamDetailController::invite_run(QPointer<TeamDetailController> self,
                                                   state::TeamDataProvider* provider, std::string team_id,
                                                   QString email) {
  // Nothing after this tests `self`: the run relies on `bound` to come back only while the page is
  // alive. The other runs that use `bound` lean on it in the same way. The invitation is for the
  // plain member role; another role is given later through the role sheet.
  auto invited = co_await bound(self, provider->invite_member(team_id, email.toStdString(), models::TeamRole::member));
  // A refused address stays typed, to be mended rather than typed again.
  if (!invited) co_return self->fail(invited.error());
  // Cleared only if the field still holds the address that was sent, since another one may have
  // been typed during the wait.
  if (self->invite_sheet_->email().trimmed() == email) self->invite_sheet_->set_email({});
  auto fetched = co_await bound(self, provider->fetch_team_invitations(team_id));
  // By now the invitation has gone out and only reading the list again has failed, so the alert
  // appears with the old rows still in place.
  if (!fetched) co_return self->fail(fetched.error());
  self->set_invitations(std::move(*fetched));
}

// ---- Roles -----------------------------------------------------------------

void TeamDetailController::openRoleSheet(const QString& userId) {
  const models::TeamMember* member = find_member(userId);
  if (member == nullptr) return;
  if (role_sheet_) role_sheet_->deleteLater();
  // Works as in `openEditTeam`: a replaced sheet's late close finds another number and does
  // nothing.
  const int generation = ++role_generation_;
  const QPointer<TeamDetailController> self(this);
  // The sheet is built from the member and the callback copies the user id, so neither needs the
  // pointer into `members_` after this.
  role_sheet_ = new MemberRoleSheetController(
      *member,
      [self, provider = &teams_provider_, team_id = team_.id, user_id = member->user_id](models::TeamRole role) {
        return change_role_run(self, provider, team_id, user_id, role);
      },
      [self, generation] {
        if (self && self->role_generation_ == generation) self->dismissRoleSheet();
      },
      this);
  emit roleSheetChanged();
}

void TeamDetailController::dismissRoleSheet() {
  if (!role_sheet_) return;
  // The sheet may be inside its own save or cancel: it goes once that ends.
  MemberRoleSheetController* sheet = std::exchange(role_sheet_, nullptr);
  ++role_generation_;
  emit roleSheetChanged();
  sheet->deleteLater();
}

QCoro::Task<state::ProviderResult<void>> TeamDetailController::change_role_run(QPointer<TeamDetailController> self,
                                                                               state::TeamDataProvider* provider,
                                                                               std::string team_id, std::string user_id,
                                                                               models::TeamRole role) {
  // With the page already closed nothing is sent, and the sheet gets an `invalidState` error as
  // its answer.
  if (!self) co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::invalidState, "closed"});
  auto changed = co_await provider->update_member_role(team_id, user_id, role);
  if (!self || !changed) co_return changed;
  auto& members = self->members_;
  // Looked up after the wait, because a load may have replaced the list meanwhile. If the member
  // is no longer in it there is nothing to write, and the change still counts as a success.
  const auto found = std::ranges::find_if(
      members, [&](const models::TeamMember& member) { return same_team_id(member.user_id, user_id); });
  if (found != members.end()) {
    found->role = role;
    // Needed even for a single row: the changed role may be the user's own, and then what the
    // whole page allows changes too.
    self->update_offer();
  }
  co_return changed;
}

// ---- Remove a member -------------------------------------------------------

void TeamDetailController::set_member_to_remove(std::optional<models::TeamMember> member) {
  // Going from nothing to nothing is silent. Two members are not compared, so setting the same one
  // again does send the signal.
  if (!member && !member_to_remove_) return;
  member_to_remove_ = std::move(member);
  emit removeMemberAlertChanged();
}

void TeamDetailController::askRemoveMember(const QString& userId) {
  const models::TeamMember* member = find_member(userId);
  if (member == nullptr) return;
  // The member is set before the alert is shown, so the alert has its id to name from the start.
  // Cancelling goes the other way round, hiding the alert before the member is cleared.
  set_member_to_remove(*member);
  set_flag(show_remove_member_alert_, true, &TeamDetailController::removeMemberAlertChanged);
}

void TeamDetailController::cancelRemoveMember() {
  set_flag(show_remove_member_alert_, false, &TeamDetailController::removeMemberAlertChanged);
  set_member_to_remove(std::nullopt);
}

void TeamDetailController::confirmRemoveMember() { (void)confirm_remove_member_task(); }

QCoro::Task<void> TeamDetailController::confirm_remove_member_task() {
  set_flag(show_remove_member_alert_, false, &TeamDetailController::removeMemberAlertChanged);
  // Taking the member out makes the confirmation good for one use: a second confirm finds nothing
  // and sends nothing. The signal is sent by hand because the setter would not hand back the old
  // value.
  std::optional<models::TeamMember> member = std::exchange(member_to_remove_, std::nullopt);
  if (!member) return nothing();
  emit removeMemberAlertChanged();
  // The owner cannot be removed; it is not even asked.
  if (same_team_id(member->user_id, team_.owner_id)) return nothing();
  return remove_run(QPointer<TeamDetailController>(this), &teams_provider_, team_.id, std::move(member->user_id));
}

QCoro::Task<void> TeamDetailController::remove_run(QPointer<TeamDetailController> self,
                                                   state::TeamDataProvider* provider, std::string team_id,
                                                   std::string user_id) {
  auto removed = co_await bound(self, provider->remove_member(team_id, user_id));
  if (!removed) co_return self->fail(removed.error());
  // The row goes only after the provider has agreed. A load may have dropped the member already;
  // then nothing is erased and no rows are rebuilt.
  if (std::erase_if(self->members_,
                    [&](const models::TeamMember& member) { return same_team_id(member.user_id, user_id); }) > 0) {
    // `offer_.members` runs parallel to `members_` by position, so after an erase it must be
    // worked out again before the rows are used.
    self->update_offer();
  }
}

// ---- Cancel an invitation --------------------------------------------------

void TeamDetailController::set_invitation_to_cancel(std::optional<models::TeamInvitation> invitation) {
  if (!invitation && !invitation_to_cancel_) return;
  invitation_to_cancel_ = std::move(invitation);
  emit cancelInvitationAlertChanged();
}

void TeamDetailController::askCancelInvitation(const QString& id) {
  const std::string wanted = id.toStdString();
  // An id not in the list raises no alert. The invitation is copied into the question, so a load
  // that replaces the list does not pull it away.
  const auto found = std::ranges::find_if(
      invitations_, [&](const models::TeamInvitation& invitation) { return same_team_id(invitation.id, wanted); });
  if (found == invitations_.end()) return;
  set_invitation_to_cancel(*found);
  set_flag(show_cancel_invitation_alert_, true, &TeamDetailController::cancelInvitationAlertChanged);
}

void TeamDetailController::keepInvitation() {
  set_flag(show_cancel_invitation_alert_, false, &TeamDetailController::cancelInvitationAlertChanged);
  set_invitation_to_cancel(std::nullopt);
}

void TeamDetailController::confirmCancelInvitation() { (void)confirm_cancel_invitation_task(); }

QCoro::Task<void> TeamDetailController::confirm_cancel_invitation_task() {
  set_flag(show_cancel_invitation_alert_, false, &TeamDetailController::cancelInvitationAlertChanged);
  // As with removing a member, taking the invitation out lets one confirmation send one request.
  std::optional<models::TeamInvitation> invitation = std::exchange(invitation_to_cancel_, std::nullopt);
  if (!invitation) return nothing();
  emit cancelInvitationAlertChanged();
  return cancel_invitation_run(QPointer<TeamDetailController>(this), &teams_provider_, std::move(invitation->id));
}

QCoro::Task<void> TeamDetailController::cancel_invitation_run(QPointer<TeamDetailController> self,
                                                              state::TeamDataProvider* provider, std::string id) {
  auto cancelled = co_await bound(self, provider->cancel_invitation(id));
  if (!cancelled) co_return self->fail(cancelled.error());
  // Works on a copy so that the change goes through `set_invitations`, which rebuilds the rows and
  // sends the signals. When a load has removed the invitation already, the copy is dropped and
  // nothing is signalled.
  auto invitations = self->invitations_;
  if (std::erase_if(invitations,
                    [&](const models::TeamInvitation& invitation) { return same_team_id(invitation.id, id); }) > 0) {
    self->set_invitations(std::move(invitations));
  }
}

// ---- Leave and delete ------------------------------------------------------

void TeamDetailController::askLeave() { set_flag(show_leave_alert_, true, &TeamDetailController::leaveAlertChanged); }

void TeamDetailController::cancelLeave() {
  set_flag(show_leave_alert_, false, &TeamDetailController::leaveAlertChanged);
}

void TeamDetailController::confirmLeave() { (void)confirm_leave_task(); }

QCoro::Task<void> TeamDetailController::confirm_leave_task() {
  set_flag(show_leave_alert_, false, &TeamDetailController::leaveAlertChanged);
  // The last argument chooses the request: false leaves the team, true deletes it.
  return removal_run(QPointer<TeamDetailController>(this), &teams_provider_, team_.id, false);
}

void TeamDetailController::askDeleteTeam() {
  set_flag(show_delete_team_alert_, true, &TeamDetailController::deleteTeamAlertChanged);
}

void TeamDetailController::cancelDeleteTeam() {
  set_flag(show_delete_team_alert_, false, &TeamDetailController::deleteTeamAlertChanged);
}

void TeamDetailController::confirmDeleteTeam() { (void)confirm_delete_team_task(); }

QCoro::Task<void> TeamDetailController::confirm_delete_team_task() {
  set_flag(show_delete_team_alert_, false, &TeamDetailController::deleteTeamAlertChanged);
  return removal_run(QPointer<TeamDetailController>(this), &teams_provider_, team_.id, true);
}

QCoro::Task<void> TeamDetailController::removal_run(QPointer<TeamDetailController> self,
                                                    state::TeamDataProvider* provider, std::string team_id,
                                                    bool delete_team) {
  // Leaving and deleting differ only in the request sent. A failure keeps the page open with an
  // alert, and a success of either kind takes the same way out.
  state::ProviderResult<void> done;
  if (delete_team) {
    done = co_await bound(self, provider->delete_team(team_id));
  } else {
    done = co_await bound(self, provider->leave_team(team_id));
  }
  if (!done) co_return self->fail(done.error());
  self->team_removed();
}

void TeamDetailController::team_removed() {
  // Lets the removal be reported once, even if a leave and a delete were both sent and both
  // succeed.
  if (removed_) return;
  removed_ = true;
  const QPointer<TeamDetailController> self(this);
  if (on_team_removed_) {
    // Copied for the same reason as in `update_run`. The callback may destroy the page, so `self`
    // is tested before another member is touched.
    const auto on_team_removed = on_team_removed_;
    on_team_removed(team_.id);
    if (!self) return;
  }
  // Popped on the next turn, once whatever answered here has unwound: the
  // page takes this controller with it.
  close_timer_ = timers_.start_once(std::chrono::milliseconds(0), [self] {
    if (!self) return;
    // The timer has fired, so its handle is dropped and the destructor does not try to cancel a
    // spent one.
    self->close_timer_ = {};
    emit self->closeRequested();
    // A handler of `closeRequested` may already have deleted the page; `on_close_` is then not
    // called.
    if (!self) return;
    if (self->on_close_) {
      const auto on_close = self->on_close_;
      on_close();
    }
  });
}

// ---- Shared workspaces -----------------------------------------------------

void TeamDetailController::openCreateWorkspace() {
  if (!offer_.can_create_workspace) return;
  if (create_sheet_) create_sheet_->deleteLater();
  // Guards the close callback only. The created callback carries no number, so a workspace made by
  // a sheet that has since been dismissed or replaced is still added to the list.
  const int generation = ++create_generation_;
  const QPointer<TeamDetailController> self(this);
  create_sheet_ = new CreateSharedWorkspaceSheetController(
      workspaces_provider_, team_.id,
      [self](models::SharedWorkspace workspace) {
        if (self) self->workspace_created(std::move(workspace));
      },
      [self, generation] {
        if (self && self->create_generation_ == generation) self->dismissCreateWorkspace();
      },
      this);
  emit createWorkspaceChanged();
}

void TeamDetailController::dismissCreateWorkspace() {
  if (!create_sheet_) return;
  // The sheet may be inside its own create or cancel: it goes once that ends.
  CreateSharedWorkspaceSheetController* sheet = std::exchange(create_sheet_, nullptr);
  ++create_generation_;
  emit createWorkspaceChanged();
  sheet->deleteLater();
}

void TeamDetailController::workspace_created(models::SharedWorkspace workspace) {
  // The new workspace goes to the end of a copy, and the whole list is set again so that rows and
  // signals follow. It keeps that place until a load brings the provider's own order.
  auto workspaces = workspaces_;
  workspaces.push_back(std::move(workspace));
  set_workspaces(std::move(workspaces));
}

QObject* TeamDetailController::newWorkspaceDetail(const QString& id, QObject* owner) {
  return SharedWorkspaceDetailController::for_listed(workspaces_provider_, workspaces_, id, owner, this);
}

// ---- State -----------------------------------------------------------------

void TeamDetailController::set_user_id(std::optional<std::string> id) {
  // Brought to one form first, so another spelling of the same id is not taken for a change of
  // user. An id with no canonical form is kept as it came.
  if (id) id = state::canonical_uuid(*id).value_or(*id);
  if (id == user_id_) return;
  user_id_ = std::move(id);
  emit currentUserIdChanged();
  // Who is signed in decides what the page offers, so the member rows and permissions are worked
  // out again.
  update_offer();
}

void TeamDetailController::set_members(std::vector<models::TeamMember> members) {
  members_ = std::move(members);
  update_offer();
  // The error view hangs on there being members.
  emit loadStateChanged();
}

void TeamDetailController::set_invitations(std::vector<models::TeamInvitation> invitations) {
  invitations_ = std::move(invitations);
  publish_invitations();
  // Sent although no role has moved, so that whatever listens to it is read again with the new
  // list.
  emit rolesChanged();
}

void TeamDetailController::set_workspaces(std::vector<models::SharedWorkspace> workspaces) {
  workspaces_ = std::move(workspaces);
  publish_workspaces();
  emit loadStateChanged();
}

void TeamDetailController::update_offer() {
  // Works everything out afresh from the user, the owner and the members, with no memory of the
  // last result, so the order in which they changed does not matter.
  TeamOffer offer = team_offer(user_id_, team_.owner_id, members_);
  // Has to be compared before the next line overwrites the old offer. The member rows are
  // published in any case, as they can differ while the page-wide part stays the same.
  const bool roles_changed = !team_detail::same_roles(offer, offer_);
  offer_ = std::move(offer);
  publish_members();
  if (roles_changed) emit rolesChanged();
}

void TeamDetailController::publish_members() {
  member_rows_.clear();
  member_rows_.reserve(static_cast<qsizetype>(members_.size()));
  for (std::size_t i = 0; i < members_.size(); ++i) {
    // Takes the member and its permissions by the same index, so `offer_` must have been worked
    // out from the present `members_`. That is why `update_offer` stores the offer before it
    // publishes.
    member_rows_.append(team_detail::member_row(members_[i], offer_.members[i], dates_));
  }
  emit membersChanged();
}

void TeamDetailController::publish_invitations() {
  // The rows are rebuilt whole rather than patched, and the signal follows once the list is
  // complete. An empty list still signals, which is how the last row disappears.
  invitation_rows_.clear();
  invitation_rows_.reserve(static_cast<qsizetype>(invitations_.size()));
  for (const auto& invitation : invitations_) invitation_rows_.append(team_detail::invitation_row(invitation, dates_));
  emit invitationsChanged();
}

void TeamDetailController::publish_workspaces() {
  // The rows are copies for display. Lookups such as `newWorkspaceDetail` use `workspaces_`, so
  // the two must be changed together, through `set_workspaces`.
  workspace_rows_.clear();
  workspace_rows_.reserve(static_cast<qsizetype>(workspaces_.size()));
  for (const auto& workspace : workspaces_) workspace_rows_.append(workspace_row(workspace));
  emit workspacesChanged();
}

}  // namespace mw::views::teams
