/*
 * Builds the application's central state object by wiring its parts to one another, and takes it
 * down by stopping outstanding work before the core goes. The core's runtime is started ahead of
 * the first core, unless the options mark a test run. The parts hold references to each other and
 * callbacks that capture the AppState, so none of them may outlive it. Once all parts stand, the
 * constructor passes on the signals of the daemon and the sync status as its own.
 */
#include "desktop/state/app_state.hpp"

#include <QStringList>

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

#include "desktop/state/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace {

// Atomic, so that core_runtime_started can be read from any thread without going through the once
// flag.
std::atomic<bool> app_state_runtime_started{false};

void start_core_runtime_once() {
  static std::once_flag started;
  // Callers that arrive together wait for the first one. If the start throws, the flag stays unset
  // and the next caller tries again.
  std::call_once(started, [] {
    bridge::initialize_runtime();
    // Set last, so that true means the runtime's initialisation has returned.
    app_state_runtime_started = true;
  });
}

// An interface test run drives the real application without its run time.
bridge::MarblewickCore core_after_runtime(const AppStateOptions& options) {
  // Either flag alone skips the start, and core_runtime_started then stays false unless another
  // state has started it.
  if (!options.testing && !options.uitesting) start_core_runtime_once();
  return bridge::MarblewickCore();
}

}  // namespace

// False before the first ordinary AppState is made, and also in a process that makes only test
// ones.
bool core_runtime_started() noexcept { return app_state_runtime_started; }

// Matches the whole argument with its letter case: "--uitesting=1" does not count.
bool ui_testing_launch(const QStringList& arguments) { return arguments.contains(QStringLiteral("--uitesting")); }

spdlog::logger& app_state_log() {
  // Cloned on the first call and kept: it writes to the default logger's sinks under its own name,
  // and a default logger set later is not picked up.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AppState");
  return *logger;
}

