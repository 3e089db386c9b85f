/*
 * Runs the syncs of a signed-in session: the initial one with its timed retries, the one the user
 * asks for, and a full pull and push whose counts are added up. They share one path: queued
 * deletions go up, notes and labels come down, the tree is read again if something changed, and
 * then all notes go up. A pull stays marked as running through the push that follows, so whoever
 * starts the sequence must call end_pull on its way out. Work compares the generation it began
 * with after its waits, and leaves the session's state alone once a sign-out has moved it on.
 */
#include "desktop/state/sync/sync_session.hpp"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/ffi/ffi_error.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/list_loads.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/sync_provider.hpp"
#include "desktop/state/sync/cloud_gate.hpp"
#include "desktop/state/sync/push_queues.hpp"

namespace mw::state {
// Named, not anonymous: the pull's coroutine frame holds these.
namespace session_pull_steps {

using LabelPull = QCoro::Task<bridge::CoreResult<ffi::FfiSyncAllResult>> (bridge::MarblewickCore::*)();

// Steps 3 to 6 of the pull: the labels and their links, each on its own.
struct LabelPullStep {
  // The number shown as progress, out of pull_steps.
  int step;
  const char* phase;
  LabelPull pull;
  // Both texts are fmt format strings with one placeholder: the count pulled here, the error's
  // description in the next one.
  const char* pulled_text;
  const char* failed_text;
  // Put before the description in the result's error list, so the user can tell which step failed,
  // as in "Tags: ...".
  const char* prefix;
};

// Steps 1 and 2, folders and notes, are announced by pull_all itself, and 3 to 6 come from the
// table below. A step added to the table has to raise this number too.
constexpr int pull_steps = 6;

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

// The error that the coroutines returning a SyncOutcome give to bound for the case that the
// session object has gone during a wait.
models::MarblewickError session_gone() {
  return models::MarblewickError{models::MarblewickErrorKind::invalidState, "the application state is gone"};
}

// A device that holds no key file has no vault to unlock: the key comes
// from the device that sealed them.
std::string encrypted_skips_text(std::int64_t skipped, bool key_file_here) {
  // With 3 skipped and no key file here it reads "3 encrypted note(s) skipped. Import the recovery
  // key ...".
  return std::to_string(skipped) + " encrypted note(s) skipped. " +
         (key_file_here ? "Unlock vault to sync." : "Import the recovery key (Settings → Security) to sync.");
}

}  // namespace session_pull_steps

namespace {

// Also serves as a marker: warn_if_vault_locked compares against this text to choose its log line.
constexpr const char* vault_locked_text = "Vault is locked. Unlock to sync encrypted notes.";
constexpr const char* key_missing_text =
    "Notes wait for the account's encryption key. Import the recovery key (Settings → Security) to sync.";

}  // namespace

// Whatever way the initial sync's pass ends, a sync waiting for it goes on.
struct SyncSession::Pass {
  // The flag is set for the lifetime of this object, so an early return clears it as well. The
  // session must exist when the object is made; by the time it is destroyed it may be gone, which
  // the destructor checks.
  explicit Pass(QPointer<SyncSession> of) : session(std::move(of)) { session->initial_pass_running_ = true; }
  // A copy would end the pass twice, the first time while it is still running.
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  ~Pass() {
    if (!session) return;
    // Cleared before the signal, so that whoever the signal wakes already sees that no pass is
    // running.
    session->initial_pass_running_ = false;
    emit session->initialPassEnded();
  }
  QPointer<SyncSession> session;
};

SyncSession::SyncSession(Parts parts) : parts_(std::move(parts)) {}

void SyncSession::start_initial_sync() {
  // Two passes at once would pull twice.
  if (initial_pass_running_) return;
  // Not awaited. The task runs at once up to its first wait, so with sync enabled the running flag
  // is set before this returns and a second call is turned away.
  run_initial_pass();
}

// Does the first sync after the session begins. A failure is shown, counted and tried again by
// timer, but it does not keep the queues' timer or the feeds from starting.
QCoro::Task<void> SyncSession::run_initial_pass() {
  auto& log = app_state_log();
  if (!parts_.status.is_sync_enabled()) {
    // The user turned cloud sync off: nothing goes up or comes down.
    log.info("Cloud sync is off: initial sync skipped");
    co_return;
  }
  QPointer<SyncSession> self(this);
  // Held in an optional so that the pass can be ended by hand below, before the follow-up work,
  // while an early exit still ends it through the destructor.
  std::optional<Pass> pass;
  pass.emplace(self);
  const int generation = generation_;
  warn_if_vault_locked();

  const PassEnd ended = co_await bound(
      self, pull_then_push(generation, {"Pulled {} notes from cloud", "Pushed {} notes to cloud", true}));
  // The pull is closed before the pass, because ending the pass wakes a waiting sync_now, which
  // should not go on with a pull still marked.
  end_pull();
  pass.reset();
  // Signed out meanwhile: what this pass found belongs to no session.
  if (!is_current(generation) || parts_.gate.cloud_session_ended()) co_return;
  // Does not return: the retry is scheduled, and the steps below run after a failure just as after
  // a success.
  if (ended.failure) {
    log.error("Initial sync failed: {}", ended.failure->description());
    parts_.sync_status.set_last_sync_error(
        std::optional<std::string>("Initial sync failed: " + ended.failure->description()));
    parts_.sync_status.count_failure();
    schedule_retry();
  }
  // What waited in the queues (kept over an ended session, or from the
  // last run) is tried again from here.
  parts_.queues.arm_retry_timer();
  // Not awaited: the feeds open on their own.
  enable_realtime_subscriptions();
}

// The part shared by the initial sync, its retry and sync_now. A null line logs nothing, and
// reports set to false keeps the findings out of the status. The result has three shapes: a
// failure, a finished push in pushed, or neither when a sign-out came between pull and push. The
// pull is still marked on return.
QCoro::Task<SyncSession::PassEnd> SyncSession::pull_then_push(int generation, PassLines lines) {
  auto& log = app_state_log();
  QPointer<SyncSession> self(this);
  PassEnd ended;
  auto pulled = co_await bound(self, pull_and_reload_tree(), ended);
  if (!pulled) {
    ended.failure = pulled.error();
    co_return ended;
  }
  // The text is chosen at run time, so fmt needs the runtime wrapper. A count of 0 is not logged.
  if (lines.pulled != nullptr && pulled->synced > 0) log.info(fmt::runtime(lines.pulled), pulled->synced);
  if (lines.reports) report_pull_errors(pulled->errors);
  // Signed out meanwhile: nothing more goes up for this session.
  if (!is_current(generation)) co_return ended;
  auto pushed = co_await bound(self, push_all(), ended);
  if (!pushed) {
    ended.failure = pushed.error();
    co_return ended;
  }
  if (lines.pushed != nullptr && pushed->synced > 0) log.info(fmt::runtime(lines.pushed), pushed->synced);
  if (lines.reports) {
    // The order matters: the pull's report above replaces the error shown, and these three add
    // their lines below it.
    report_push_errors(pushed->errors);
    report_encrypted_skips(*pulled, *pushed);
    report_conflicts_made(*pushed);
  }
  ended.pushed = std::move(*pushed);
  co_return ended;
}

// A status that cannot be read counts as not locked, and so does a vault that was never
// configured.
bool SyncSession::vault_locked_here() const {
  auto status = parts_.core.get_encryption_status();
  return status && status->is_configured && !status->is_unlocked;
}

// The account's key is looked at first: with another key, or none, unlocking the vault would not
// help, so the locked text is given only when neither applies. Nothing is returned when no note
// has to wait.
std::optional<std::string> SyncSession::key_wait_text() const {
  // What the sign-in or the last sync read of the account's key.
  switch (parts_.core.get_account_key_state()) {
    case ffi::FfiAccountKey::OtherKey:
      return std::string(ffi::other_key_text);
    case ffi::FfiAccountKey::Missing:
      return std::string(key_missing_text);
    default:
      break;
  }
  if (vault_locked_here()) return std::string(vault_locked_text);
  return std::nullopt;
}

void SyncSession::warn_if_vault_locked() {
  const auto text = key_wait_text();
  if (!text) return;
  if (*text == vault_locked_text) {
    app_state_log().error("Vault is locked - encrypted notes will be skipped during sync");
  } else {
    app_state_log().error("Encrypted notes will be skipped during sync: {}", *text);
  }
  // Replaces what was shown, as the pass is just starting; what the push reports later is added
  // after it.
  parts_.sync_status.set_last_sync_error(text);
}

void SyncSession::tell_note_waits_for_vault() const {
  const auto text = key_wait_text();
  if (!text) return;
  const std::optional<std::string>& shown = parts_.sync_status.last_sync_error();
  // The shown error may hold several lines, so the text is searched for inside it. Without this
  // check each waiting note would add the same line again.
  if (shown && shown->find(*text) != std::string::npos) return;
  append_error(*text);
}

void SyncSession::report_pull_errors(const std::vector<std::string>& errors) {
  std::vector<std::string> shown = errors;
  // What a key here that is not the account's cannot open is no vault to
  // unlock: its own words say why.
  if (parts_.core.get_account_key_state() == ffi::FfiAccountKey::OtherKey) {
    std::erase_if(shown, [](const std::string& error) { return is_encryption_sync_message(error); });
  }
  // With another key here, the filter above may have removed everything, and then the error
  // already shown stays.
  if (shown.empty()) return;
  parts_.sync_status.set_last_sync_error(std::optional<std::string>(sync_failure_message(shown)));
}

// Appends instead of replacing, so that the errors of the pull before it remain visible.
void SyncSession::report_push_errors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  append_error(sync_failure_message(errors));
}

