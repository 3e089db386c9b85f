// The initial sync: the notebook brought level with the cloud at start,
// its retry with backoff, the bulk pull and push every sync path shares,
// and the opening of the realtime feeds.

#include <QPointer>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
// Named, not anonymous: the pull's coroutine frame holds these.
namespace initial_sync_steps {

using LabelPull = QCoro::Task<bridge::CoreResult<ffi::FfiSyncAllResult>> (bridge::MarblewickCore::*)();

// Steps 3 to 6 of the pull: the labels and their links, each on its own.
struct LabelPullStep {
  // Position shown out of pull_steps; steps 1 and 2 are set by hand in pull_all_notes_from_cloud.
  int step;
  const char* phase;
  LabelPull pull;
  // This and failed_text are format strings read at run time, so the compiler does not check them.
  // Each takes one argument: the count here, the error's description there.
  const char* pulled_text;
  const char* failed_text;
  // Put before the description in the result's errors, so that the user can tell which step
  // failed.
  const char* prefix;
};

// Run in this order, so the tags and workspaces are pulled before the assignments that link notes
// to them. A step added here needs pull_steps raised too.
constexpr LabelPullStep label_pull_steps[] = {
    {3, "Pulling tags...", &bridge::MarblewickCore::pull_all_tags_from_cloud, "Pulled {} tags from cloud",
     "Failed to pull tags from cloud: {}", "Tags: "},
    {4, "Pulling workspaces...", &bridge::MarblewickCore::pull_all_workspaces_from_cloud,
     "Pulled {} workspaces from cloud", "Failed to pull workspaces from cloud: {}", "Workspaces: "},
    {5, "Pulling note tags...", &bridge::MarblewickCore::pull_all_note_tags_from_cloud,
     "Pulled {} note-tag assignments from cloud", "Failed to pull note-tag assignments from cloud: {}", "Note tags: "},
    {6, "Pulling note workspaces...", &bridge::MarblewickCore::pull_all_note_workspaces_from_cloud,
     "Pulled {} note-workspace assignments from cloud", "Failed to pull note-workspace assignments from cloud: {}",
     "Note workspaces: "},
};

// Whatever way the initial sync's pass ends, a sync waiting for it goes on.
struct InitialSyncPass {
  // Uses the state without a check, so it must be built while the state is alive.
  explicit InitialSyncPass(QPointer<AppState> of) : state(std::move(of)) { state->sync_session().initial_pass_began(); }
  // A copy would end the same pass a second time.
  InitialSyncPass(const InitialSyncPass&) = delete;
  InitialSyncPass& operator=(const InitialSyncPass&) = delete;
  // The state may have been destroyed while the pass waited. The mark is lowered before the
  // signal, so a slot that asks finds no pass running.
  ~InitialSyncPass() {
    if (!state) return;
    state->sync_session().initial_pass_ended();
    emit state->initialSyncEnded();
  }
  QPointer<AppState> state;
};

}  // namespace initial_sync_steps

namespace {

// The two steps set by hand and the four of label_pull_steps.
constexpr int pull_steps = 6;

// Fallback for the waits of the bulk pull and push when the state is destroyed meanwhile.
models::MarblewickError gone_error() {
  return models::MarblewickError{models::MarblewickErrorKind::invalidState, "the application state is gone"};
}

// A device that holds no key file has no vault to unlock: the key comes
// from the device that sealed them.
std::string encrypted_skips_text(std::int64_t skipped, bool key_file_here) {
  // Two notes skipped with the key file here give "2 encrypted note(s) skipped. Unlock vault to
  // sync."
  return std::to_string(skipped) + " encrypted note(s) skipped. " +
         (key_file_here ? "Unlock vault to sync." : "Import the recovery key (Settings → Security) to sync.");
}

}  // namespace

// Wall time cut to whole microseconds, taken from the clock in the options and not from the system
// directly.
models::Date AppState::now_date() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(options_.clock->wall_now());
}

void AppState::start_initial_sync() {
  // Two passes at once would pull twice.
  if (sync_session_.is_initial_pass_running()) return;
  // Not awaited: it runs up to its first real wait and goes on later, with the pass already marked
  // as running if sync is on.
  perform_initial_sync();
}

