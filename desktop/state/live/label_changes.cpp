// Tags, workspaces, their links and teams changed on other devices.

#include "desktop/state/app_state.hpp"
#include "desktop/state/live/subscribe_support.hpp"

namespace mw::state {

QCoro::Task<bool> AppState::subscribe_to_tag_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_tags({});
  co_return live::joined_or_logged(joined, "Tag realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_workspaces({});
  co_return live::joined_or_logged(joined, "Workspace realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_shared_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_shared_workspaces({});
  co_return live::joined_or_logged(joined, "Shared workspace realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_note_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_note_workspaces({});
  co_return live::joined_or_logged(joined, "Note-workspace realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_shared_workspace_note_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_shared_workspace_notes({});
  co_return live::joined_or_logged(joined, "Shared workspace note realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_note_tag_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_note_tags({});
  co_return live::joined_or_logged(joined, "Note-tag realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_team_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_teams({});
  co_return live::joined_or_logged(joined, "Teams realtime sync not available: {}");
}

QCoro::Task<bool> AppState::subscribe_to_team_invitation_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_team_invitations({});
  co_return live::joined_or_logged(joined, "Team invitations realtime sync not available: {}");
}

}  // namespace mw::state