void SyncSession::report_encrypted_skips(const models::SyncAllResult& pulled, const models::SyncAllResult& pushed) {
  // A note whose text waits for the key is skipped by the pull and by the
  // push: one note, not two.
  const std::int64_t skipped = std::max(pulled.encrypted_skipped_vault_locked, pushed.encrypted_skipped_vault_locked);
  if (skipped < 1) return;
  // A key here that is not the account's is no vault to unlock.
  if (parts_.core.get_account_key_state() == ffi::FfiAccountKey::OtherKey) {
    tell_note_waits_for_vault();
    return;
  }
  append_error(session_pull_steps::encrypted_skips_text(skipped, parts_.vault_here()));
}

void SyncSession::report_conflicts_made(const models::SyncAllResult& pushed) {
  if (pushed.conflicts_created <= 0) return;
  app_state_log().info("The push made {} conflict(s)", pushed.conflicts_created);
  parts_.sync_status.conflict_made();
  append_error(sync_conflict_text);
}

// Adds the text as a new line under the error shown, or makes it the error when there is none.
void SyncSession::append_error(const std::string& text) const {
  const std::optional<std::string>& shown = parts_.sync_status.last_sync_error();
  if (!shown) {
    parts_.sync_status.set_last_sync_error(std::optional<std::string>(text));
    return;
  }
  parts_.sync_status.set_last_sync_error(std::optional<std::string>(*shown + "\n" + text));
}

