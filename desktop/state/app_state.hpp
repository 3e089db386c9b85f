#pragma once

// The desktop application's one state object, on the GUI thread: the core
// object every notebook and cloud call goes through, the notebook as the
// windows show it, the sync status, and the bookkeeping of background work.
//
// Published fields are Q_PROPERTYs whose setters signal only a change; the
// published lists are models keyed by id. Background work runs as QCoro
// tasks that hold the object through a QPointer and stop when it is gone;
// every wait goes through the injected Sleeper and every stamp through the
// injected Clock.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/daemon_control.hpp"
#include "desktop/state/dictation_control.hpp"
#include "desktop/state/edited_note.hpp"
#include "desktop/state/error_log.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/id_list_model.hpp"
#include "desktop/state/labels.hpp"
#include "desktop/state/list_loads.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/state/mirror_source_watcher.hpp"
#include "desktop/state/mirror_syncs.hpp"
#include "desktop/state/network_monitor.hpp"
#include "desktop/state/note_details.hpp"
#include "desktop/state/note_history.hpp"
#include "desktop/state/notebook_index.hpp"
#include "desktop/state/note_windows.hpp"
#include "desktop/state/ping/ping_answers.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/state/providers/sync_provider.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "desktop/state/retry_queue.hpp"
#include "desktop/state/settings_cache.hpp"
#include "desktop/state/sync/cloud_gate.hpp"
#include "desktop/state/sync/label_orders.hpp"
#include "desktop/state/sync/note_pushes.hpp"
#include "desktop/state/sync/push_queues.hpp"
#include "desktop/state/sync/sync_session.hpp"
#include "desktop/state/task_handle.hpp"
#include "desktop/state/teams.hpp"
#include "desktop/state/vault.hpp"

namespace mw::services {
class DictationSettingsStore;
}

