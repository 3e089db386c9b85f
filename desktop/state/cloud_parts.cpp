/*
 * Forwards calls made through the abstract feed and settings interfaces to the concrete realtime
 * and settings services. Both adapters keep nothing but a reference to their service, so the
 * subscriptions, the callbacks and the order of calls are the service's to manage. None of these
 * functions is a coroutine: each hands back the service's own task, so a pending call needs the
 * service to stay alive but not the adapter. Results and failures reach the caller unchanged.
 */
#include "desktop/state/cloud_parts.hpp"

#include <utility>

#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/services/settings_service.hpp"

namespace mw::state {

using services::ChangeHandlers;
using services::CloudResult;
using services::LinkHandlers;

// Handlers come in by value and are moved on, so the caller's lambdas and what they captured are
// not copied a second time here.
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_notes(
    ChangeHandlers<services::realtime::NoteRowChange> handlers) {
  return service_.subscribe_to_notes(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_directories(
    ChangeHandlers<models::Directory> handlers) {
  return service_.subscribe_to_directories(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_tags(ChangeHandlers<models::Tag> handlers) {
  return service_.subscribe_to_tags(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_workspaces(
    ChangeHandlers<models::Workspace> handlers) {
  return service_.subscribe_to_workspaces(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_shared_workspaces(
    ChangeHandlers<models::SharedWorkspace> handlers) {
  return service_.subscribe_to_shared_workspaces(std::move(handlers));
}
// Feeds of links between two records take LinkHandlers, where the feeds of whole records take
// ChangeHandlers.
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_note_workspaces(
    LinkHandlers<services::realtime::NoteWorkspaceChange> handlers) {
  return service_.subscribe_to_note_workspaces(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_shared_workspace_notes(
    LinkHandlers<services::realtime::SharedWorkspaceNoteChange> handlers) {
  return service_.subscribe_to_shared_workspace_notes(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_note_tags(
    LinkHandlers<services::realtime::NoteTagChange> handlers) {
  return service_.subscribe_to_note_tags(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_teams(ChangeHandlers<models::Team> handlers) {
  return service_.subscribe_to_teams(std::move(handlers));
}
QCoro::Task<CloudResult<void>> ServiceRealtimeFeeds::subscribe_to_team_invitations(
    ChangeHandlers<models::TeamInvitation> handlers) {
  return service_.subscribe_to_team_invitations(std::move(handlers));
}
QCoro::Task<void> ServiceRealtimeFeeds::unsubscribe(std::string key) { return service_.unsubscribe(std::move(key)); }
QCoro::Task<void> ServiceRealtimeFeeds::disconnect_all() { return service_.disconnect_all(); }
void ServiceRealtimeFeeds::set_on_reconnected(std::function<void()> callback) {
  service_.set_on_reconnected(std::move(callback));
}
void ServiceRealtimeFeeds::set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) {
  service_.set_on_gap_detected(std::move(callback));
}
// The interface gives this one an empty default body; without this override the callback would be
// silently discarded and dropped changes would go unreported.
void ServiceRealtimeFeeds::set_on_changes_dropped(std::function<void()> callback) {
  service_.set_on_changes_dropped(std::move(callback));
}
void ServiceRealtimeFeeds::forget_missed_events() { service_.forget_missed_events(); }

QCoro::Task<CloudResult<models::UserSettings>> ServiceCloudUserSettings::load() { return service_.get_user_settings(); }
// The sync switch travels beside the settings as an argument of its own, and is not written into
// them here.
QCoro::Task<CloudResult<void>> ServiceCloudUserSettings::save(models::UserSettings settings, bool sync_enabled) {
  return service_.save_user_settings(std::move(settings), sync_enabled);
}

}  // namespace mw::state