// False while the feeds are being opened, since that is the last step of an initial sync and may
// still complete it.
bool SyncSession::is_initial_sync_owed() const { return !initial_sync_complete_ && !parts_.live.is_subscribing(); }

// Takes one attempt from the limit and replaces any timer still waiting, so at most one retry is
// due. Nothing is returned once the limit is reached.
std::optional<SyncSession::Retry> SyncSession::next_retry() {
  if (retry_attempts_ >= max_initial_sync_retry_attempts) return std::nullopt;
  // Doubles with each attempt up to the maximum: the first retry waits the first delay, the second
  // twice that, the third four times. The limit check above also bounds the shift.
  const auto delay = std::min<std::chrono::seconds>(max_initial_sync_retry_delay,
                                                    first_initial_sync_retry_delay * (1 << retry_attempts_));
  ++retry_attempts_;
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_ = TaskHandle{};
  return Retry{.attempt = retry_attempts_, .delay = delay, .timer = *retry_timer_};
}

void SyncSession::schedule_retry() {
  auto& log = app_state_log();
  const auto retry = next_retry();
  if (!retry) {
    log.error("Initial sync retry limit reached ({} attempts)", max_initial_sync_retry_attempts);
    return;
  }
  log.info("Scheduling initial sync retry #{} in {}s", retry->attempt, retry->delay.count());
  // The closure captures nothing because it dies with this statement while the coroutine waits.
  // The timer's handle is passed in, so the wait stops when that timer is cancelled.
  [](QPointer<SyncSession> self, platform::Sleeper& sleeper, TaskHandle timer,
     std::chrono::seconds delay) -> QCoro::Task<void> {
    if (!co_await bound(self, wait_on(sleeper, delay, timer.token()))) co_return;
    co_await self->retry_initial_sync();
  }(QPointer<SyncSession>(this), parts_.sleeper, retry->timer, retry->delay);
}

