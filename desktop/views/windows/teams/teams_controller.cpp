/*
 * Keeps the lists of teams and pending invitations, turns them into rows for QML, and runs the
 * provider calls that load and change them. Actions start in a plain method that reads or updates
 * members at once and then hands a static coroutine a QPointer and copied arguments, because the
 * controller may be gone when the answer comes. A successful answer edits teams_ or invitations_,
 * after which the publish methods rebuild the rows and update_is_empty signals a change of
 * emptiness. Failed loads, creations, deletions and invitation answers go through fail, while a
 * failed edit is returned to its sheet. Team pages report back through callbacks and are told of
 * outside changes by the same delayed reload as the lists.
 */
#include "desktop/views/windows/teams/teams_controller.hpp"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/team_detail_controller.hpp"
#include "desktop/views/windows/teams/team_text.hpp"

namespace mw::views::teams {

using state::bound;

namespace teams_controller {

using kit::qt_text;

// Counted from the latest change: signals at 0, 100 and 200 ms give one reload at 450 ms.
constexpr std::chrono::milliseconds reload_delay{250};

// The cloud writes ids in lower case, the session may print the user's in
// upper case: ids are kept and compared in one form.
std::string canonical_id(std::string_view id) { return state::canonical_uuid(id).value_or(std::string(id)); }

bool same_id(std::string_view a, std::string_view b) { return canonical_id(a) == canonical_id(b); }

// The user's id is compared as given while the owner's is put in canonical form here, so user_id
// must already be canonical, as set_user_id stores it. With no user known, no team can be managed.
QVariantMap team_row(const models::Team& team, const std::optional<std::string>& user_id) {
  return {
      {QStringLiteral("id"), qt_text(team.id)},
      {QStringLiteral("name"), qt_text(team.name)},
      {QStringLiteral("description"), team.description ? qt_text(*team.description) : QString()},
      {QStringLiteral("canManage"), user_id.has_value() && *user_id == canonical_id(team.owner_id)},
  };
}

QVariantMap invitation_row(const models::TeamInvitation& invitation, const QString& team_name,
                           platform::Clock::Time now, const InvitationDates& dates) {
  // Expired is tested before expiring soon, so a row gets one tone even if both tests would hold.
  // The text is fixed at the moment `now`; it ages until the rows are built again.
  const bool expired = invitation.is_expired_at(now);
  QString text;
  QString tone;
  if (expired) {
    text = QStringLiteral("Expired");
    tone = QStringLiteral("expired");
  } else if (invitation.is_expiring_soon_at(now)) {
    text = QStringLiteral("Expires soon");
    tone = QStringLiteral("soon");
  } else {
    text = QStringLiteral("Expires ") + qt_text(dates.format(invitation.expires_at));
    tone = QStringLiteral("later");
  }
  return {
      {QStringLiteral("id"), qt_text(invitation.id)}, {QStringLiteral("role"), qt_text(to_text(invitation.role))},
      {QStringLiteral("isExpired"), expired},         {QStringLiteral("expiryText"), text},
      {QStringLiteral("expiryTone"), tone},           {QStringLiteral("teamName"), team_name},
  };
}

}  // namespace teams_controller

using teams_controller::qt_text;
using teams_controller::same_id;

TeamsController::TeamsController(state::TeamDataProvider& teams, kit::ViewTimers& timers, const platform::Clock& clock,
                                 TeamsOptions options, QObject* parent)
    : QObject(parent),
      provider_(teams),
      timers_(timers),
      clock_(clock),
      is_embedded_(options.is_embedded),
      on_dismiss_(std::move(options.on_dismiss)),
      expiry_dates_(std::move(options.expiry_dates)),
      shared_workspaces_(options.shared_workspaces),
      teams_(std::move(options.initial_teams)),
      invitations_(std::move(options.initial_invitations)) {
  // Rows are built before anyone can ask for them. shown_empty_ then takes the real state of the
  // lists, so that the first update_is_empty compares with what the getter already says.
  publish_teams();
  publish_invitations();
  shown_empty_ = is_empty();
  // What was handed in is what there is until the first load answers.
  has_loaded_ = !shown_empty_;
}

// The callback tests its QPointer as well, but cancelling keeps a pending reload from staying in
// timers_, which outlives this object.
TeamsController::~TeamsController() { timers_.cancel(reload_timer_); }

QString TeamsController::current_user_id() const { return user_id_ ? qt_text(*user_id_) : QString(); }

QString TeamsController::error_alert_message() const {
  return error_.isEmpty() ? QStringLiteral("An unknown error occurred.") : error_;
}

void TeamsController::set_show_error_alert(bool shown) {
  if (shown == show_error_alert_) return;
  show_error_alert_ = shown;
  emit showErrorAlertChanged();
}

// Gives the task starters, which are not coroutines themselves, a finished task to return when
// there is nothing to do.
QCoro::Task<void> TeamsController::nothing() { co_return; }

// Ids match in canonical form, and the first match wins. The pointer leads into teams_, so it
// holds only until that list is next changed; callers copy what they need later.
const models::Team* TeamsController::find_team(const std::string& id) const {
  const auto found = std::ranges::find_if(teams_, [&](const models::Team& team) { return same_id(team.id, id); });
  return found == teams_.end() ? nullptr : &*found;
}

// ---- Load ------------------------------------------------------------------

void TeamsController::load() { (void)load_task(); }

QCoro::Task<void> TeamsController::load_task() {
  set_error({});
  // The new number outdates any load still running: if load 1 is waiting when load 2 starts,
  // load_generation_ is 2 and load 1 drops its answers on 1 != 2.
  return load_run(QPointer<TeamsController>(this), &provider_, ++load_generation_);
}

QCoro::Task<void> TeamsController::load_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                            int generation) {
  // All three are asked at once; none waits for another.
  auto teams_asked = provider->fetch_teams();
  auto invitations_asked = provider->fetch_pending_invitations();
  auto user_asked = provider->current_user_id();
  auto teams = co_await std::move(teams_asked);
  auto invitations = co_await std::move(invitations_asked);
  auto user = co_await std::move(user_asked);
  // Tested after the last of the three awaits and before anything is written, so an outdated load
  // changes neither the lists nor the error.
  if (!self || generation != self->load_generation_) co_return;
  // Without teams, both lists stay as they were, even if the invitations arrived. The load still
  // counts as done, so the window does not wait on after a failure.
  if (!teams) {
    self->fail(teams.error());
    self->set_has_loaded();
    co_return;
  }
  self->set_teams(std::move(*teams));
  if (!invitations) {
    self->fail(invitations.error());
    self->set_has_loaded();
    co_return;
  }
  // These rows go out with the team names known from earlier loads; the names asked for below
  // follow in a second publish.
  self->set_invitations(std::move(*invitations));
  // Who is signed in only decides which teams may be managed: a failure to
  // tell keeps what was known.
  if (user) self->set_user_id(std::move(*user));
  // Set before the names are fetched, so slow name requests do not hold back the loaded state.
  self->set_has_loaded();
  // Each inviting team's name, asked once per load (a team may have been
  // renamed); a team that cannot be read leaves its invitation unnamed.
  std::vector<std::string> team_ids;
  // Invitations to teams A, B and A ask for A and B once each. The ids are copied out because
  // invitations_ may change while the loop below waits.
  for (const models::TeamInvitation& invitation : self->invitations_) {
    if (std::ranges::find(team_ids, invitation.team_id) == team_ids.end()) team_ids.push_back(invitation.team_id);
  }
  if (team_ids.empty()) co_return;
  std::map<std::string, std::string> names;
  for (const std::string& team_id : team_ids) {
    auto team = co_await provider->fetch_team_with_members(team_id);
    // Each await in the loop can outlast the controller or be overtaken by a newer load, so the
    // test is repeated before self is used again.
    if (!self || generation != self->load_generation_) co_return;
    if (team) names[team_id] = team->team.name;
  }
  // The map is replaced whole: names of teams that no longer invite go, and a team that could not
  // be read this time loses its earlier name.
  self->invitation_team_names_ = std::move(names);
  self->publish_invitations();
}

