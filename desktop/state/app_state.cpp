#include "desktop/state/app_state.hpp"

#include <QStringList>

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

#include "desktop/state/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace {

std::atomic<bool> app_state_runtime_started{false};

void start_core_runtime_once() {
  static std::once_flag started;
  std::call_once(started, [] {
    bridge::initialize_runtime();
    app_state_runtime_started = true;
  });
}

// An interface test run drives the real application without its run time.
bridge::MarblewickCore core_after_runtime(const AppStateOptions& options) {
  if (!options.testing && !options.uitesting) start_core_runtime_once();
  return bridge::MarblewickCore();
}

}  // namespace

bool core_runtime_started() noexcept { return app_state_runtime_started; }

bool ui_testing_launch(const QStringList& arguments) { return arguments.contains(QStringLiteral("--uitesting")); }

spdlog::logger& app_state_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AppState");
  return *logger;
}

AppState::AppState(AppStateOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      core_(core_after_runtime(options_)),
      local_preferences_(options_.paths),
      daemon_(local_preferences_, *options_.sleeper),
      dictation_(options_.dictation),
      pings_(options_.cloud.pings, [this] { return settings_cache_.device_id(); }),
      // The cloud's notes listed locked for want of an imported key come
      // down once it stands, and the notes saved while the vault was
      // locked go up sealed once it is open.
      vault_(
          core_,
          [this] {
            if (can_push()) sync_now();
          },
          [this] { return seal_cloud_notes(); }),
      error_log_(core_),
      teams_({.core = core_,
              .service = options_.cloud.teams,
              .connected = [this] { return sync_status_.connected(); },
              .all_notes = [this] { return fetch_all_notes(); }}),
      note_history_({.core = core_,
                     .text_for_file = [this](bool sealed_note,
                                             std::string text) { return text_for_file(sealed_note, std::move(text)); },
                     .unresolved_conflicts = [this] { return load_unresolved_conflicts(); },
                     .push_note = [this](const std::string& note_id) { note_pushes_.push_now(note_id); },
                     .restored = [this](std::string note_id) { return show_restored_note(std::move(note_id)); },
                     .merged = [this](std::string note_id) { return follow_merged_note(std::move(note_id)); },
                     .settled = [this] { return conflict_settled(); }}),
      labels_({.core = core_,
               .teams = options_.cloud.teams,
               .connected = [this] { return sync_status_.connected(); },
               .index = notebook_index_,
               .reload_tags = [this] { return load_tags(); },
               .reload_workspaces = [this] { return load_workspaces(); },
               .workspace_items = [this] { return list_workspaces_for_current_user(); },
               .push_label = [this](LabelOrder order) { label_orders_.push(std::move(order)); },
               .push_link = [this](LabelLink link, const std::string& note_id,
                                   const std::string& label_id) { label_orders_.push_link(link, note_id, label_id); }}),
      note_details_({.core = core_,
                     .loaded_folder = [this](const std::string& id) { return notebook_index_.folder(id); },
                     .device_id = [this] { return settings_cache_.device_id(); },
                     .tree = [this](std::string directory_id) { return tree(std::move(directory_id)); },
                     .tags_for_note =
                         [this](std::string note_id) { return labels_.fetch_tags_for_note(std::move(note_id)); },
                     .workspaces_for_note =
                         [this](std::string note_id) { return labels_.fetch_workspaces_for_note(std::move(note_id)); }}),
      push_queues_(options_.paths,
                   {.core = core_,
                    .sleeper = *options_.sleeper,
                    .session = sync_session_,
                    .sync_status = sync_status_,
                    .can_push = [this] { return can_push(); },
                    .online = [this] { return is_online_; },
                    .refused = [this](const bridge::CallError& error) { return end_refused_session(error); },
                    .count_failure = [this] { increment_consecutive_sync_failures(); },
                    .push_note = [this](std::string note_id, int generation) {
                      return note_pushes_.push(std::move(note_id), generation);
                    },
                    .send_label_order = [this](LabelOrder order) { return label_orders_.send(std::move(order)); },
                    .note_given_up =
                        [this](const std::string& note_id, const std::string& error) {
                          auto failed = permanently_failed_sync_notes_;
                          failed[note_id] = error;
                          set_permanently_failed_sync_notes(std::move(failed));
                          set_show_sync_exhaustion_alert(true);
                        },
                    .is_given_up =
                        [this](const std::string& note_id) { return permanently_failed_sync_notes_.contains(note_id); },
                    .deletion_given_up =
                        [this] {
                          emit permanentlyFailedSyncNotesChanged();
                          set_show_sync_exhaustion_alert(true);
                        }}),
      note_pushes_({.core = core_,
                    .sleeper = *options_.sleeper,
                    .session = sync_session_,
                    .retries = push_queues_.notes(),
                    .can_push = [this] { return can_push(); },
                    .sync_status = sync_status_,
                    .refused = [this](const bridge::CallError& error) { return end_refused_session(error); },
                    .failed = [this](const std::string& note_id,
                                     const std::string& error) { record_sync_failure(note_id, error); },
                    .went_up = [this](std::string note_id) { return record_note_pushed(std::move(note_id)); },
                    .conflicted = [this] { show_sync_conflict(); }}),
      label_orders_({.core = core_,
                     .session = sync_session_,
                     .retries = push_queues_.folders_and_labels(),
                     .can_push = [this] { return can_push(); },
                     .failed = [this](const std::string& key,
                                      const std::string& error) { push_queues_.folder_failed(key, error); },
                     .push_note = [this](std::string note_id, int generation) {
                       return note_pushes_.push(std::move(note_id), generation);
                     }}),
      sync_session_({.core = core_,
                     .sleeper = *options_.sleeper,
                     .now = [this] { return now_date(); },
                     .status = *this,
                     .sync_status = sync_status_,
                     .session_ended = [this] { return cloud_session_ended_; },
                     .can_push = [this] { return can_push(); },
                     .show_failure = [this](std::string error) { set_error_message(std::move(error)); },
                     .show_conflicts = [this] { show_sync_conflict(); },
                     .refused = [this](const bridge::CallError& error) { return end_refused_session(error); },
                     .vault_here = [this] { return vault_here(); },
                     .deleted_elsewhere =
                         [this](const std::vector<models::DeletedNoteText>& kept) {
                           live_changes_.keep_texts_of_notes_deleted_elsewhere(kept);
                         },
                     .push_deletions = [this] { return push_queued_deletions(); },
                     .reload_tree = [this] { return load_tree(); },
                     .reload_tags = [this] { return load_tags(); },
                     .reload_workspaces = [this] { return load_workspaces(); },
                     .open_feeds = [this] { return live_changes_.open_feeds(); },
                     .feeds_opening = [this] { return live_changes_.is_subscribing(); },
                     .pull_began = [this] { live_changes_.pull_began(); },
                     .pull_ended = [this] { live_changes_.pull_ended(); },
                     .arm_retries = [this] { start_sync_retry_timer_if_needed(); },
                     .every_note_up = [this] { push_queues_.notes().clear(); },
                     .pending_retries = [this] { return pending_retry_count(); },
                     .retry_pass = [this] { return process_sync_retry_queue(); }}),
      live_changes_({.core = core_,
                     .sleeper = *options_.sleeper,
                     .clock = *options_.clock,
                     .paths = options_.paths,
                     .feeds = options_.cloud.realtime,
                     .session = sync_session_,
                     .windows = note_windows_,
                     .sync_status = sync_status_,
                     .load_tree = [this] { return load_tree(); },
                     .load_tags = [this] { return load_tags(); },
                     .load_workspaces = [this] { return load_workspaces(); },
                     .failed =
                         [this](const std::string& text) {
                           set_last_sync_error(std::optional<std::string>(text));
                           increment_consecutive_sync_failures();
                         },
                     .is_open = [this](const std::string& note_id) { return selected_note_id_ == note_id; },
                     .open_note_changed =
                         [this](services::realtime::NoteRowChange change) {
                           return follow_open_note_change(std::move(change));
                         },
                     .note_deleted =
                         [this](const std::string& note_id) { clear_selection_for_remotely_deleted_note(note_id); },
                     .folder_deleted =
                         [this](const std::string& folder_id) {
                           clear_selection_for_remotely_deleted_directory(folder_id);
                         },
                     .teams_changed =
                         [this](bool counts) {
                           // A team's rename changes only what the team views show.
                           if (counts) schedule_settings_preload();
                           emit teamsChanged();
                         },
                     .deletion_shown = [this] { return remotely_deleted_item_.has_value(); },
                     .show_kept_text =
                         [this](std::string name) {
                           set_remotely_deleted_item(RemotelyDeletedItem{std::move(name), "note"});
                         },
                     .pull = [this] { return pull_all_notes_from_cloud(); },
                     .end_pull = [this] { end_pull(); },
                     .retry_failed = [this] { return retry_failed_syncs(); },
                     .sync_mirrors = [this](int generation) { return sync_mirrors_after_reconnection(generation); }}) {
  connect(&daemon_, &DaemonControl::runningChanged, this, &AppState::isDaemonRunningChanged);
  connect(&sync_status_, &SyncStatus::connectedChanged, this, &AppState::isSupabaseConnectedChanged);
  connect(&sync_status_, &SyncStatus::activeSyncCountChanged, this, &AppState::activeSyncCountChanged);
  connect(&sync_status_, &SyncStatus::syncPhaseChanged, this, &AppState::syncPhaseChanged);
  connect(&sync_status_, &SyncStatus::currentSyncStepChanged, this, &AppState::currentSyncStepChanged);
  connect(&sync_status_, &SyncStatus::totalSyncStepsChanged, this, &AppState::totalSyncStepsChanged);
  connect(&sync_status_, &SyncStatus::lastSyncCompletedAtChanged, this, &AppState::lastSyncCompletedAtChanged);
  connect(&sync_status_, &SyncStatus::consecutiveSyncFailuresChanged, this, &AppState::consecutiveSyncFailuresChanged);
  connect(&sync_status_, &SyncStatus::lastSyncErrorChanged, this, &AppState::lastSyncErrorChanged);
  // The Tags and Workspaces windows act on the note in front: opened before
  // any note was, or for another one, they take the one opened now.
  connect(this, &AppState::selectedNoteIdChanged, this, [this] {
    set_editing_tags_for_note_id(selected_note_id_);
    set_editing_workspaces_for_note_id(selected_note_id_);
  });
}

// Waits on worker threads wake when their handles are cancelled.
AppState::~AppState() {
  // Both hold parts of this object (the core); they go before it does.
  network_monitor_.reset();
  mirror_syncs_.drop_watcher();
  stop_all_timers_and_tasks();
  // A blocking call already running on the pool reaches the core through
  // this object; it ends before the core goes. The shell has drained the
  // pool by now; a state made without one has not.
  work::work_pool().waitForDone();
}

models::Date AppState::now_date() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(options_.clock->wall_now());
}

}  // namespace mw::state