// Repeats the initial sync without showing its pull and push errors, and either schedules the next
// attempt or puts the counters back. Signed out or with sync switched off, it ends without
// scheduling another.
QCoro::Task<void> SyncSession::retry_initial_sync() {
  auto& log = app_state_log();
  if (!parts_.sync_status.connected() || !parts_.status.is_sync_enabled()) co_return;
  QPointer<SyncSession> self(this);
  const int generation = generation_;
  initial_sync_owed();
  log.info("Performing initial sync retry attempt #{}", retry_attempts_);

  const PassEnd ended = co_await bound(
      self, pull_then_push(generation, {"Retry pulled {} notes from cloud", "Retry pushed {} notes to cloud", false}));
  if (!is_current(generation) || parts_.gate.cloud_session_ended()) {
    end_pull();
    co_return;
  }
  if (ended.failure) {
    end_pull();
    log.error("Initial sync retry failed: {}", ended.failure->description());
    parts_.sync_status.set_last_sync_error(std::optional<std::string>("Sync failed: " + ended.failure->description()));
    parts_.sync_status.count_failure();
    schedule_retry();
    co_return;
  }
  // The retry went through: counted from nothing again, no timer.
  retry_attempts_ = 0;
  // Drops the handle of the timer that led here, and stops one that was still waiting.
  stop_retry_timer();
  parts_.sync_status.set_consecutive_sync_failures(0);
  parts_.sync_status.set_last_sync_error(std::nullopt);
  // Comes after the error is cleared, or the conflict notice would be wiped with it.
  if (ended.pushed) report_conflicts_made(*ended.pushed);
  co_await bound(self, enable_realtime_subscriptions());
  log.info("Initial sync retry succeeded");
  // The pull stays marked until the feeds have been tried, unlike in the first pass, which ends it
  // before opening them.
  end_pull();
}

void SyncSession::stop_retry_timer() {
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_.reset();
}

// Brings everything down in one operation. If the notes fail, the pull fails; if a label step
// fails, its error is added to the result and the next step still runs. Once begin_pull has run,
// the pull is left marked on success and on error alike, for the caller to end.
QCoro::Task<SyncOutcome> SyncSession::pull_all() {
  using session_pull_steps::session_gone;
  QPointer<SyncSession> self(this);
  auto& log = app_state_log();
  // What was deleted here goes first: the pull would bring it back.
  co_await bound(self, parts_.queues.push_deletions(), std::unexpected(session_gone()));
  begin_pull();
  parts_.sync_status.began();
  // The folders come down with the notes: step 1 has no call of its own.
  parts_.sync_status.progress(std::optional<std::string>("Pulling directories..."), 1, session_pull_steps::pull_steps);
  parts_.sync_status.progress(std::optional<std::string>("Pulling notes..."), 2, session_pull_steps::pull_steps);
  auto notes = co_await bound(self, parts_.core.pull_all_notes_from_cloud(), std::unexpected(session_gone()));
  if (!notes) {
    (void)parts_.gate.end_refused_session(notes.error());
    // Every exit after began() goes through this call, so the running operation and its progress
    // do not stay on display.
    finish_pull_operation();
    co_return std::unexpected(bridge::to_model(notes.error()));
  }
  auto result = bridge::to_model(*notes);
  // The answer can arrive and still fail to convert, which ends the pull in the same way as a
  // failed call.
  if (!result) {
    finish_pull_operation();
    co_return std::unexpected(std::move(result.error()));
  }
  parts_.live.keep_texts_of_notes_deleted_elsewhere(result->deleted_with_unsynced_text);

  std::vector<std::string> failures;
  // Belongs to this pull alone. pull_and_reload_tree reads it afterwards, because the label counts
  // are not added to the result's synced number.
  pull_changed_labels_ = false;
  for (const auto& step : session_pull_steps::label_pull_steps) {
    parts_.sync_status.progress(std::optional<std::string>(step.phase), step.step, session_pull_steps::pull_steps);
    // Calls the core through the member pointer in the table, so one loop serves all four label
    // pulls.
    auto pulled = co_await bound(self, (parts_.core.*step.pull)(), std::unexpected(session_gone()));
    if (pulled) {
      if (pulled->synced != 0) {
        log.info(fmt::runtime(step.pulled_text), pulled->synced);
        pull_changed_labels_ = true;
      }
      continue;
    }
    const std::string description = bridge::to_model(pulled.error()).description();
    log.error(fmt::runtime(step.failed_text), description);
    failures.push_back(step.prefix + description);
  }
  parts_.sync_status.set_last_sync_completed_at(parts_.sync_status.now());

  // The labels shown follow what came down; a failed reload leaves them.
  (void)co_await bound(self, parts_.loads.load_tags(), std::unexpected(session_gone()));
  (void)co_await bound(self, parts_.loads.load_workspaces(), std::unexpected(session_gone()));

  // Added to the notes' result, so label failures reach the user through the same report as note
  // errors.
  for (auto& failure : failures) result->errors.push_back(std::move(failure));
  finish_pull_operation();
  co_return std::move(*result);
}