// Pulls, then pushes, then reports. A failed pull skips the push; a failure of either is shown,
// counted and followed by a scheduled retry. Errors of single notes or labels come inside a
// successful result and are only reported.
QCoro::Task<void> AppState::perform_initial_sync() {
  auto& log = app_state_log();
  if (!is_sync_enabled()) {
    // The user turned cloud sync off: nothing goes up or comes down.
    log.info("Cloud sync is off: initial sync skipped");
    co_return;
  }
  QPointer<AppState> self(this);
  // Optional so that the pass can be ended before the coroutine does; the destructor still ends it
  // on other ways out.
  std::optional<initial_sync_steps::InitialSyncPass> pass;
  pass.emplace(self);
  // Signing out moves the generation on, so comparing this number after a wait tells whether the
  // session is still the same.
  const int generation = sync_session_.generation();
  warn_if_vault_locked();

  std::optional<models::MarblewickError> failure;
  auto pulled = co_await bound(self, pull_and_reload_tree());
  if (!pulled) {
    failure = pulled.error();
  } else {
    if (pulled->synced > 0) log.info("Pulled {} notes from cloud", pulled->synced);
    report_pull_errors(pulled->errors);
  }
  if (!failure && sync_session_.is_current(generation)) {
    auto pushed = co_await bound(self, sync_all_notes_to_cloud());
    if (!pushed) {
      failure = pushed.error();
    } else {
      if (pushed->synced > 0) log.info("Pushed {} notes to cloud", pushed->synced);
      report_push_errors(pushed->errors);
      // Both results hold values here: this branch is reached only when the pull and the push
      // succeeded.
      report_encrypted_skips(*pulled, *pushed);
      report_conflicts_made(*pushed);
    }
  }
  // The pull left its flag up so that it covers the push as well; it is lowered here whether or
  // not either failed.
  end_pull();
  // Ended before the check for a sign-out, so those waiting for the pass go on in that case too.
  pass.reset();
  // Signed out meanwhile: what this pass found belongs to no session.
  if (!sync_session_.is_current(generation) || cloud_session_ended_) co_return;
  if (failure) {
    log.error("Initial sync failed: {}", failure->description());
    handle_initial_sync_failure(*failure);
    schedule_initial_sync_retry();
  }
  // What waited in the queues (kept over an ended session, or from the
  // last run) is tried again from here.
  start_sync_retry_timer_if_needed();
  // Not awaited: the feeds open on their own.
  enable_realtime_subscriptions();
}

// Only a warning: the sync goes on. A status that cannot be read is passed over.
void AppState::warn_if_vault_locked() {
  auto status = core_.get_encryption_status();
  if (!status) return;
  if (status->is_configured && !status->is_unlocked) {
    app_state_log().error("Vault is locked - encrypted notes will be skipped during sync");
    set_last_sync_error(std::optional<std::string>("Vault is locked. Unlock to sync encrypted notes."));
  }
}

void AppState::report_pull_errors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  // Replaces the message that stands, the locked vault's included, while the push's reports are
  // added below it.
  set_last_sync_error(std::optional<std::string>(sync_failure_message(errors)));
}

void AppState::report_push_errors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  append_last_sync_error(sync_failure_message(errors));
}

// The larger count is taken, not the sum: three skipped by the pull and the same three by the push
// are reported as 3, not 6.
void AppState::report_encrypted_skips(const models::SyncAllResult& pulled, const models::SyncAllResult& pushed) {
  // A note whose text waits for the key is skipped by the pull and by the
  // push: one note, not two.
  const std::int64_t skipped = std::max(pulled.encrypted_skipped_vault_locked, pushed.encrypted_skipped_vault_locked);
  if (skipped < 1) return;
  append_last_sync_error(encrypted_skips_text(skipped, vault_here()));
}

// Besides the message, this brings up the conflict view.
void AppState::report_conflicts_made(const models::SyncAllResult& pushed) {
  if (pushed.conflicts_created <= 0) return;
  app_state_log().info("The push made {} conflict(s)", pushed.conflicts_created);
  set_show_conflict_resolution_ui(true);
  append_last_sync_error(sync_conflict_text);
}