void TeamsController::teams_changed_elsewhere() {
  // A burst of changes reloads once, after the last of them.
  timers_.cancel(reload_timer_);
  // The handle is replaced on each call, so at most one reload is pending.
  reload_timer_ = timers_.start_once(teams_controller::reload_delay, [self = QPointer<TeamsController>(this)] {
    if (!self) return;
    // The timer has fired, so its handle is dropped before load; a later cancel then has no spent
    // timer to act on.
    self->reload_timer_ = {};
    self->load();
    std::erase_if(self->details_, [](const QPointer<TeamDetailController>& page) { return page.isNull(); });
    // Copied: a page's reload may close another.
    for (const QPointer<TeamDetailController>& page : std::vector(self->details_)) {
      // The copy holds QPointers, so a page destroyed by an earlier page's reload reads as null
      // here and is skipped.
      if (page) page->changed_elsewhere();
    }
  });
}

// ---- Create ----------------------------------------------------------------

void TeamsController::set_show_create_team(bool shown) {
  if (shown == show_create_team_) return;
  show_create_team_ = shown;
  emit showCreateTeamChanged();
}

void TeamsController::set_new_team_name(const QString& name) {
  if (name == new_team_name_) return;
  // Read before the name is replaced, so that canCreateTeamChanged goes out just when the answer
  // flips: from "" to a space it stays false, from a space to "A" it turns true.
  const bool could = can_create_team();
  new_team_name_ = name;
  emit newTeamNameChanged();
  if (can_create_team() != could) emit canCreateTeamChanged();
}

