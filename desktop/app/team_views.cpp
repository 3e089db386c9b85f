/*
 * Builds a fresh teams controller at each call and ties it to the application state, the shared
 * view timers and the machine clock.
 */
#include "desktop/app/team_views.hpp"

#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/teams/teams_controller.hpp"

namespace mw::shell {

TeamViews::TeamViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows) {}

QObject* TeamViews::newTeams(QObject* owner) {
  views::teams::TeamsOptions options;
  // Dismissing the screen runs the closer of the window registered as "teams".
  options.on_dismiss = windows_.closer(QStringLiteral("teams"));
  // The state's teams part answers the team pages' shared workspaces too.
  options.shared_workspaces = &state_.teams();
  auto* teams = new views::teams::TeamsController(state_.teams(), kit::QtViewTimers::shared(),
                                                  platform::machine_clock(), std::move(options), owner);
  // Qt drops this connection when the controller is destroyed with its owner, so a closed window
  // gets no more reloads.
  connect(&state_, &state::AppState::teamsChanged, teams, &views::teams::TeamsController::teams_changed_elsewhere);
  return teams;
}

}  // namespace mw::shell