// Reads the tree again only when there is something new to show. With 0 notes, 0 folders and no
// labels changed, but 2 notes held locked, it still reloads. A failed reload makes the whole pull
// a failure, so no push follows it.
QCoro::Task<SyncOutcome> SyncSession::pull_and_reload_tree() {
  using session_pull_steps::session_gone;
  QPointer<SyncSession> self(this);
  auto pulled = co_await bound(self, pull_all(), std::unexpected(session_gone()));
  // A note the pull holds locked changed nothing it counts as synced, yet
  // the tree shows it locked only once it is read again.
  if (!pulled || (pulled->synced == 0 && pulled->directories_synced == 0 && !pull_changed_labels_ &&
                  pulled->encrypted_skipped_vault_locked == 0)) {
    co_return pulled;
  }
  auto reloaded = co_await bound(self, parts_.loads.load_tree(), std::unexpected(session_gone()));
  if (!reloaded) co_return std::unexpected(bridge::to_model(reloaded.error()));
  co_return pulled;
}

// Sends all notes in one operation, with began() matched by ended() on success and on error. A
// refused session is ended at the gate, and the error is returned in either case.
QCoro::Task<SyncOutcome> SyncSession::push_all() {
  QPointer<SyncSession> self(this);
  parts_.sync_status.began();
  auto pushed =
      co_await bound(self, parts_.core.sync_all_notes_to_cloud(), std::unexpected(session_pull_steps::session_gone()));
  if (!pushed) {
    (void)parts_.gate.end_refused_session(pushed.error());
    parts_.sync_status.ended();
    co_return std::unexpected(bridge::to_model(pushed.error()));
  }
  parts_.sync_status.set_last_sync_completed_at(parts_.sync_status.now());
  parts_.sync_status.ended();
  co_return bridge::to_model(*pushed);
}

void SyncSession::finish_pull_operation() {
  // The pull stays marked: the caller ends it with its sequence.
  parts_.sync_status.ended();
  parts_.sync_status.progress(std::nullopt, std::nullopt, std::nullopt);
}

// The flag and the live changes are always switched together here and in end_pull, so the two
// agree on whether a pull is running.
void SyncSession::begin_pull() {
  pulling_ = true;
  parts_.live.pull_began();
}

void SyncSession::end_pull() {
  pulling_ = false;
  parts_.live.pull_ended();
}

// Opens the feeds once per completed initial sync; a further call does nothing.
QCoro::Task<void> SyncSession::enable_realtime_subscriptions() {
  if (initial_sync_complete_) co_return;
  QPointer<SyncSession> self(this);
  const int generation = generation_;
  const std::optional<bool> joined = co_await bound(self, parts_.live.open_feeds());
  // The feeds were opened during a wait, so a sign-out may have come meanwhile. Marking the sync
  // complete then would credit it to the wrong session.
  if (!joined || !is_current(generation) || !parts_.sync_status.connected()) co_return;
  // The sync is not marked complete, so it is still owed and a later call can try the feeds again.
  if (!*joined) {
    // Offline, say: the reconnection opens them again.
    app_state_log().error("Realtime subscriptions: no feed could be opened");
    co_return;
  }
  initial_sync_complete_ = true;
  app_state_log().info("Note/directory realtime subscriptions enabled after initial sync");
}