bool TeamsController::can_create_team() const { return !without_edge_blanks(new_team_name_).isEmpty(); }

void TeamsController::openCreateTeam() { set_show_create_team(true); }

void TeamsController::cancelNewTeam() {
  set_show_create_team(false);
  set_new_team_name({});
}

// Dropping a QCoro task does not stop it: the coroutine runs on to its end, and a failure reaches
// the user through fail.
void TeamsController::saveNewTeam() { (void)save_new_team_task(); }

QCoro::Task<void> TeamsController::save_new_team_task() {
  // A second click while the first team is made would make two.
  if (creating_) return nothing();
  // The name is taken before the field is cleared on the next line, and the sheet closes without
  // waiting for the provider.
  const QString name = new_team_name_.trimmed();
  set_new_team_name({});
  set_show_create_team(false);
  // trimmed also strips line breaks, which can_create_team counts as text. A name of one line
  // break therefore gets this far, closes the sheet and makes no team.
  if (name.isEmpty()) return nothing();
  // Set before the coroutine starts and cleared in create_run once the provider has answered, so a
  // second save in between is turned away.
  creating_ = true;
  return create_run(QPointer<TeamsController>(this), &provider_, name.toStdString());
}

QCoro::Task<void> TeamsController::create_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                              std::string name) {
  // The lines below use self without a test and rely on bound for that. The same holds for the
  // delete, accept and decline runs.
  auto made = co_await bound(self, provider->create_team(std::move(name), std::nullopt));
  // Cleared before the result is looked at, so a failed creation does not block the next one.
  self->creating_ = false;
  if (!made) {
    self->fail(made.error());
    co_return;
  }
  // A reload meanwhile may have listed it already.
  if (self->find_team(made->id) != nullptr) co_return;
  self->teams_.push_back(std::move(*made));
  self->publish_teams();
  self->update_is_empty();
}

// ---- Edit ------------------------------------------------------------------

void TeamsController::editTeam(const QString& id) {
  const models::Team* team = find_team(id.toStdString());
  if (team == nullptr) return;
  // A sheet still open is replaced. It is deleted later rather than now because the call may come
  // from inside one of its own handlers.
  if (edit_sheet_) edit_sheet_->deleteLater();
  const int generation = ++edit_generation_;
  const QPointer<TeamsController> self(this);
  // The save callback captures the id by value, since `team` points into teams_ and a reload could
  // invalidate it while the sheet is open.
  edit_sheet_ = new TeamEditSheetController(
      *team,
      [self, provider = &provider_, team_id = team->id](std::string name, std::optional<std::string> description) {
        return update_run(self, provider, team_id, std::move(name), std::move(description));
      },
      [self, generation] {
        // Stops an older sheet from closing its successor: sheet 1 was made with generation 1, and
        // once sheet 2 raises the counter to 2 its close request no longer matches.
        if (self && self->edit_generation_ == generation) self->dismissEdit();
      },
      this);
  emit editTeamChanged();
}

void TeamsController::dismissEdit() {
  if (!edit_sheet_) return;
  // The sheet may be inside its own save or cancel: it goes once that ends.
  TeamEditSheetController* sheet = std::exchange(edit_sheet_, nullptr);
  // Makes a late close request from the sheet just dismissed stale, even when no other sheet has
  // opened.
  ++edit_generation_;
  emit editTeamChanged();
  sheet->deleteLater();
}

QCoro::Task<state::ProviderResult<void>> TeamsController::update_run(QPointer<TeamsController> self,
                                                                     state::TeamDataProvider* provider, std::string id,
                                                                     std::string name,
                                                                     std::optional<std::string> description) {
  // Asked before the provider is touched: with the window gone, the edit is refused and nothing is
  // sent.
  if (!self) co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::invalidState, "closed"});
  auto updated = co_await provider->update_team(id, name, description);
  // The result goes back to the caller either way. If the window closed during the await the
  // update still succeeded, and there is just no list left to edit.
  if (!self || !updated) co_return updated;
  // update_team returns no team, so the list entry is patched by hand, with the local clock cut to
  // whole microseconds as its update time. The next load replaces it.
  const models::Date now = std::chrono::floor<std::chrono::microseconds>(self->clock_.wall_now());
  for (models::Team& team : self->teams_) {
    if (!same_id(team.id, id)) continue;
    team.name = name;
    team.description = description;
    team.updated_at = now;
  }
  self->publish_teams();
  co_return updated;
}