void AppState::handle_initial_sync_failure(const models::MarblewickError& error) {
  set_last_sync_error(std::optional<std::string>("Initial sync failed: " + error.description()));
  increment_consecutive_sync_failures();
}

void AppState::increment_consecutive_sync_failures() {
  const models::Date now = now_date();
  // The session decides, from the time, whether this failure counts; if not, the shown number
  // stays as it is.
  if (!sync_session_.count_failure(now)) return;
  set_consecutive_sync_failures(consecutive_sync_failures_ + 1);
}

// next_retry gives the attempt's number, its delay and its timer, or nothing once the attempts are
// used up; then no further retry is scheduled from here.
void AppState::schedule_initial_sync_retry() {
  auto& log = app_state_log();
  const auto retry = sync_session_.next_retry();
  if (!retry) {
    log.error("Initial sync retry limit reached ({} attempts)", max_initial_sync_retry_attempts);
    return;
  }
  log.info("Scheduling initial sync retry #{} in {}s", retry->attempt, retry->delay.count());
  start_one_shot(retry->timer, retry->delay, &AppState::perform_initial_sync_retry);
}

// The same pull and push as the first pass, but without an InitialSyncPass, so initialSyncEnded is
// not emitted. Each way out after the pull lowers the pull flag, which pull_all_notes_from_cloud
// leaves up.
QCoro::Task<void> AppState::perform_initial_sync_retry() {
  auto& log = app_state_log();
  // Asked again because the user may have signed out or switched sync off during the delay.
  if (!is_supabase_connected_ || !is_sync_enabled()) co_return;
  QPointer<AppState> self(this);
  const int generation = sync_session_.generation();
  sync_session_.initial_sync_owed();
  log.info("Performing initial sync retry attempt #{}", sync_session_.retry_attempts());

  std::optional<models::MarblewickError> failure;
  models::SyncAllResult pushed_result;
  auto pulled = co_await bound(self, pull_and_reload_tree());
  if (!pulled) {
    failure = pulled.error();
  } else if (pulled->synced > 0) {
    log.info("Retry pulled {} notes from cloud", pulled->synced);
  }
  if (!failure && sync_session_.is_current(generation)) {
    auto pushed = co_await bound(self, sync_all_notes_to_cloud());
    if (!pushed) {
      failure = pushed.error();
    } else {
      if (pushed->synced > 0) log.info("Retry pushed {} notes to cloud", pushed->synced);
      pushed_result = std::move(*pushed);
    }
  }
  // The session ended during the waits: its outcome is neither shown nor counted, and no retry
  // follows.
  if (!sync_session_.is_current(generation) || cloud_session_ended_) {
    end_pull();
    co_return;
  }
  if (failure) {
    end_pull();
    log.error("Initial sync retry failed: {}", failure->description());
    set_last_sync_error(std::optional<std::string>("Sync failed: " + failure->description()));
    increment_consecutive_sync_failures();
    schedule_initial_sync_retry();
    co_return;
  }
  sync_session_.retry_succeeded();
  set_consecutive_sync_failures(0);
  // Cleared before the conflicts are reported, since that report adds to the message and would
  // otherwise be wiped.
  set_last_sync_error(std::nullopt);
  report_conflicts_made(pushed_result);
  co_await bound(self, enable_realtime_subscriptions());
  log.info("Initial sync retry succeeded");
  // Lowered only after the feeds were opened; deletions held until now are handled from here.
  end_pull();
}

