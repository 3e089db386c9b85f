/*
 * Keeps the team and invitation counts and the two flags that decide whether the pane shows them.
 * Appearing copies the cached values in and then runs the same load that a change of the user's
 * teams starts while connected. The load asks for the teams first, and for the invitations only
 * once the teams have answered without an error. The setters signal only a real change.
 */
#include "desktop/views/settings/teams/teams_pane_controller.hpp"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/settings/cloud_account.hpp"

namespace mw::views::settings {

using state::bound;

namespace teams_pane {
namespace {

using Self = QPointer<TeamsPaneController>;

spdlog::logger& teams_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("TeamsPane");
  return *logger;
}

// Clamps before the cast, as a size above INT_MAX would not fit the int property.
int teams_counted(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace
}  // namespace teams_pane

TeamsPaneController::TeamsPaneController(TeamsPaneParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  // An invitation accepted or a team left in the teams window counts here
  // at once.
  connect(&parts_.state.teams(), &state::Teams::teamsChanged, this, [this] {
    // While not connected a change is ignored; the next appear or direct load reads the connection
    // afresh.
    if (connected_) loadTeamData();
  });
}

TeamsPaneController::~TeamsPaneController() = default;

// Matches the description's text, so the outcome depends on its wording and not on the error's
// kind.
bool TeamsPaneController::means_not_implemented(const models::MarblewickError& error) {
  return QString::fromStdString(error.description()).contains(QStringLiteral("not implemented"), Qt::CaseInsensitive);
}

QCoro::Task<void> TeamsPaneController::appeared() {
  set_team_count(parts_.state.cached_team_count());
  set_invitation_count(parts_.state.cached_invitation_count());
  set_connected(parts_.state.is_supabase_connected());
  set_available(parts_.state.is_supabase_connected());
  co_await load_team_data();
}

// Dropping the task does not stop it: a QCoro coroutine runs on after its Task is destroyed.
void TeamsPaneController::loadTeamData() { (void)load_team_data(); }

QCoro::Task<void> TeamsPaneController::load_team_data() {
  teams_pane::Self self(this);
  // The notice shows until the teams have answered.
  set_available(false);
  // A session or a connected client is enough. With neither, the load ends here and leaves both
  // counts as they were.
  set_connected(parts_.cloud.session().has_value() || parts_.state.is_supabase_connected());
  if (!connected_) co_return;

  auto teams = co_await bound(self, parts_.state.teams().fetch_teams());
  if (!teams) {
    const bool not_there = means_not_implemented(teams.error());
    teams_pane::teams_log().debug("Could not list the teams: {}", teams.error().description());
    set_team_count(0);
    // Any other failure keeps the teams available, with a count of 0.
    set_available(!not_there);
    // The invitations keep their count: they are not asked.
    co_return;
  }
  // Set before the flag, so that the new figure is in place when the sections show.
  set_team_count(teams_pane::teams_counted(teams->size()));
  set_available(true);

  auto invitations = co_await bound(self, parts_.state.teams().fetch_pending_invitations());
  if (!invitations) {
    teams_pane::teams_log().debug("Could not list the invitations: {}", invitations.error().description());
    set_invitation_count(0);
    co_return;
  }
  set_invitation_count(teams_pane::teams_counted(invitations->size()));
}

void TeamsPaneController::manageTeams() {
  if (parts_.open_window) parts_.open_window(QString::fromUtf8(teams_window));
}

void TeamsPaneController::set_connected(bool connected) {
  if (connected_ == connected) return;
  connected_ = connected;
  emit teamStateChanged();
}

void TeamsPaneController::set_available(bool available) {
  if (available_ == available) return;
  available_ = available;
  emit teamStateChanged();
}

void TeamsPaneController::set_team_count(int count) {
  if (team_count_ == count) return;
  team_count_ = count;
  emit teamStateChanged();
}

void TeamsPaneController::set_invitation_count(int count) {
  if (invitation_count_ == count) return;
  invitation_count_ = count;
  emit teamStateChanged();
}

}  // namespace mw::views::settings