// ---- Delete ----------------------------------------------------------------

void TeamsController::set_to_delete(std::optional<PendingDelete> pending) {
  // Clearing an empty question is silent. Setting one signals even if another is open, because the
  // message names a different team.
  if (!pending && !to_delete_) return;
  to_delete_ = std::move(pending);
  emit deleteConfirmationChanged();
}

QString TeamsController::delete_message() const {
  if (!to_delete_) return {};
  return QStringLiteral("This will permanently delete \"") + qt_text(to_delete_->name) +
         QStringLiteral("\" and all shared workspaces. This action cannot be undone.");
}

void TeamsController::askDeleteTeam(const QString& id) {
  const models::Team* team = find_team(id.toStdString());
  if (team == nullptr) return;
  // Id and name are copied, so the question keeps its wording and target if a reload changes the
  // list while it is open.
  set_to_delete(PendingDelete{team->id, team->name});
}

void TeamsController::cancelDelete() { set_to_delete(std::nullopt); }

void TeamsController::confirmDelete() { (void)confirm_delete_task(); }

QCoro::Task<void> TeamsController::confirm_delete_task() {
  if (!to_delete_) return nothing();
  // The id is moved out before the next line destroys the pending question. Since the question is
  // gone at once, a second confirm finds nothing and sends no second delete.
  std::string id = std::move(to_delete_->id);
  set_to_delete(std::nullopt);
  return delete_run(QPointer<TeamsController>(this), &provider_, std::move(id));
}

QCoro::Task<void> TeamsController::delete_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                              std::string id) {
  auto deleted = co_await bound(self, provider->delete_team(id));
  if (!deleted) {
    self->fail(deleted.error());
    co_return;
  }
  // A reload during the await may have dropped the team already; then nothing was erased and
  // nothing needs publishing.
  if (std::erase_if(self->teams_, [&](const models::Team& team) { return same_id(team.id, id); }) == 0) co_return;
  self->publish_teams();
  self->update_is_empty();
}

// ---- Invitations -----------------------------------------------------------

void TeamsController::acceptInvitation(const QString& id) { (void)accept_invitation_task(id); }

QCoro::Task<void> TeamsController::accept_invitation_task(const QString& id) {
  // The id is converted to a string the coroutine owns, because the caller's reference may end
  // before the provider answers.
  return accept_run(QPointer<TeamsController>(this), &provider_, id.toStdString());
}

QCoro::Task<void> TeamsController::accept_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                              std::string id) {
  auto accepted = co_await bound(self, provider->accept_invitation(id));
  if (!accepted) {
    self->fail(accepted.error());
    co_return;
  }
  self->remove_invitation(id);
  // A reload during the await may have listed the joined team already, and adding it again would
  // show it twice.
  if (self->find_team(accepted->team.id) == nullptr) {
    self->teams_.push_back(std::move(accepted->team));
    self->publish_teams();
  }
  // Checked once, after both lists are settled. When the sole invitation becomes the first team,
  // the window is non-empty before and after, so isEmptyChanged stays silent.
  self->update_is_empty();
}

void TeamsController::declineInvitation(const QString& id) { (void)decline_invitation_task(id); }

QCoro::Task<void> TeamsController::decline_invitation_task(const QString& id) {
  return decline_run(QPointer<TeamsController>(this), &provider_, id.toStdString());
}

QCoro::Task<void> TeamsController::decline_run(QPointer<TeamsController> self, state::TeamDataProvider* provider,
                                               std::string id) {
  auto declined = co_await bound(self, provider->decline_invitation(id));
  if (!declined) {
    self->fail(declined.error());
    co_return;
  }
  self->remove_invitation(id);
  self->update_is_empty();
}

void TeamsController::remove_invitation(const std::string& id) {
  const auto removed =
      std::erase_if(invitations_, [&](const models::TeamInvitation& invitation) { return same_id(invitation.id, id); });
  // Leaves update_is_empty to the caller, since accepting may still add a team.
  if (removed > 0) publish_invitations();
}

// Expiry texts are worked out when rows are built, so building them again is what moves a row from
// "Expires soon" to "Expired".
void TeamsController::refreshExpiry() { publish_invitations(); }

// ---- A team's page ---------------------------------------------------------