// Returns with the pull flag still up, on success and on failure alike, so the caller must call
// end_pull when its own work is done. If the notes fail, the labels are not tried.
QCoro::Task<SyncOutcome> AppState::pull_all_notes_from_cloud() {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  // What was deleted here goes first: the pull would bring it back.
  co_await bound(self, push_queued_deletions(), std::unexpected(gone_error()));
  begin_pull();
  begin_sync_operation();
  set_total_sync_steps(pull_steps);
  // The folders come down with the notes: step 1 has no call of its own.
  set_sync_phase(std::optional<std::string>("Pulling directories..."));
  set_current_sync_step(1);
  set_sync_phase(std::optional<std::string>("Pulling notes..."));
  set_current_sync_step(2);
  auto notes = co_await bound(self, core_.pull_all_notes_from_cloud(), std::unexpected(gone_error()));
  if (!notes) {
    (void)end_refused_session(notes.error());
    finish_pull_operation(true);
    co_return std::unexpected(bridge::to_model(notes.error()));
  }
  auto result = bridge::to_model(*notes);
  // The core's result can also fail to convert; that ends the pull like a failed call.
  if (!result) {
    finish_pull_operation(true);
    co_return std::unexpected(std::move(result.error()));
  }
  keep_texts_of_notes_deleted_elsewhere(result->deleted_with_unsynced_text);

  // A failed label step does not stop the next ones. Its text joins the errors of a successful
  // result: a tags step failing with "no route" adds "Tags: no route".
  std::vector<std::string> failures;
  for (const auto& step : initial_sync_steps::label_pull_steps) {
    set_sync_phase(std::optional<std::string>(step.phase));
    set_current_sync_step(step.step);
    auto pulled = co_await bound(self, (core_.*step.pull)(), std::unexpected(gone_error()));
    if (pulled) {
      if (pulled->synced != 0) log.info(fmt::runtime(step.pulled_text), pulled->synced);
      continue;
    }
    const std::string description = bridge::to_model(pulled.error()).description();
    log.error(fmt::runtime(step.failed_text), description);
    failures.push_back(step.prefix + description);
  }
  set_last_sync_completed_at(now_date());

  // The labels shown follow what came down; a failed reload leaves them.
  (void)co_await bound(self, load_tags(), std::unexpected(gone_error()));
  (void)co_await bound(self, load_workspaces(), std::unexpected(gone_error()));

  for (auto& failure : failures) result->errors.push_back(std::move(failure));
  finish_pull_operation(true);
  co_return std::move(*result);
}

// The tree is reloaded only if something came down; no notes but two folders is enough. A failed
// reload turns the whole outcome into a failure, and the initial sync then does not push.
QCoro::Task<SyncOutcome> AppState::pull_and_reload_tree() {
  QPointer<AppState> self(this);
  auto pulled = co_await bound(self, pull_all_notes_from_cloud(), std::unexpected(gone_error()));
  if (!pulled || (pulled->synced == 0 && pulled->directories_synced == 0)) co_return pulled;
  auto reloaded = co_await bound(self, load_tree(), std::unexpected(gone_error()));
  if (!reloaded) co_return std::unexpected(bridge::to_model(reloaded.error()));
  co_return pulled;
}

// finish_push_operation is called on both ways out, to match begin_sync_operation. The completion
// time moves only when the push succeeded.
QCoro::Task<SyncOutcome> AppState::sync_all_notes_to_cloud() {
  QPointer<AppState> self(this);
  begin_sync_operation();
  auto pushed = co_await bound(self, core_.sync_all_notes_to_cloud(), std::unexpected(gone_error()));
  if (!pushed) {
    (void)end_refused_session(pushed.error());
    finish_push_operation();
    co_return std::unexpected(bridge::to_model(pushed.error()));
  }
  set_last_sync_completed_at(now_date());
  finish_push_operation();
  co_return bridge::to_model(*pushed);
}

// Sealing has no call of its own here: it is the ordinary bulk push of all notes. Failure is only
// logged.
QCoro::Task<void> AppState::seal_cloud_notes() {
  auto& log = app_state_log();
  if (!can_push()) {
    log.info("Encryption set up; the notes are sealed in the cloud with the next sync");
    co_return;
  }
  QPointer<AppState> self(this);
  auto pushed = co_await bound(self, sync_all_notes_to_cloud());
  if (!pushed) {
    log.warn("Encryption set up; sealing the notes in the cloud failed, the next sync tries again: {}",
             pushed.error().description());
    co_return;
  }
  log.info("Encryption set up; the notes in the cloud are sealed synced={} failed={}", pushed->synced, pushed->failed);
}

