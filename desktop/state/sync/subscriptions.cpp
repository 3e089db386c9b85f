// The ten realtime feeds the state opens, one operation each, so that a
// table that cannot be watched leaves the others open. Until a feed's
// handlers are given, a change of that table opens nothing here: the pull
// of the next sync brings it.

#include <QPointer>

#include <string>

#include "desktop/state/app_state.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// Reduces a join to yes or no for the caller; the reason for a failure goes only into the log,
// where the table name tells the feeds apart, as in "Failed to subscribe to note changes: ...".
bool joined_or_logged(const services::CloudResult<void>& joined, const char* table) {
  if (joined) return true;
  app_state_log().error("Failed to subscribe to {} changes: {}", table, joined.error().to_error().description());
  return false;
}

}  // namespace

// The pattern shared by the ten operations: wait for the join, then hand its result to the free
// function above. After the wait only the local result is used and no member of the state, so no
// QPointer guard is taken here. Code added after the wait that touches a member would need one.
QCoro::Task<bool> AppState::subscribe_to_note_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_notes({});
  co_return joined_or_logged(joined, "note");
}

QCoro::Task<bool> AppState::subscribe_to_directory_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_directories({});
  co_return joined_or_logged(joined, "directory");
}

QCoro::Task<bool> AppState::subscribe_to_tag_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_tags({});
  co_return joined_or_logged(joined, "tag");
}

QCoro::Task<bool> AppState::subscribe_to_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_workspaces({});
  co_return joined_or_logged(joined, "workspace");
}

// Joined separately from the user's workspaces above, so one of the two can be open while the
// other has failed, and each answers for itself alone.
QCoro::Task<bool> AppState::subscribe_to_shared_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_shared_workspaces({});
  co_return joined_or_logged(joined, "shared workspace");
}

QCoro::Task<bool> AppState::subscribe_to_note_workspace_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_note_workspaces({});
  co_return joined_or_logged(joined, "note workspace");
}

QCoro::Task<bool> AppState::subscribe_to_shared_workspace_note_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_shared_workspace_notes({});
  co_return joined_or_logged(joined, "shared workspace note");
}

QCoro::Task<bool> AppState::subscribe_to_note_tag_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_note_tags({});
  co_return joined_or_logged(joined, "note tag");
}

QCoro::Task<bool> AppState::subscribe_to_team_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_teams({});
  co_return joined_or_logged(joined, "team");
}

// False means that this feed did not join; nothing is tried again from here, so whoever awaits the
// answer decides what follows.
QCoro::Task<bool> AppState::subscribe_to_team_invitation_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_team_invitations({});
  co_return joined_or_logged(joined, "team invitation");
}

}  // namespace mw::state