QObject* TeamsController::newTeamDetail(const QString& teamId, QObject* owner) {
  const models::Team* team = find_team(teamId.toStdString());
  if (team == nullptr || shared_workspaces_ == nullptr) return nullptr;
  // A page with another owner can outlive this controller, so its callbacks hold a QPointer and do
  // nothing once the controller is gone.
  const QPointer<TeamsController> self(this);
  TeamDetailOptions options{.on_team_updated =
                                [self](models::Team updated) {
                                  if (self) self->team_updated(std::move(updated));
                                },
                            .on_team_removed =
                                [self](const std::string& id) {
                                  if (self) self->team_removed(id);
                                },
                            .on_close = {},
                            .dates = expiry_dates_};
  auto* detail = new TeamDetailController(provider_, *shared_workspaces_, timers_, clock_, *team, std::move(options),
                                          owner != nullptr ? owner : this);
  // The page it is made for holds it, not the script that asked.
  QQmlEngine::setObjectOwnership(detail, QQmlEngine::CppOwnership);
  // Pages die with their owners and leave null pointers behind; they are swept here and before
  // each delayed reload.
  std::erase_if(details_, [](const QPointer<TeamDetailController>& page) { return page.isNull(); });
  details_.emplace_back(detail);
  return detail;
}

// Replaces a listed team whole and keeps its place in the list. A team no longer listed is not
// added back.
void TeamsController::team_updated(models::Team team) {
  bool replaced = false;
  for (models::Team& listed : teams_) {
    if (!same_id(listed.id, team.id)) continue;
    listed = team;
    replaced = true;
  }
  if (replaced) publish_teams();
}

void TeamsController::team_removed(const std::string& id) {
  if (std::erase_if(teams_, [&](const models::Team& team) { return same_id(team.id, id); }) == 0) return;
  publish_teams();
  update_is_empty();
}

// ---- Errors and closing ----------------------------------------------------

void TeamsController::fail(const models::MarblewickError& error) {
  // The text is set before the alert is raised, so the alert opens with this failure's message. If
  // it is already open, just the text changes.
  set_error(qt_text(error.description()));
  set_show_error_alert(true);
}

void TeamsController::set_error(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

// Hides the alert but keeps the text; the next load clears it.
void TeamsController::dismissError() { set_show_error_alert(false); }

void TeamsController::done() {
  if (on_dismiss_) on_dismiss_();
}

// ---- State -----------------------------------------------------------------

void TeamsController::set_teams(std::vector<models::Team> teams) {
  teams_ = std::move(teams);
  publish_teams();
  update_is_empty();
}

void TeamsController::set_invitations(std::vector<models::TeamInvitation> invitations) {
  invitations_ = std::move(invitations);
  publish_invitations();
  update_is_empty();
}

void TeamsController::set_user_id(std::optional<std::string> id) {
  // Put in canonical form before the comparison, so the same id in another letter case causes no
  // signal and no rebuild of the rows.
  if (id) id = teams_controller::canonical_id(*id);
  if (id == user_id_) return;
  user_id_ = std::move(id);
  emit currentUserIdChanged();
  // Which teams may be managed follows.
  publish_teams();
}

void TeamsController::publish_teams() {
  team_rows_.clear();
  team_rows_.reserve(static_cast<qsizetype>(teams_.size()));
  for (const models::Team& team : teams_) team_rows_.append(teams_controller::team_row(team, user_id_));
  emit teamsChanged();
}

void TeamsController::publish_invitations() {
  // Read once, so that all rows are judged against the same instant.
  const platform::Clock::Time now = clock_.wall_now();
  invitation_rows_.clear();
  invitation_rows_.reserve(static_cast<qsizetype>(invitations_.size()));
  for (const models::TeamInvitation& invitation : invitations_) {
    // Looked up by the exact team_id, the same string load_run used as the key. The name is empty
    // until that team has been read.
    const auto name = invitation_team_names_.find(invitation.team_id);
    invitation_rows_.append(teams_controller::invitation_row(
        invitation, name == invitation_team_names_.end() ? QString() : qt_text(name->second), now, expiry_dates_));
  }
  emit invitationsChanged();
}

void TeamsController::update_is_empty() {
  // Compares with the last state signalled, not with the list before the change, so it may be
  // called after any edit: going from one team to two emits nothing, from one to none emits once.
  if (is_empty() == shown_empty_) return;
  shown_empty_ = is_empty();
  emit isEmptyChanged();
}

void TeamsController::set_has_loaded() {
  // Goes from false to true once and never back, so later reloads keep the window in its loaded
  // state.
  if (has_loaded_) return;
  has_loaded_ = true;
  emit hasLoadedChanged();
}

}  // namespace mw::views::teams