namespace mw::state {

// The open note or folder that disappeared, for the main window's alert.
struct RemotelyDeletedItem {
  std::string name;
  std::string item_type;  // "note" or "folder"
  friend bool operator==(const RemotelyDeletedItem&, const RemotelyDeletedItem&) = default;
};

// The cloud account as the settings show it.
struct CloudAccountStatus {
  bool connected = false;
  std::optional<std::string> email;
};

// The user's teams and pending invitations, as counted for the settings.
struct TeamCounts {
  int teams = 0;
  int invitations = 0;
};

struct AppStateOptions {
  // Where this user's files are; the state never reads HOME itself.
  platform::UserPaths paths;
  const platform::Clock* clock = &platform::machine_clock();
  platform::Sleeper* sleeper = &platform::machine_sleeper();
  // The network's reachability; none leaves isOnline at its start value.
  ReachabilitySource* reachability = nullptr;
  // Built by a test: the core object exists, the core's run time is not
  // started.
  bool testing = false;
  // The application launched for its interface tests (ui_testing_launch):
  // no core run time either, and the start-up opens no notebook.
  bool uitesting = false;
  // The cloud services besides the core; see AppStateCloud.
  AppStateCloud cloud;
  // Dictation's settings and speech models, for the dictation settings
  // view; none: every dictation call answers that dictation could not
  // open them.
  services::DictationSettingsStore* dictation = nullptr;
};

// The text of an update check's answer.
[[nodiscard]] std::string update_check_message(const ffi::FfiUpdateCheckResult& result);

// A settings write, or why the cloud refused it.
using SettingsOutcome = std::expected<void, models::MarblewickError>;

// Whether an AppState of this process started the core's run time.
[[nodiscard]] bool core_runtime_started() noexcept;

// Whether the application's arguments ask for an interface-test launch
// ("--uitesting").
[[nodiscard]] bool ui_testing_launch(const QStringList& arguments);

// The parts it owns are built with references to each other and to the
// narrow sides of this object they ask of (CloudGate, ListLoads,
// OpenNoteFollower); each writes what it has to show into the sync status
// itself.
class AppState final : public QObject,
                       public NoteDataProvider,
                       public NoteEditorDataProvider,
                       public SyncDataProvider,
                       public CloudGate,
                       public ListLoads,
                       public OpenNoteFollower {
  Q_OBJECT

  Q_PROPERTY(bool isInitialized READ is_initialized NOTIFY isInitializedChanged)
  Q_PROPERTY(std::optional<models::Directory> rootDirectory READ root_directory NOTIFY rootDirectoryChanged)
  Q_PROPERTY(ffi::DictationState dictationState READ dictation_state NOTIFY dictationStateChanged)
  Q_PROPERTY(std::optional<std::string> selectedNoteId READ selected_note_id NOTIFY selectedNoteIdChanged)
  Q_PROPERTY(std::optional<models::Note> selectedNote READ selected_note NOTIFY selectedNoteChanged)
  Q_PROPERTY(bool metadataWasHidden READ metadata_was_hidden NOTIFY metadataWasHiddenChanged)
  Q_PROPERTY(
      bool selectedNoteRemotelyModified READ selected_note_remotely_modified NOTIFY selectedNoteRemotelyModifiedChanged)
  Q_PROPERTY(std::optional<std::string> remoteModifyingDeviceName READ remote_modifying_device_name NOTIFY
                 remoteModifyingDeviceNameChanged)
  Q_PROPERTY(std::optional<std::string> errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(
      std::optional<std::string> databaseLockedMessage READ database_locked_message NOTIFY databaseLockedMessageChanged)
  Q_PROPERTY(bool showConflictResolutionUI READ show_conflict_resolution_ui NOTIFY showConflictResolutionUIChanged)
  Q_PROPERTY(std::optional<std::string> cachedUserEmail READ cached_user_email NOTIFY cachedUserEmailChanged)
  Q_PROPERTY(int cachedMirrorCount READ cached_mirror_count NOTIFY cachedMirrorCountChanged)
  Q_PROPERTY(int cachedMirrorEnabledCount READ cached_mirror_enabled_count NOTIFY cachedMirrorEnabledCountChanged)
  Q_PROPERTY(int cachedTeamCount READ cached_team_count NOTIFY cachedTeamCountChanged)
  Q_PROPERTY(int cachedInvitationCount READ cached_invitation_count NOTIFY cachedInvitationCountChanged)
  Q_PROPERTY(int cachedConflictCount READ cached_conflict_count NOTIFY cachedConflictCountChanged)
  Q_PROPERTY(bool cachedIsMarblewickCloudConnected READ cached_is_marblewick_cloud_connected NOTIFY
                 cachedIsMarblewickCloudConnectedChanged)
  Q_PROPERTY(std::optional<std::string> cachedMarblewickCloudEmail READ cached_marblewick_cloud_email NOTIFY
                 cachedMarblewickCloudEmailChanged)
  Q_PROPERTY(GitHubSyncStatus cachedGitHubStatus READ cached_github_status NOTIFY cachedGitHubStatusChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(std::optional<RemotelyDeletedItem> remotelyDeletedItem READ remotely_deleted_item NOTIFY
                 remotelyDeletedItemChanged)
  Q_PROPERTY(
      std::optional<std::string> editingTagsForNoteId READ editing_tags_for_note_id NOTIFY editingTagsForNoteIdChanged)
  Q_PROPERTY(std::optional<std::string> editingWorkspacesForNoteId READ editing_workspaces_for_note_id NOTIFY
                 editingWorkspacesForNoteIdChanged)
  Q_PROPERTY(std::optional<models::Directory> selectedDirectory READ selected_directory NOTIFY selectedDirectoryChanged)
  Q_PROPERTY(bool isOnline READ is_online NOTIFY isOnlineChanged)
  Q_PROPERTY(bool isDaemonRunning READ is_daemon_running NOTIFY isDaemonRunningChanged)
  Q_PROPERTY(int activeSyncCount READ active_sync_count NOTIFY activeSyncCountChanged)
  Q_PROPERTY(std::optional<int> currentSyncStep READ current_sync_step NOTIFY currentSyncStepChanged)
  Q_PROPERTY(std::optional<int> totalSyncSteps READ total_sync_steps NOTIFY totalSyncStepsChanged)
  Q_PROPERTY(
      std::optional<models::Date> lastSyncCompletedAt READ last_sync_completed_at NOTIFY lastSyncCompletedAtChanged)
  Q_PROPERTY(int consecutiveSyncFailures READ consecutive_sync_failures NOTIFY consecutiveSyncFailuresChanged)
  Q_PROPERTY(std::optional<std::string> lastSyncError READ last_sync_error NOTIFY lastSyncErrorChanged)
  Q_PROPERTY(std::optional<std::string> syncPhase READ sync_phase NOTIFY syncPhaseChanged)
  Q_PROPERTY(PermanentSyncFailures permanentlyFailedSyncNotes READ permanently_failed_sync_notes NOTIFY
                 permanentlyFailedSyncNotesChanged)
  Q_PROPERTY(bool showSyncExhaustionAlert READ show_sync_exhaustion_alert NOTIFY showSyncExhaustionAlertChanged)
  Q_PROPERTY(bool isSupabaseConnected READ is_supabase_connected NOTIFY isSupabaseConnectedChanged)
  // The cloud refused this device's session (a sign-out elsewhere ends
  // every session of the user): shown until the user answers or signs in.
  Q_PROPERTY(bool cloudSessionEnded READ cloud_session_ended NOTIFY cloudSessionEndedChanged)
  // A note is open and was read whole: Save writes only then.
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)

  Q_PROPERTY(QAbstractListModel* directories READ directories CONSTANT)
  Q_PROPERTY(QAbstractListModel* treeItems READ tree_items CONSTANT)
  Q_PROPERTY(QAbstractListModel* workspaces READ workspaces CONSTANT)
  Q_PROPERTY(QAbstractListModel* allWorkspacesForDisplay READ all_workspaces_for_display CONSTANT)
  Q_PROPERTY(QAbstractListModel* tags READ tags CONSTANT)
  Q_PROPERTY(QAbstractListModel* mirrors READ mirrors CONSTANT)
  Q_PROPERTY(QAbstractListModel* cachedDevices READ cached_devices CONSTANT)

 public:
  explicit AppState(AppStateOptions options, QObject* parent = nullptr);
  ~AppState() override;

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  [[nodiscard]] bridge::MarblewickCore& core() noexcept { return core_; }
  [[nodiscard]] const platform::UserPaths& paths() const noexcept { return options_.paths; }
  [[nodiscard]] const platform::Clock& clock() const noexcept { return *options_.clock; }
  [[nodiscard]] platform::Sleeper& sleeper() const noexcept { return *options_.sleeper; }
  // The cloud services that are made over this state's own core, handed in
  // once it is built and before it starts; each outlives the state.
  void attach_core_cloud_services(services::TeamService* teams, services::DeviceService* devices) {
    options_.cloud.teams = teams;
    options_.cloud.devices = devices;
  }

  [[nodiscard]] bool is_initialized() const noexcept { return is_initialized_; }
  void set_is_initialized(bool value) { publish(is_initialized_, std::move(value), &AppState::isInitializedChanged); }
  [[nodiscard]] const std::optional<models::Directory>& root_directory() const noexcept { return root_directory_; }
  void set_root_directory(std::optional<models::Directory> value) {
    publish(root_directory_, std::move(value), &AppState::rootDirectoryChanged);
  }
  [[nodiscard]] const ffi::DictationState& dictation_state() const noexcept { return dictation_state_; }
  void set_dictation_state(ffi::DictationState value) {
    publish(dictation_state_, std::move(value), &AppState::dictationStateChanged);
  }
  [[nodiscard]] const std::optional<std::string>& selected_note_id() const noexcept { return selected_note_id_; }
  void set_selected_note_id(std::optional<std::string> value) {
    publish(selected_note_id_, std::move(value), &AppState::selectedNoteIdChanged);
  }
  [[nodiscard]] const std::optional<models::Note>& selected_note() const noexcept { return selected_note_; }
  void set_selected_note(std::optional<models::Note> value) {
    publish(selected_note_, std::move(value), &AppState::selectedNoteChanged);
  }
  [[nodiscard]] bool metadata_was_hidden() const noexcept { return metadata_was_hidden_; }
  void set_metadata_was_hidden(bool value) {
    publish(metadata_was_hidden_, std::move(value), &AppState::metadataWasHiddenChanged);
  }
  [[nodiscard]] bool selected_note_remotely_modified() const noexcept { return selected_note_remotely_modified_; }
  void set_selected_note_remotely_modified(bool value) {
    publish(selected_note_remotely_modified_, std::move(value), &AppState::selectedNoteRemotelyModifiedChanged);
  }
  [[nodiscard]] const std::optional<std::string>& remote_modifying_device_name() const noexcept {
    return remote_modifying_device_name_;
  }
  void set_remote_modifying_device_name(std::optional<std::string> value) {
    publish(remote_modifying_device_name_, std::move(value), &AppState::remoteModifyingDeviceNameChanged);
  }
  [[nodiscard]] const std::optional<std::string>& error_message() const noexcept { return error_message_; }
  void set_error_message(std::optional<std::string> value) {
    publish(error_message_, std::move(value), &AppState::errorMessageChanged);
  }
  [[nodiscard]] const std::optional<std::string>& database_locked_message() const noexcept {
    return database_locked_message_;
  }
  void set_database_locked_message(std::optional<std::string> value) {
    publish(database_locked_message_, std::move(value), &AppState::databaseLockedMessageChanged);
  }
  [[nodiscard]] bool show_conflict_resolution_ui() const noexcept { return sync_status_.show_conflict_resolution_ui(); }
  void set_show_conflict_resolution_ui(bool value) { sync_status_.set_show_conflict_resolution_ui(value); }
  [[nodiscard]] const std::optional<std::string>& cached_user_email() const noexcept { return cached_user_email_; }
  void set_cached_user_email(std::optional<std::string> value) {
    publish(cached_user_email_, std::move(value), &AppState::cachedUserEmailChanged);
  }
  [[nodiscard]] int cached_mirror_count() const noexcept { return cached_mirror_count_; }
  void set_cached_mirror_count(int value) {
    publish(cached_mirror_count_, std::move(value), &AppState::cachedMirrorCountChanged);
  }
  [[nodiscard]] int cached_mirror_enabled_count() const noexcept { return cached_mirror_enabled_count_; }
  void set_cached_mirror_enabled_count(int value) {
    publish(cached_mirror_enabled_count_, std::move(value), &AppState::cachedMirrorEnabledCountChanged);
  }
  [[nodiscard]] int cached_team_count() const noexcept { return cached_team_count_; }
  void set_cached_team_count(int value) {
    publish(cached_team_count_, std::move(value), &AppState::cachedTeamCountChanged);
  }
  [[nodiscard]] int cached_invitation_count() const noexcept { return cached_invitation_count_; }
  void set_cached_invitation_count(int value) {
    publish(cached_invitation_count_, std::move(value), &AppState::cachedInvitationCountChanged);
  }
  [[nodiscard]] int cached_conflict_count() const noexcept { return cached_conflict_count_; }
  void set_cached_conflict_count(int value) {
    publish(cached_conflict_count_, std::move(value), &AppState::cachedConflictCountChanged);
  }
  [[nodiscard]] bool cached_is_marblewick_cloud_connected() const noexcept {
    return cached_is_marblewick_cloud_connected_;
  }
  void set_cached_is_marblewick_cloud_connected(bool value) {
    publish(cached_is_marblewick_cloud_connected_, std::move(value),
            &AppState::cachedIsMarblewickCloudConnectedChanged);
  }
  [[nodiscard]] const std::optional<std::string>& cached_marblewick_cloud_email() const noexcept {
    return cached_marblewick_cloud_email_;
  }
  void set_cached_marblewick_cloud_email(std::optional<std::string> value) {
    publish(cached_marblewick_cloud_email_, std::move(value), &AppState::cachedMarblewickCloudEmailChanged);
  }
  [[nodiscard]] const GitHubSyncStatus& cached_github_status() const noexcept { return cached_github_status_; }
  void set_cached_github_status(GitHubSyncStatus value) {
    publish(cached_github_status_, std::move(value), &AppState::cachedGitHubStatusChanged);
  }
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  void set_is_loading(bool value) { publish(is_loading_, std::move(value), &AppState::isLoadingChanged); }
  [[nodiscard]] const std::optional<RemotelyDeletedItem>& remotely_deleted_item() const noexcept {
    return remotely_deleted_item_;
  }
  void set_remotely_deleted_item(std::optional<RemotelyDeletedItem> value) {
    publish(remotely_deleted_item_, std::move(value), &AppState::remotelyDeletedItemChanged);
  }
  [[nodiscard]] const std::optional<std::string>& editing_tags_for_note_id() const noexcept {
    return editing_tags_for_note_id_;
  }
  void set_editing_tags_for_note_id(std::optional<std::string> value) {
    publish(editing_tags_for_note_id_, std::move(value), &AppState::editingTagsForNoteIdChanged);
  }
  [[nodiscard]] const std::optional<std::string>& editing_workspaces_for_note_id() const noexcept {
    return editing_workspaces_for_note_id_;
  }
  void set_editing_workspaces_for_note_id(std::optional<std::string> value) {
    publish(editing_workspaces_for_note_id_, std::move(value), &AppState::editingWorkspacesForNoteIdChanged);
  }
  [[nodiscard]] const std::optional<models::Directory>& selected_directory() const noexcept {
    return selected_directory_;
  }
  void set_selected_directory(std::optional<models::Directory> value) {
    publish(selected_directory_, std::move(value), &AppState::selectedDirectoryChanged);
  }
  [[nodiscard]] bool is_online() const noexcept override { return is_online_; }
  void set_is_online(bool value) { publish(is_online_, std::move(value), &AppState::isOnlineChanged); }
  [[nodiscard]] bool is_daemon_running() const noexcept { return daemon_.is_daemon_running(); }
  // The sync's status is its own part's (sync_status.hpp); these read and
  // write it, and its changes are the state's.
  [[nodiscard]] SyncStatus& sync_status() noexcept { return sync_status_; }
  [[nodiscard]] const SyncStatus& sync_status() const noexcept { return sync_status_; }
  [[nodiscard]] int active_sync_count() const noexcept override { return sync_status_.active_sync_count(); }
  void set_active_sync_count(int value) { sync_status_.set_active_sync_count(value); }
  [[nodiscard]] const std::optional<int>& current_sync_step() const noexcept override {
    return sync_status_.current_sync_step();
  }
  void set_current_sync_step(std::optional<int> value) { sync_status_.set_current_sync_step(value); }
  [[nodiscard]] const std::optional<int>& total_sync_steps() const noexcept override {
    return sync_status_.total_sync_steps();
  }
  void set_total_sync_steps(std::optional<int> value) { sync_status_.set_total_sync_steps(value); }
  [[nodiscard]] const std::optional<models::Date>& last_sync_completed_at() const noexcept override {
    return sync_status_.last_sync_completed_at();
  }
  void set_last_sync_completed_at(std::optional<models::Date> value) {
    sync_status_.set_last_sync_completed_at(value);
  }
  [[nodiscard]] int consecutive_sync_failures() const noexcept override {
    return sync_status_.consecutive_sync_failures();
  }
  void set_consecutive_sync_failures(int value) { sync_status_.set_consecutive_sync_failures(value); }
  [[nodiscard]] const std::optional<std::string>& last_sync_error() const noexcept override {
    return sync_status_.last_sync_error();
  }
  void set_last_sync_error(std::optional<std::string> value) { sync_status_.set_last_sync_error(std::move(value)); }
  [[nodiscard]] const std::optional<std::string>& sync_phase() const noexcept override {
    return sync_status_.sync_phase();
  }
  void set_sync_phase(std::optional<std::string> value) { sync_status_.set_sync_phase(std::move(value)); }
  [[nodiscard]] const PermanentSyncFailures& permanently_failed_sync_notes() const noexcept override {
    return sync_status_.permanently_failed_sync_notes();
  }
  void set_permanently_failed_sync_notes(PermanentSyncFailures value) {
    sync_status_.set_permanently_failed_sync_notes(std::move(value));
  }
  [[nodiscard]] bool show_sync_exhaustion_alert() const noexcept override {
    return sync_status_.show_sync_exhaustion_alert();
  }
  void set_show_sync_exhaustion_alert(bool value) override { sync_status_.set_show_sync_exhaustion_alert(value); }
  [[nodiscard]] bool is_supabase_connected() const noexcept { return sync_status_.connected(); }
  // A connection made (a sign-in) also ends the notice of an ended session.
  void set_is_supabase_connected(bool value) {
    if (value) set_cloud_session_ended(false);
    sync_status_.set_connected(value);
  }
  [[nodiscard]] bool cloud_session_ended() const noexcept override { return cloud_session_ended_; }
  void set_cloud_session_ended(bool value) {
    publish(cloud_session_ended_, std::move(value), &AppState::cloudSessionEndedChanged);
  }
  [[nodiscard]] bool can_save() const noexcept { return can_save_; }

  [[nodiscard]] IdListModel<models::Directory>* directories() noexcept { return &directories_; }
  [[nodiscard]] IdListModel<models::TreeItem>* tree_items() noexcept { return &tree_items_; }
  [[nodiscard]] IdListModel<models::Workspace>* workspaces() noexcept { return &workspaces_; }
  [[nodiscard]] IdListModel<models::WorkspaceDisplayItem>* all_workspaces_for_display() noexcept {
    return &all_workspaces_for_display_;
  }
  [[nodiscard]] IdListModel<models::Tag>* tags() noexcept { return &tags_; }
  [[nodiscard]] IdListModel<models::FileMirror>* mirrors() noexcept { return &mirrors_; }
  [[nodiscard]] IdListModel<models::Device>* cached_devices() noexcept { return &cached_devices_; }

  // ---- start-up (startup.cpp) ----
  // From constructed to working: the daemon stopped, the notebook opened in
  // the configuration directory, the device registered and the notebook
  // loaded. A second call while one runs, or after one succeeded, returns at
  // once; failures end in errorMessage or databaseLockedMessage.
  QCoro::Task<void> initialize();
  // The steps after the notebook opened; isInitialized only once they did.
  QCoro::Task<bridge::CoreResult<void>> finish_initialization();
  // Signed out the core refuses, which is logged and passed over.
  QCoro::Task<void> register_device();
  // The tree, workspaces, tags, mirrors and user settings, read at once and
  // awaited in that order; the first failure is the result.
  QCoro::Task<bridge::CoreResult<void>> load_initial_data();
  void start_mirror_sync_timer();
  void start_mirror_source_watcher();
  // The cloud's share of the start-up, which needs a connected session;
  // nothing while one runs (sync_session()).
  void start_initial_sync() { sync_session_.start_initial_sync(); }
  QCoro::Task<void> enable_realtime_subscriptions() { return sync_session_.enable_realtime_subscriptions(); }
  void start_network_monitor();

  // ---- mirror sync and the network's return (mirror_sync.cpp) ----
  // Every enabled mirror synced by the core at once. A failure with a
  // reason counts the mirror failed in mirror_syncs, a success takes it
  // out; a failed call is only logged.
  QCoro::Task<void> perform_mirror_sync();
  // One pass of the mirror timer, started and not awaited.
  void check_mirror_sync();
  // That pass: when the core says a periodic sync is due, it runs now, or,
  // offline, is left for the network's return
  // (a pass owed on reconnection, in mirror_syncs).
  QCoro::Task<void> periodic_mirror_check();
  // Every enabled mirror of the core's list synced side by side; the list's
  // failure is the result, a mirror's failure its failed result.
  QCoro::Task<bridge::CoreResult<std::vector<models::MirrorSyncResult>>> refresh_mirrors();
  // The mirrors synced side by side, the results in the order the syncs end.
  QCoro::Task<std::vector<models::MirrorSyncResult>> mirror_sync_group_body(std::vector<models::FileMirror> mirrors);
  // One mirror's sync; a failed call is a failed result with its text.
  QCoro::Task<models::MirrorSyncResult> sync_mirror_task(models::FileMirror mirror);
  // The monitor's transitions: isOnline follows, and a restored network
  // starts the reconnection sync, not awaited.
  void handle_network_change(bool was_online, bool is_online);
  void handle_network_restored();
  // The machine woke from sleep: machineWoke, for the parts of the
  // application that reconnect after one.
  void handle_wake();
  // The mirrors' share of the reconnection pass (live_changes()): the pass
  // owed while offline run, then each mirror whose sync failed on the
  // network tried again; a sign-out meanwhile (a generation other than
  // `generation`) ends it.
  QCoro::Task<void> sync_mirrors_after_reconnection(int generation);
  // (The catch-up after the connection or the network came back is
  // live_changes().perform_reconnection_sync.)

  // ---- timers and the tree (tree.cpp) ----
  void stop_all_timers_and_tasks();
  void stop_mirror_source_watcher();
  // Publishes the root and the tree only when they changed; the indexes
  // always. The open note's and the selected folder's disappearance end in
  // remotelyDeletedItem.
  QCoro::Task<bridge::CoreResult<void>> load_tree() override;
  [[nodiscard]] bool directory_exists(const std::string& id) const;

  // ---- the other loads (loads.cpp) ----
  QCoro::Task<bridge::CoreResult<void>> load_workspaces() override;
  QCoro::Task<bridge::CoreResult<void>> load_tags() override;
  QCoro::Task<bridge::CoreResult<void>> load_mirrors();
  // The mirrors as the core has them, published nowhere.
  QCoro::Task<bridge::CoreResult<std::vector<models::FileMirror>>> refresh_cached_mirror_counts();
  // The notebook keeps no settings row of its own: one comes only from the
  // cloud, which the signed-out start-up reads as none.
  QCoro::Task<bridge::CoreResult<void>> load_user_settings();
  // A settings row read: cached, and its display mode made this machine's.
  void apply_user_settings(ffi::FfiUserSettings settings);
  // The personal workspaces and, with a connected session, the shared ones
  // of the user's teams.
  QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>> list_workspaces_for_current_user();
  // `items` followed by the shared workspaces of every team of the user;
  // signed out, the rows gathered so far.
  QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>> append_shared_workspaces(
      services::TeamService& teams, std::vector<models::WorkspaceDisplayItem> items);

  // ---- notes and folders (notes.cpp) ----
  // Opens the note; a failed read leaves no note open and Save off, with
  // "Failed to load note: " and the reason in errorMessage. A note whose
  // file another program deleted opens with deleted_file_text.
  QCoro::Task<void> open_note(std::string id);
  // A new note in the notes folder of the configuration directory (made
  // owner-only), under the core's next unique name; a name taken meanwhile
  // is passed over for the next one. The core writes the file and its
  // mapping; nothing is written over them here.
  QCoro::Task<bridge::CoreResult<models::Note>> create_untitled_note(std::string directory_id);
  // The text as the note's file must hold it: a sealed note's text sealed
  // with the vault's key (it fails while the vault is locked), unless it
  // is sealed already. The core's versioned write stores what it is given.
  QCoro::Task<bridge::CoreResult<std::string>> text_for_file(bool sealed_note, std::string text);
  // The editor, the one holder of the open note's typed text, holds what
  // is not written yet.
  [[nodiscard]] bool has_unsaved_changes() const { return editor_has_unsaved_edits_; }
  // The main window's editor tells whether it holds edits it has not
  // written; a closed editor reports false.
  void set_editor_has_unsaved_edits(bool unsaved) noexcept { editor_has_unsaved_edits_ = unsaved; }
  [[nodiscard]] bool editor_has_unsaved_edits() const noexcept { return editor_has_unsaved_edits_; }
  // A window that edits one note opened or closed: while it is open a
  // deletion of the note from elsewhere waits (note_windows). A
  // window never closed is let go after note_modal_timeout.
  void note_modal_opened(const std::string& note_id);
  void note_modal_closed(const std::string& note_id);
  // The configuration directory's "notes"; none without one.
  [[nodiscard]] std::optional<std::filesystem::path> notes_folder() const;

  // ---- the settings cache (settings_cache.cpp) ----
  // Every cached value rewritten; a value that cannot be read shows as
  // none, zero or disconnected.
  QCoro::Task<void> preload_settings_cache();
  QCoro::Task<bridge::CoreResult<std::vector<models::Device>>> fetch_devices();
  QCoro::Task<std::optional<std::string>> fetch_current_user_email();
  QCoro::Task<CloudAccountStatus> fetch_cloud_account_status();
  QCoro::Task<bridge::CoreResult<std::vector<models::ConflictInfo>>> load_unresolved_conflicts();
  QCoro::Task<bridge::CoreResult<GitHubSyncStatus>> load_github_status();
  QCoro::Task<TeamCounts> fetch_team_counts();

  // Now on the state's clock, as the published dates hold it.
  [[nodiscard]] models::Date now_date() const;

  // One more cloud operation in flight, and one fewer (never below none).

  // ---- the session's sync, run by sync_session() (sync/sync_session.cpp) ----
  // The bulk pull (its mark kept: the caller ends it) and its end, for the
  // reconnection pass; the sealing push after encryption is set up.
  QCoro::Task<SyncOutcome> pull_all_notes_from_cloud() { return sync_session_.pull_all(); }
  void begin_pull() { sync_session_.begin_pull(); }
  void end_pull() { sync_session_.end_pull(); }
  QCoro::Task<void> seal_cloud_notes() { return sync_session_.seal_cloud_notes(); }
  // The initial sync's retry, owed or not, run now.
  QCoro::Task<void> perform_initial_sync_retry() { return sync_session_.retry_initial_sync(); }
  // A key file here (or one that cannot be told missing): a sealed note
  // waits for its unlock rather than for a recovery key.
  [[nodiscard]] bool vault_here();

  // ---- changes from other devices (live/), run by live_changes() ----
  // What the open note's editor and selection do when another device
  // changes or deletes the note (live/open_note_changes.cpp).
  // Another device's update of the open note, handed to the core through
  // live_changes(): the editor follows it when it holds nothing unsaved,
  // else the next save meets the other device's version.
  QCoro::Task<void> follow_open_note_change(services::realtime::NoteRowChange change) override;
  // The open note sealed elsewhere with a key this device lacks: the editor
  // closed with the locked note's message; its closing save writes what it
  // typed (its edits wait here for the recovery key).
  QCoro::Task<void> close_note_sealed_elsewhere(std::string note_id);
  // The open note deleted elsewhere: remotelyDeletedItem set, the editor's
  // text kept until the user saves it as a new note or lets it go.
  void clear_selection_for_remotely_deleted_note(const std::string& note_id) override;
  QCoro::Task<bridge::CoreResult<models::Note>> save_remotely_deleted_note_as_new();
  void discard_remotely_deleted_note();
  // Whether the note deleted elsewhere left text that is not in any note:
  // what the editor held that was never written.
  [[nodiscard]] bool remotely_deleted_note_keeps_text() const;
  // The editor closed on the note deleted elsewhere could not save its
  // text, and kept it in `recovery_file`: that text is the one offered
  // (the file goes once the user has chosen). False, and nothing taken,
  // when the file is not of that note or another note is open.
  bool take_text_of_remotely_deleted_note(const std::filesystem::path& recovery_file);
  // The selected folder deleted elsewhere: remotelyDeletedItem set, the
  // open note stays open.
  void clear_selection_for_remotely_deleted_directory(const std::string& directory_id) override;
  [[nodiscard]] bool is_note_open(const std::string& note_id) const override { return selected_note_id_ == note_id; }
  // The alert of a deleted item shows.
  [[nodiscard]] bool deletion_alert_shown() const override { return remotely_deleted_item_.has_value(); }
  // The alert for the deleted note of this name whose text is kept.
  void show_kept_text_of_deleted_note(std::string name) override {
    set_remotely_deleted_item(RemotelyDeletedItem{std::move(name), "note"});
  }
  // The settings views' reload, a quiet time after a team change
  // (settings_cache.cpp).
  void schedule_settings_preload();
  static constexpr std::chrono::milliseconds settings_preload_delay{500};

  // ---- sync bookkeeping (sync/sync_queue.cpp), over push_queues() ----
  // A conflict's notice stays until the conflicts are settled: another
  // note's push clears only what it says of earlier failures.
  void record_sync_success(const std::string& note_id, std::optional<std::int64_t> version);
  // A conflict settled: its notice goes once the notebook holds none.
  QCoro::Task<void> conflict_settled();
  // The push queues' pass and deletions, for the syncs that run them.
  QCoro::Task<void> process_sync_retry_queue() { return push_queues_.run_pass(); }
  QCoro::Task<void> push_queued_deletions() { return push_queues_.push_deletions(); }
  // "Retry All": the notes and deletions given up queued again, one pass.
  QCoro::Task<void> retry_all_failed_notes();
  [[nodiscard]] std::string sync_exhaustion_message() const;
  void dismiss_sync_exhaustion_alert() override;
  // The given-up notes dismissed without a retry: the list empties, and
  // each note stays left unsynced until a later push of it succeeds.
  void dismiss_permanently_failed_notes();
  [[nodiscard]] bool is_note_left_unsynced(const std::string& note_id) const {
    return left_unsynced_note_ids_.contains(note_id);
  }
  // Arms the one retry timer while any queue holds something.
  void start_sync_retry_timer_if_needed() { push_queues_.arm_retry_timer(); }
  // On activation and reconnection: the backoff reset, a due initial-sync
  // retry run, and one pass over the queues.
  QCoro::Task<void> retry_failed_syncs();
  // The queues' total, as the settings show it.
  [[nodiscard]] int pending_retry_count() const override;

  // ---- cloud pushes (sync/cloud_push.cpp) ----
  // A note's push went up: the open note's next save goes over what the
  // push left, and the note counts as synced.
  QCoro::Task<void> record_note_pushed(std::string note_id);
  QCoro::Task<void> reload_note_from_server(std::string note_id);
  // A version of the note restored (note_history()): the open note shows
  // it, unless its editor holds unsaved edits, whose save is then a
  // conflict rather than a write over the restore unseen.
  QCoro::Task<void> show_restored_note(std::string note_id);
  // A merge written over the note (note_history()): the open note's next
  // save goes over the merge's version.
  QCoro::Task<void> follow_merged_note(std::string note_id);
  // Files made notes, then the new ones pushed.
  QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files(
      std::vector<std::string> file_paths, ffi::FfiInjectionMethod method, std::string root_directory_id);
  QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> track_discovered_files_via_toml(
      std::vector<std::string> file_paths, ffi::FfiTomlConfigType config_type, std::string root_directory_id,
      std::optional<std::string> project_root);
  // The tree reloaded, then the notes of the folder that were not there
  // before pushed (a registration that made none pushes nothing).
  QCoro::Task<void> push_new_notes(std::string root_directory_id, std::set<std::string> earlier,
                                   std::uint64_t registered);
  // Signed in with automatic sync on: pushes may start.
  [[nodiscard]] bool can_push() const override;

  // ---- manual sync (sync_session()) and sync settings (sync/manual_sync.cpp) ----
  // Never fails: problems end in lastSyncError, or signed out in
  // errorMessage.
  QCoro::Task<void> sync_now() override { return sync_session_.sync_now(); }
  QCoro::Task<SyncOutcome> run_full_sync() override { return sync_session_.run_full_sync(); }
  QCoro::Task<void> request_sync() override { return sync_session_.sync_now(); }
  // Automatic sync on or off, kept on this machine and, signed in, in the
  // cloud's settings row; every push asks it.
  QCoro::Task<SettingsOutcome> set_sync_enabled(bool enabled) override;
  [[nodiscard]] bool is_sync_enabled() const override;
  QCoro::Task<void> save_note_display_mode(bool show_file_name);
  QCoro::Task<SettingsOutcome> update_user_settings(std::optional<std::string> git_remote,
                                                    std::optional<std::string> git_branch);
  QCoro::Task<void> retry_permanently_failed_notes() override;
  // The settings stored: on this machine, and in the cloud when signed in
  // (first, so that a refused write changes nothing).
  QCoro::Task<SettingsOutcome> store_user_settings(ffi::FfiUserSettings settings);

  // ---- GitHub, updates and sign-out (sync/account.cpp) ----
  // Trimmed and checked (a name is matched whole), an empty branch
  // "main", then handed to the core.
  QCoro::Task<std::expected<void, std::variant<GitHubError, bridge::CallError>>> set_github_repo_config(
      std::string owner, std::string repo, std::string branch);
  QCoro::Task<bridge::CoreResult<std::string>> check_for_updates(std::string server_url, std::string channel);
  // Signed out in the core, then every piece of cloud work stopped and
  // forgotten; the notebook, the mirrors and their timer stay.
  QCoro::Task<bridge::CoreResult<void>> reset_after_sign_out();
  // The cloud no longer takes the session this device holds (ended by a
  // sign-out elsewhere, or past renewal): shown signed out
  // (cloudSessionEnded), its cloud work stopped, while what waits to go up
  // stays queued for the sync of the next sign-in. Nothing while signed out.
  void end_cloud_session();
  // end_cloud_session when `error` is the cloud's refusal of the session:
  // true then, false for any other failure.
  bool end_refused_session(const bridge::CallError& error) override;
  // What sign-out stops: everything of stop_all_timers_and_tasks but the
  // local mirror and daemon timers.
  void stop_cloud_timers_and_tasks();

  // ---- the views' providers (providers/) ----
  // Notes and folders (providers/notes_provider.cpp): the core first, then
  // the tree reloaded where it shows the change, then the push.
  ProviderTask<std::vector<models::Note>> search_notes(std::string query) override;
  ProviderTask<std::vector<models::Note>> recent_notes(std::uint32_t limit) override;
  ProviderTask<std::vector<models::Directory>> directory_tree(std::optional<std::string> excluding_id) override;
  ProviderTask<models::Directory> fetch_root_directory() override;
  ProviderTask<std::vector<models::TreeItem>> tree(std::string root_directory_id) override;
  ProviderTask<std::vector<models::TreeItem>> load_full_tree() override;
  ProviderTask<models::Directory> create_directory(std::string parent_id, std::string name) override;
  ProviderTask<models::Note> create_note(std::string directory_id, std::string name, std::string content) override;
  ProviderTask<void> rename_note(std::string id, std::string name) override;
  ProviderTask<void> delete_note(std::string id) override;
  ProviderTask<void> delete_directory(std::string id) override;
  ProviderTask<void> move_note(std::string id, std::string to_directory) override;
  ProviderTask<models::Directory> rename_directory(std::string id, std::string name) override;
  ProviderTask<void> move_directory(std::string id, std::optional<std::string> to_parent) override;
  ProviderTask<void> set_note_alias(std::string id, std::optional<std::string> alias) override;
  ProviderTask<bool> is_descendant(std::string directory_id, std::string ancestor_id) override;
  ProviderTask<std::vector<models::NoteTagAssociation>> all_note_tags() override;
  ProviderTask<std::vector<models::NoteWorkspaceAssociation>> all_note_workspaces() override;
  ProviderTask<void> reorder_note(std::string id, std::int64_t sort_order) override;
  ProviderTask<void> reorder_directory(std::string id, std::int64_t sort_order) override;
  ProviderTask<bool> toggle_note_pin(std::string id) override;
  ProviderTask<bool> is_note_sync_enabled(std::string id) override;
  ProviderTask<bool> set_note_sync(std::string id, bool enabled) override;
  // The open note closed, as after its deletion.
  void clear_selected_note();
  // Remembers the open note about to go as deleted with edits
  // (edited_note), or none when its editor holds nothing unsaved.
  void remember_open_note_deleted_with_edits();

  // Every note of the notebook, in the tree's order, for the sharing views
  // (through teams(); loads.cpp).
  ProviderTask<std::vector<models::Note>> fetch_all_notes();

  // The editor (providers/editor_provider.cpp).
  ProviderTask<models::Note> load_note(std::string id) override;
  ProviderTask<models::DisplayContent> display_content(std::string id) override;
  // The edited display text with the hidden metadata block put back.
  ProviderTask<std::string> restore_content(std::string id, std::string edited);
  ProviderTask<std::optional<models::DisplayContent>> deleted_file_text(std::string id) override;
  ProviderTask<NoteFileFound> note_file(std::string id) override;
  // note_file once the note's file is gone from its recorded place.
  ProviderTask<NoteFileFound> note_file_elsewhere(std::string id);
  ProviderTask<void> choose_note_file(std::string id, std::string file) override;
  ProviderTask<std::int64_t> save_content(std::string id, std::string content, std::int64_t expected_version,
                                          std::optional<std::string> base_text, bool skip_version_check,
                                          bool shown) override;

  // ---- constants ----
  static constexpr std::chrono::milliseconds realtime_note_debounce_interval = LiveChanges::note_debounce_interval;
  static constexpr std::chrono::milliseconds sync_debounce_interval = NotePushes::debounce_interval;
  static constexpr int max_sync_retry_attempts = PushQueues::max_attempts;
  static constexpr std::chrono::seconds base_sync_retry_interval = PushQueues::base_retry_interval;
  static constexpr std::chrono::seconds max_sync_retry_interval = PushQueues::max_retry_interval;
  static constexpr int max_initial_sync_retry_attempts = SyncSession::max_initial_sync_retry_attempts;
  static constexpr std::chrono::seconds note_modal_timeout{30};

  // ---- the parts it owns, each keeping its state behind its methods ----
  // This machine's choice of listing notes by file name; none until made.
  [[nodiscard]] std::optional<bool> show_file_name() const { return local_preferences_.show_file_name(); }
  // This machine's preferences file, for the settings panes that keep a
  // choice in it.
  [[nodiscard]] LocalPreferences& local_preferences() noexcept { return local_preferences_; }
  // The background sync daemon: its service, the start-up's hand-over,
  // the health checks and the last lifecycle failure (daemon_control.hpp).
  [[nodiscard]] DaemonControl& daemon() noexcept { return daemon_; }
  [[nodiscard]] const DaemonControl& daemon() const noexcept { return daemon_; }
  // Dictation's settings, models and permissions (dictation_control.hpp).
  [[nodiscard]] DictationControl& dictation() noexcept { return dictation_; }
  // The agents' pings and the answers queued for them (ping/ping_answers.hpp).
  [[nodiscard]] PingAnswers& pings() noexcept { return pings_; }
  // The notebook's at-rest encryption (vault.hpp).
  [[nodiscard]] Vault& vault() noexcept { return vault_; }
  // The core's error log, for bug reports (error_log.hpp).
  [[nodiscard]] ErrorLog& error_log() noexcept { return error_log_; }
  // Teams, their members and invitations and the shared workspaces, each
  // the team service's (teams.hpp).
  [[nodiscard]] Teams& teams() noexcept { return teams_; }
  // A note's versions and the notebook's conflicts (note_history.hpp).
  [[nodiscard]] NoteHistory& note_history() noexcept { return note_history_; }
  // Tags and workspaces, for their views and the note list's filter
  // (labels.hpp).
  [[nodiscard]] Labels& labels() noexcept { return labels_; }
  // What the note and folder details sheets show (note_details.hpp).
  [[nodiscard]] NoteDetails& note_details() noexcept { return note_details_; }
  // The network's reachability, once the start-up made its monitor.
  [[nodiscard]] const NetworkMonitor* network_monitor() const noexcept { return network_monitor_.get(); }
  // The mirror syncs the state starts itself (mirror_syncs.hpp).
  [[nodiscard]] MirrorSyncs& mirror_syncs() noexcept { return mirror_syncs_; }
  [[nodiscard]] const MirrorSyncs& mirror_syncs() const noexcept { return mirror_syncs_; }
  // The notebook as last loaded, by id (notebook_index.hpp).
  [[nodiscard]] NotebookIndex& notebook_index() noexcept { return notebook_index_; }
  [[nodiscard]] const NotebookIndex& notebook_index() const noexcept { return notebook_index_; }
  // The windows that edit one note or folder (note_windows.hpp).
  [[nodiscard]] NoteWindows& note_windows() noexcept { return note_windows_; }
  [[nodiscard]] const NoteWindows& note_windows() const noexcept { return note_windows_; }
  // The pushes waiting to be tried again and their passes, and the folder
  // and deletion pushes that queue themselves (sync/push_queues.hpp).
  [[nodiscard]] PushQueues& push_queues() noexcept { return push_queues_; }
  [[nodiscard]] const PushQueues& push_queues() const noexcept { return push_queues_; }
  // The notes on their way up, pushed by the part (sync/note_pushes.hpp).
  [[nodiscard]] NotePushes& note_pushes() noexcept { return note_pushes_; }
  [[nodiscard]] const NotePushes& note_pushes() const noexcept { return note_pushes_; }
  // The tag and workspace changes and the label links on their way up,
  // sent in order (sync/label_orders.hpp).
  [[nodiscard]] LabelOrders& label_orders() noexcept { return label_orders_; }
  [[nodiscard]] const LabelOrders& label_orders() const noexcept { return label_orders_; }
  // This session's sync with the cloud, run by the part: its generation,
  // the initial sync and its retries, the bulk pull and push, the user's
  // own syncs and the failures counted (sync/sync_session.hpp).
  [[nodiscard]] SyncSession& sync_session() noexcept { return sync_session_; }
  [[nodiscard]] const SyncSession& sync_session() const noexcept { return sync_session_; }
  // The synced settings, this device's id and the settings views' reload
  // (settings_cache.hpp).
  [[nodiscard]] SettingsCache& settings_cache() noexcept { return settings_cache_; }
  [[nodiscard]] const SettingsCache& settings_cache() const noexcept { return settings_cache_; }
  // The note open in the editor: the text and version its edits build on,
  // and the note deleted here with unsaved edits (edited_note.hpp).
  [[nodiscard]] EditedNote& edited_note() noexcept { return edited_note_; }
  [[nodiscard]] const EditedNote& edited_note() const noexcept { return edited_note_; }
  // The changes from other devices, handed to the core by the part, the
  // feeds it opens and its reconnection pass (live/live_changes.hpp).
  [[nodiscard]] LiveChanges& live_changes() noexcept { return live_changes_; }
  [[nodiscard]] const LiveChanges& live_changes() const noexcept { return live_changes_; }

 signals:
  // The synced display mode changed show_file_name: the lists reload it.
  void noteDisplayPreferenceChanged();
  void isInitializedChanged();
  void rootDirectoryChanged();
  void dictationStateChanged();
  void selectedNoteIdChanged();
  void selectedNoteChanged();
  // Another device's change of the open note is being written to its file;
  // `openNoteWriteEnded` follows whatever the outcome. The editor's watcher
  // does not take that write for another program's.
  void openNoteWriteStarted(const std::string& note_id);
  // `written`: what the file holds now, which a clean editor shows without
  // reading it; none when nothing is known of what was written, and the
  // file tells as after any write.
  void openNoteWriteEnded(const std::string& note_id, const std::optional<mw::state::WrittenNote>& written);
  void metadataWasHiddenChanged();
  void selectedNoteRemotelyModifiedChanged();
  void remoteModifyingDeviceNameChanged();
  void errorMessageChanged();
  void databaseLockedMessageChanged();
  void showConflictResolutionUIChanged();
  void cachedUserEmailChanged();
  void cachedMirrorCountChanged();
  void cachedMirrorEnabledCountChanged();
  void cachedTeamCountChanged();
  void cachedInvitationCountChanged();
  void cachedConflictCountChanged();
  void cachedIsMarblewickCloudConnectedChanged();
  void cachedMarblewickCloudEmailChanged();
  void cachedGitHubStatusChanged();
  void isLoadingChanged();
  void remotelyDeletedItemChanged();
  // A tree load found the notes' tags changed (their rows may not have):
  // the outline shows them again.
  void noteTagsChanged();
  void editingTagsForNoteIdChanged();
  void editingWorkspacesForNoteIdChanged();
  void selectedDirectoryChanged();
  void isOnlineChanged();
  void isDaemonRunningChanged();
  void activeSyncCountChanged();
  void currentSyncStepChanged();
  void totalSyncStepsChanged();
  void lastSyncCompletedAtChanged();
  void consecutiveSyncFailuresChanged();
  void lastSyncErrorChanged();
  void syncPhaseChanged();
  void permanentlyFailedSyncNotesChanged();
  void leftUnsyncedNotesChanged();
  void showSyncExhaustionAlertChanged();
  void isSupabaseConnectedChanged();
  void cloudSessionEndedChanged();
  void canSaveChanged();
  void machineWoke();
  // A team or invitation changed in the cloud: the team views reload.
  void teamsChanged();

 private:
  // Runs `tick` every `interval` until `handle` is cancelled or the state
  // is gone; the waits go through the injected Sleeper.
  void start_repeating(const TaskHandle& handle, std::chrono::nanoseconds interval, void (AppState::*tick)());
  // The cloud's timers and pending tasks cancelled and forgotten.
  void cancel_cloud_work();
  // The open note's name, alias and pin as the tree just read them.
  void follow_selected_note_names();
  void fail_start_up(const bridge::CallError& error);
  void close_note_after_failure();
  void set_can_save(bool value) { publish(can_save_, value, &AppState::canSaveChanged); }
  // create_untitled_note without its push, for a caller that writes the
  // note's text first: a push running meanwhile moves the version that
  // write is made over.
  QCoro::Task<bridge::CoreResult<models::Note>> make_untitled_note(std::string directory_id);
  // The one rule of every save of a note's text: `text` (the whole file's text) is written only over a note
  // that still shows `base_text`, the display text the edits started
  // from. Then it goes over the note's version whatever it is now (this
  // device's own push or a metadata change moves the version and leaves
  // the text). Other text under `expected_version` was written by another
  // program: changedOnDisk, nothing written (the payload names the copy
  // when the edits went beside the file). Other text under another
  // version is another device's: the versioned write over
  // `expected_version` records the conflict (conflictDetected, its id).
  // Without `base_text` the text goes over `expected_version` alone. The
  // new version on success, which the open note's record (EditedNote)
  // takes with the text when `id` is the open note; a push follows.
  // `shown`: `text` is the display text, and the core puts the block it
  // hid back in the same call.
  struct SeenTextWrite {
    // No version: the stored one.
    std::optional<std::int64_t> expected_version;
    std::optional<std::string> base_text;
    bool shown = false;
    // The edits an outside change kept from the file go beside it, under
    // its first free conflict-copy name (sealed as the note is, without
    // the note's id block): changedOnDisk carries the copy's path.
    bool keep_edits_beside = false;
    // A file another program deleted is written anew at the note's place.
    bool recreate_missing = false;
  };
  QCoro::Task<ProviderResult<std::int64_t>> write_over_seen_text(std::string id, std::string text,
                                                                  SeenTextWrite write);

  template <class T>
  void publish(T& field, T value, void (AppState::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
  }

  AppStateOptions options_;
  bridge::MarblewickCore core_;
  LocalPreferences local_preferences_;
  std::unique_ptr<NetworkMonitor> network_monitor_;
  DaemonControl daemon_;
  DictationControl dictation_;
  PingAnswers pings_;
  Vault vault_;
  ErrorLog error_log_;
  Teams teams_;
  NoteHistory note_history_;
  Labels labels_;
  NoteDetails note_details_;
  MirrorSyncs mirror_syncs_;
  NotebookIndex notebook_index_;
  NoteWindows note_windows_;
  SyncStatus sync_status_;
  PushQueues push_queues_;
  NotePushes note_pushes_;
  LabelOrders label_orders_;
  SyncSession sync_session_;
  SettingsCache settings_cache_;
  EditedNote edited_note_;
  LiveChanges live_changes_;

  bool is_initialized_ = false;
  std::optional<models::Directory> root_directory_;
  ffi::DictationState dictation_state_;
  std::optional<std::string> selected_note_id_;
  std::optional<models::Note> selected_note_;
  bool metadata_was_hidden_ = false;
  bool selected_note_remotely_modified_ = false;
  std::optional<std::string> remote_modifying_device_name_;
  std::optional<std::string> error_message_;
  std::optional<std::string> database_locked_message_;
  bool editor_has_unsaved_edits_ = false;
  std::optional<std::string> cached_user_email_;
  int cached_mirror_count_ = 0;
  int cached_mirror_enabled_count_ = 0;
  int cached_team_count_ = 0;
  int cached_invitation_count_ = 0;
  int cached_conflict_count_ = 0;
  bool cached_is_marblewick_cloud_connected_ = false;
  std::optional<std::string> cached_marblewick_cloud_email_;
  GitHubSyncStatus cached_github_status_;
  bool is_loading_ = false;
  std::optional<RemotelyDeletedItem> remotely_deleted_item_;
  // The notes' tags as the last tree load read them.
  std::optional<std::vector<models::NoteTagAssociation>> loaded_note_tags_;
  std::optional<std::string> editing_tags_for_note_id_;
  std::optional<std::string> editing_workspaces_for_note_id_;
  std::optional<models::Directory> selected_directory_;
  bool is_online_ = true;
  std::set<std::string> left_unsynced_note_ids_;
  bool cloud_session_ended_ = false;
  bool can_save_ = false;

  IdListModel<models::Directory> directories_;
  IdListModel<models::TreeItem> tree_items_;
  IdListModel<models::Workspace> workspaces_;
  IdListModel<models::WorkspaceDisplayItem> all_workspaces_for_display_;
  IdListModel<models::Tag> tags_;
  IdListModel<models::FileMirror> mirrors_;
  IdListModel<models::Device> cached_devices_;
};

}  // namespace mw::state