// The sync the user asks for. Signed out, it only reads the local tree again. Otherwise it clears
// the old error, runs the shared sequence and then works through the queues.
QCoro::Task<void> SyncSession::sync_now() {
  QPointer<SyncSession> self(this);
  if (!parts_.sync_status.connected()) {
    auto reloaded = co_await parts_.loads.load_tree();
    // The wait above is not bound, so the session is checked here before its parts are used.
    if (self && !reloaded) parts_.show_failure("Failed to reload: " + bridge::to_model(reloaded.error()).description());
    co_return;
  }
  if (initial_pass_running_) {
    // It pulls and pushes what this would: one sync, not two.
    co_await qCoro(this, &SyncSession::initialPassEnded);
    co_return;
  }
  parts_.sync_status.set_last_sync_error(std::nullopt);
  parts_.sync_status.set_consecutive_sync_failures(0);
  const int generation = generation_;

  const PassEnd ended = co_await bound(self, pull_then_push(generation, {nullptr, nullptr, true}));
  end_pull();
  // A session the cloud ended is said by its own notice; one signed out
  // meanwhile owes nothing more.
  if (parts_.gate.cloud_session_ended() || !is_current(generation)) co_return;
  // Shown but not scheduled again: the timed retries belong to the initial sync.
  if (ended.failure) {
    parts_.sync_status.set_last_sync_error(std::optional<std::string>("Sync failed: " + ended.failure->description()));
    co_return;
  }
  // Every note was just pushed: a clean push leaves none waiting. The
  // deletions and folders that wait are tried now too.
  const bool pushed_cleanly =
      ended.pushed && ended.pushed->failed == 0 && ended.pushed->conflicts_created == 0 && ended.pushed->errors.empty();
  // One failed note, conflict or error is enough to keep the whole queue, since the counts do not
  // say here which notes went up.
  if (pushed_cleanly) parts_.queues.notes().clear();
  // Runs after the clearing, so a clean push leaves only deletions, folders and label orders for
  // this pass.
  if (parts_.queues.total() > 0) co_await parts_.queues.run_pass();
}

// Pull and push with one combined result and no reports to the status: the caller gets the errors.
// A failed pull ends it before the push, and a failed push returns its error without the pull's
// counts.
QCoro::Task<SyncOutcome> SyncSession::run_full_sync() {
  using session_pull_steps::session_gone;
  QPointer<SyncSession> self(this);
  auto pulled = co_await bound(self, pull_and_reload_tree(), std::unexpected(session_gone()));
  if (!pulled) {
    end_pull();
    co_return pulled;
  }
  auto pushed = co_await bound(self, push_all(), std::unexpected(session_gone()));
  end_pull();
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  // Starts as a copy of the pull's result, so fields not added below keep the pull's value. 4
  // notes pulled and 3 pushed give 7 synced.
  models::SyncAllResult sum = *pulled;
  sum.synced += pushed->synced;
  sum.skipped += pushed->skipped;
  sum.failed += pushed->failed;
  sum.conflicts_created += pushed->conflicts_created;
  sum.directories_synced += pushed->directories_synced;
  sum.errors.insert(sum.errors.end(), pushed->errors.begin(), pushed->errors.end());
  sum.snapshot_stale = pulled->snapshot_stale || pushed->snapshot_stale;
  sum.encrypted_skipped_vault_locked += pushed->encrypted_skipped_vault_locked;
  co_return sum;
}

// Pushes all notes again once encryption is set up, so that the copies in the cloud are replaced
// by sealed ones. A closed gate or a failed push is only logged, because the next sync pushes
// every note anyway.
QCoro::Task<void> SyncSession::seal_cloud_notes() {
  auto& log = app_state_log();
  if (!parts_.gate.can_push()) {
    log.info("Encryption set up; the notes are sealed in the cloud with the next sync");
    co_return;
  }
  QPointer<SyncSession> self(this);
  auto pushed = co_await bound(self, push_all());
  if (!pushed) {
    log.warn("Encryption set up; sealing the notes in the cloud failed, the next sync tries again: {}",
             pushed.error().description());
    co_return;
  }
  log.info("Encryption set up; the notes in the cloud are sealed synced={} failed={}", pushed->synced, pushed->failed);
}

}  // namespace mw::state