// Members are initialised in the order the class declares them, not in the order listed here. Some
// parts refer to each other in a circle, as push_queues_ and label_orders_ do, so a part's
// constructor may store such a reference but must not use the other part yet. The initialisers
// read options_, because `options` has been moved from. The sleeper and the clock are dereferenced
// here and must not be null.
AppState::AppState(AppStateOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      core_(core_after_runtime(options_)),
      local_preferences_(options_.paths),
      daemon_(local_preferences_, *options_.sleeper),
      dictation_(options_.dictation),
      pings_(options_.cloud.pings, settings_cache_),
      // The cloud's notes listed locked for want of an imported key come
      // down once it stands, and the notes saved while the vault was
      // locked go up sealed once it is open.
      vault_(
          core_,
          [this] {
            // The callback can come at a time when pushing is not possible; it then does nothing.
            if (can_push()) sync_now();
          },
          [this] { return seal_cloud_notes(); }),
      error_log_(core_),
      teams_({.core = core_,
              .service = options_.cloud.teams,
              .sync_status = sync_status_,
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
               .sync_status = sync_status_,
               .index = notebook_index_,
               .loads = *this,
               .workspace_items = [this] { return list_workspaces_for_current_user(); },
               .orders = label_orders_}),
      note_details_({.core = core_,
                     .index = notebook_index_,
                     .settings = settings_cache_,
                     .tree = [this](std::string directory_id) { return tree(std::move(directory_id)); },
                     .tags = labels_,
                     .workspaces = labels_}),
      sync_status_(*options_.clock),
      push_queues_(options_.paths, {.core = core_,
                                    .sleeper = *options_.sleeper,
                                    .session = sync_session_,
                                    .sync_status = sync_status_,
                                    .gate = *this,
                                    .note_pushes = note_pushes_,
                                    .label_orders = label_orders_}),
      note_pushes_({.core = core_,
                    .sleeper = *options_.sleeper,
                    .session = sync_session_,
                    .queues = push_queues_,
                    .gate = *this,
                    .sync_status = sync_status_,
                    .went_up = [this](std::string note_id) { return record_note_pushed(std::move(note_id)); }}),
      label_orders_({.core = core_,
                     .session = sync_session_,
                     .queues = push_queues_,
                     .gate = *this,
                     .note_pushes = note_pushes_}),
      sync_session_({.core = core_,
                     .sleeper = *options_.sleeper,
                     .status = *this,
                     .sync_status = sync_status_,
                     .gate = *this,
                     .show_failure = [this](std::string error) { set_error_message(std::move(error)); },
                     .vault_here = [this] { return vault_here(); },
                     .loads = *this,
                     .live = live_changes_,
                     .queues = push_queues_}),
      live_changes_({.core = core_,
                     .sleeper = *options_.sleeper,
                     .clock = *options_.clock,
                     .paths = options_.paths,
                     .feeds = options_.cloud.realtime,
                     .session = sync_session_,
                     .windows = note_windows_,
                     .sync_status = sync_status_,
                     .loads = *this,
                     .open_note = *this,
                     .teams_changed =
                         [this](bool counts) {
                           // A team's rename changes only what the team views show.
                           if (counts) schedule_settings_preload();
                           // Sent for both values of `counts`; where the counts changed too, the
                           // preload has been scheduled before any listener runs.
                           emit teamsChanged();
                         },
                     .retry_failed = [this] { return retry_failed_syncs(); },
                     .sync_mirrors = [this](int generation) { return sync_mirrors_after_reconnection(generation); }}) {
  // Connects signal to signal, so listeners need to know only AppState. These connections are made
  // after all parts are built, so a change signalled during a part's construction is not passed
  // on.
  connect(&daemon_, &DaemonControl::runningChanged, this, &AppState::isDaemonRunningChanged);
  connect(&sync_status_, &SyncStatus::connectedChanged, this, &AppState::isSupabaseConnectedChanged);
  connect(&sync_status_, &SyncStatus::activeSyncCountChanged, this, &AppState::activeSyncCountChanged);
  connect(&sync_status_, &SyncStatus::syncPhaseChanged, this, &AppState::syncPhaseChanged);
  connect(&sync_status_, &SyncStatus::currentSyncStepChanged, this, &AppState::currentSyncStepChanged);
  connect(&sync_status_, &SyncStatus::totalSyncStepsChanged, this, &AppState::totalSyncStepsChanged);
  connect(&sync_status_, &SyncStatus::lastSyncCompletedAtChanged, this, &AppState::lastSyncCompletedAtChanged);
  connect(&sync_status_, &SyncStatus::consecutiveSyncFailuresChanged, this, &AppState::consecutiveSyncFailuresChanged);
  connect(&sync_status_, &SyncStatus::lastSyncErrorChanged, this, &AppState::lastSyncErrorChanged);
  connect(&sync_status_, &SyncStatus::permanentlyFailedSyncNotesChanged, this,
          &AppState::permanentlyFailedSyncNotesChanged);
  connect(&sync_status_, &SyncStatus::showSyncExhaustionAlertChanged, this, &AppState::showSyncExhaustionAlertChanged);
  connect(&sync_status_, &SyncStatus::showConflictResolutionUIChanged, this,
          &AppState::showConflictResolutionUIChanged);
  // The Tags and Workspaces windows act on the note in front: opened before
  // any note was, or for another one, they take the one opened now.
  connect(this, &AppState::selectedNoteIdChanged, this, [this] {
    // Reads the member and not a signal argument, so selected_note_id_ must be set before the
    // signal is emitted.
    set_editing_tags_for_note_id(selected_note_id_);
    set_editing_workspaces_for_note_id(selected_note_id_);
  });
}

// Waits on worker threads wake when their handles are cancelled.
AppState::~AppState() {
  // Both hold parts of this object (the core); they go before it does.
  network_monitor_.reset();
  mirror_syncs_.drop_watcher();
  // Has to precede the wait for the pool: a worker still waiting on an uncancelled handle would
  // keep waitForDone, which has no time limit here, from returning.
  stop_all_timers_and_tasks();
  // A blocking call already running on the pool reaches the core through
  // this object; it ends before the core goes. The shell has drained the
  // pool by now; a state made without one has not.
  work::work_pool().waitForDone();
}

// Cuts the clock's time to whole microseconds, the precision of models::Date: a time ending in
// .123456789 s becomes .123456. Taking it from the options' clock lets a test set the time.
models::Date AppState::now_date() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(options_.clock->wall_now());
}

}  // namespace mw::state
