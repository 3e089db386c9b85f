#pragma once

// The cloud services the application state works with besides the core:
// the realtime feeds, the teams (for the shared workspaces), the synced
// settings row and the agent pings. Each is reached through a small
// interface here, so that the state's tests give it recording fakes, and
// each is optional: without one the state works locally and says so in
// its log.

#include <QCoro/QCoroTask>

#include <functional>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/user_settings.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/realtime/feed_changes.hpp"

namespace mw::services {
class DeviceService;
class PingService;
class RealtimeService;
class SettingsService;
class TeamService;
}  // namespace mw::services

namespace mw::state {

// The change feeds the state opens after its initial sync, and their reset
// at sign-out. The keys are the realtime service's feed keys ("notes",
// "directories", "tags", "workspaces", ...).
class RealtimeFeeds {
 public:
  virtual ~RealtimeFeeds() = default;

  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_notes(
      services::ChangeHandlers<services::realtime::NoteRowChange> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_directories(
      services::ChangeHandlers<models::Directory> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_tags(
      services::ChangeHandlers<models::Tag> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_workspaces(
      services::ChangeHandlers<models::Workspace> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspaces(
      services::ChangeHandlers<models::SharedWorkspace> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_note_workspaces(
      services::LinkHandlers<services::realtime::NoteWorkspaceChange> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspace_notes(
      services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_note_tags(
      services::LinkHandlers<services::realtime::NoteTagChange> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_teams(
      services::ChangeHandlers<models::Team> handlers) = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> subscribe_to_team_invitations(
      services::ChangeHandlers<models::TeamInvitation> handlers) = 0;

  [[nodiscard]] virtual QCoro::Task<void> unsubscribe(std::string key) = 0;
  // Every feed and the connection closed, every handler forgotten.
  [[nodiscard]] virtual QCoro::Task<void> disconnect_all() = 0;

  // Called after a reconnection, with the note ids before an update that
  // skipped versions, and once changes were dropped unread; on the GUI
  // thread. Each replaces the last.
  virtual void set_on_reconnected(std::function<void()> callback) = 0;
  virtual void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) = 0;
  virtual void set_on_changes_dropped(std::function<void()> /*callback*/) {}
  // The caller has pulled what the feeds may have missed.
  virtual void forget_missed_events() = 0;
};

// The realtime service itself, which outlives this.
class ServiceRealtimeFeeds final : public RealtimeFeeds {
 public:
  explicit ServiceRealtimeFeeds(services::RealtimeService& service) : service_(service) {}

  QCoro::Task<services::CloudResult<void>> subscribe_to_notes(
      services::ChangeHandlers<services::realtime::NoteRowChange> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_directories(
      services::ChangeHandlers<models::Directory> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_tags(services::ChangeHandlers<models::Tag> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_workspaces(
      services::ChangeHandlers<models::Workspace> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspaces(
      services::ChangeHandlers<models::SharedWorkspace> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_workspaces(
      services::LinkHandlers<services::realtime::NoteWorkspaceChange> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspace_notes(
      services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_tags(
      services::LinkHandlers<services::realtime::NoteTagChange> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_teams(services::ChangeHandlers<models::Team> handlers) override;
  QCoro::Task<services::CloudResult<void>> subscribe_to_team_invitations(
      services::ChangeHandlers<models::TeamInvitation> handlers) override;
  QCoro::Task<void> unsubscribe(std::string key) override;
  QCoro::Task<void> disconnect_all() override;
  void set_on_reconnected(std::function<void()> callback) override;
  void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) override;
  void set_on_changes_dropped(std::function<void()> callback) override;
  void forget_missed_events() override;

 private:
  services::RealtimeService& service_;
};

// The signed-in user's settings row in the cloud.
class CloudUserSettings {
 public:
  virtual ~CloudUserSettings() = default;
  // No row yet reads as settings with nothing set.
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<models::UserSettings>> load() = 0;
  [[nodiscard]] virtual QCoro::Task<services::CloudResult<void>> save(models::UserSettings settings,
                                                                      bool sync_enabled) = 0;
};

// The settings service itself, which outlives this.
class ServiceCloudUserSettings final : public CloudUserSettings {
 public:
  explicit ServiceCloudUserSettings(services::SettingsService& service) : service_(service) {}
  QCoro::Task<services::CloudResult<models::UserSettings>> load() override;
  QCoro::Task<services::CloudResult<void>> save(models::UserSettings settings, bool sync_enabled) override;

 private:
  services::SettingsService& service_;
};

// What the application's shell hands the state; each outlives it. None
// leaves that part out: no realtime feeds open, no shared workspace is
// listed and the team views fail with notInitialized, the settings stay on
// this machine, another device's name is not known, the ping views fail
// with notInitialized, no ping manager is stopped.
struct AppStateCloud {
  RealtimeFeeds* realtime = nullptr;
  services::TeamService* teams = nullptr;
  CloudUserSettings* settings = nullptr;
  // The user's devices in the cloud, for the name of the one that changed
  // the open note (this notebook knows only its own).
  services::DeviceService* devices = nullptr;
  // The agents' pings and the answers queued for them, for the ping views.
  services::PingService* pings = nullptr;
  // Stops the agent pings' manager at sign-out.
  std::function<void()> stop_pings;
};

}  // namespace mw::state