QCoro::Task<void> AppState::enable_realtime_subscriptions() {
  auto& log = app_state_log();
  // There is no wait between this check and subscribing_began, so two calls cannot both get past
  // it.
  if (sync_session_.is_initial_sync_complete() || live_changes_.is_subscribing()) co_return;
  if (options_.cloud.realtime == nullptr) {
    log.info("Realtime subscriptions: no realtime service");
    co_return;
  }
  if (!is_supabase_connected_) {
    // Signed out there is nothing to watch; a sign-in opens them.
    log.info("Realtime subscriptions: not connected to the cloud");
    co_return;
  }
  QPointer<AppState> self(this);
  live_changes_.subscribing_began();
  const int generation = sync_session_.generation();
  RealtimeFeeds& feeds = *options_.cloud.realtime;
  // Feeds still open from before are closed first, so that none is subscribed twice.
  for (const char* key : {"notes", "directories", "tags", "workspaces"}) {
    co_await bound(self, feeds.unsubscribe(key));
  }
  bool any_joined = false;
  for (auto subscribe : feed_subscriptions()) {
    // Awaited before it is combined with any_joined, so each feed is tried even after one has
    // opened. One open feed is enough.
    const bool joined = co_await bound(self, (this->*subscribe)());
    any_joined = any_joined || joined;
  }
  live_changes_.subscribing_ended();
  // After a sign-out during the waits, the sync must not be marked complete for a session that is
  // gone.
  if (!sync_session_.is_current(generation) || !is_supabase_connected_) co_return;
  if (!any_joined) {
    // Offline, say: the reconnection opens them again.
    log.error("Realtime subscriptions: no feed could be opened");
    co_return;
  }
  // Reached only with a feed open; without this mark, a later call passes the first check and
  // tries again.
  sync_session_.initial_sync_completed();
  log.info("Note/directory realtime subscriptions enabled after initial sync");
}

void AppState::begin_pull() {
  sync_session_.pull_began();
  // The pull brings the other changes; a deletion it cannot see.
  live_changes_.pull_began();
}

// The flag goes down first, then the deletions held during the pull are handled one by one.
// Handling one can wait, so the flag is checked before each: with a and b held and a pull
// beginning during a, b is held again until that pull ends.
void AppState::end_pull() {
  sync_session_.pull_ended();
  if (live_changes_.none_held_over_pull()) return;
  [](QPointer<AppState> self, std::set<std::string> held) -> QCoro::Task<void> {
    for (const std::string& id : held) {
      if (!self || self->sync_session().is_pulling()) {
        // Another pull began meanwhile: the rest wait for its end.
        if (self) self->live_changes_.hold_deletion_over_pull(id);
        continue;
      }
      co_await self->handle_remote_note_delete(id);
    }
  }(QPointer<AppState>(this), live_changes_.take_deletions_held_over_pull());
}

// With keep_pull_flag the step display is cleared but deletions stay held, for a caller that goes
// on to push; without it the pull ends here.
void AppState::finish_pull_operation(bool keep_pull_flag) {
  if (!keep_pull_flag) end_pull();
  end_sync_operation();
  set_sync_phase(std::nullopt);
  set_current_sync_step(std::nullopt);
  set_total_sync_steps(std::nullopt);
}

// A push sets no phase or steps, so there is nothing else to clear.
void AppState::finish_push_operation() { end_sync_operation(); }

// Keeps the earlier message: "A" followed by "B" is shown as two lines, A above B.
void AppState::append_last_sync_error(const std::string& text) {
  if (!last_sync_error_) {
    set_last_sync_error(std::optional<std::string>(text));
    return;
  }
  set_last_sync_error(std::optional<std::string>(*last_sync_error_ + "\n" + text));
}

// Stopping the handle during the wait means fire is not called; once it has begun, the token is
// not looked at again. As in start_repeating, values are passed as parameters so that the
// coroutine's frame keeps them.
void AppState::start_one_shot(const TaskHandle& handle, std::chrono::nanoseconds delay,
                              QCoro::Task<void> (AppState::*fire)()) {
  [](QPointer<AppState> self, platform::Sleeper& sleeper, std::stop_token stop, std::chrono::nanoseconds wait,
     QCoro::Task<void> (AppState::*on_fire)()) -> QCoro::Task<void> {
    if (!co_await bound(self, wait_on(sleeper, wait, stop))) co_return;
    co_await ((*self).*on_fire)();
  }(QPointer<AppState>(this), *options_.sleeper, handle.token(), delay, fire);
}

}  // namespace mw::state
