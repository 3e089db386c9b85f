/*
 * Keeps failed cloud pushes and every queued deletion in three retry queues and works through them
 * in passes. A failure reported to it raises the entry's count and arms the one timer, whose
 * firing runs a pass: deletions first, then folders and label orders, then notes through the note
 * pushes. Work begun before a sign-out is recognised by the session generation it was started
 * with, which is compared again after a wait before a queue is changed. The pass takes the handle
 * out of the timer slot at its start and may arm a new timer at its end, at an interval set by how
 * the notes fared.
 */
#include "desktop/state/sync/push_queues.hpp"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/sync/cloud_gate.hpp"
#include "desktop/state/sync/note_pushes.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {
namespace {

// A queue's file beside the notebook; none without a configuration
// directory.
std::optional<std::filesystem::path> queue_file(const platform::UserPaths& paths, const char* name) {
  if (!paths.config_dir) return std::nullopt;
  return *paths.config_dir / name;
}

}  // namespace

// All three queues take their file from the same directory, so they are either all on disk or,
// with no directory, all without a file.
PushQueues::PushQueues(const platform::UserPaths& paths, Parts parts)
    : parts_(std::move(parts)),
      notes_(queue_file(paths, "sync-retry-queue.json")),
      deletions_(queue_file(paths, "deletion-retry-queue.json")),
      folders_and_labels_(queue_file(paths, "directory-sync-retry-queue.json")) {}

void PushQueues::push_folder(const std::string& directory_id) {
  if (!parts_.gate.can_push()) return;
  // The lambda captures nothing, because the closure is gone at the end of this statement while
  // the coroutine may still be waiting. What it needs is passed as parameters, which live in the
  // coroutine's frame. The generation is read now, so a sign-out during the push makes the
  // comparison below fail and the failure is dropped.
  [](QPointer<PushQueues> self, std::string id, int generation) -> QCoro::Task<void> {
    auto pushed = co_await self->parts_.core.sync_directory_to_cloud(id);
    if (!self || pushed || !self->parts_.session.is_current(generation)) co_return;
    self->folder_failed(id, bridge::to_model(pushed.error()).description());
  }(QPointer<PushQueues>(this), directory_id, parts_.session.generation());
}

void PushQueues::push_folder_deletion(const std::string& directory_id) {
  push_deletion(folders_and_labels_, std::string(directory_deletion_prefix) + directory_id);
}

void PushQueues::push_note_deletion(const std::string& note_id) { push_deletion(deletions_, note_id); }

void PushQueues::push_deletion(RetryQueue& queue, const std::string& key) {
  // A deletion already queued keeps its count: one at 3 failed attempts stays at 3 when the same
  // deletion is asked for again.
  if (!queue.contains(key)) queue.set(key, 0);
  if (!parts_.gate.can_push()) return;
  [](QPointer<PushQueues> self, RetryQueue& in, std::string deletion, int generation) -> QCoro::Task<void> {
    const Told told = co_await bound(self, self->tell_deletion(in, deletion, generation));
    // Stale and refused outcomes carry no failure text, so they pass here uncounted and the entry
    // waits where it is.
    if (told.failure) self->deletion_failed(in, deletion, *told.failure);
  }(QPointer<PushQueues>(this), queue, key, parts_.session.generation());
}

QCoro::Task<void> PushQueues::push_deletions() {
  // Also with automatic sync off: a pull the user asked for comes next.
  if (!parts_.sync_status.connected()) co_return;
  QPointer<PushQueues> self(this);
  const int generation = parts_.session.generation();
  // Notes' deletions go before folders' deletions. The comparison with the second queue's address
  // below picks out the queue that holds mixed keys.
  const std::array<RetryQueue*, 2> queues{&deletions_, &folders_and_labels_};
  for (RetryQueue* queue : queues) {
    for (const auto& key : queue->keys()) {
      // This queue also holds plain folder ids and label orders, which are pushes rather than
      // deletions and are left to a pass.
      if (queue == &folders_and_labels_ && !key.starts_with(directory_deletion_prefix)) continue;
      const Told told = co_await bound(self, tell_deletion(*queue, key, generation));
      // After a sign-out or a refused session the remaining deletions would meet the same end, so
      // the whole run stops and they stay queued.
      if (told.outcome != Told::Outcome::done) co_return;
      if (told.failure) deletion_failed(*queue, key, *told.failure);
    }
  }
}

// The queue's identity decides which call is made: entries of the folder queue go out as folder
// deletions with the prefix cut off, so "delete:abc" is sent as "abc", and entries of the other
// queue go out as the note id itself. The caller must therefore pass only "delete:" keys with the
// folder queue. Counting is left to the caller, since a pass and a single push treat the limit
// differently.
QCoro::Task<PushQueues::Told> PushQueues::tell_deletion(RetryQueue& queue, std::string key, int generation) {
  QPointer<PushQueues> self(this);
  const bool folder = &queue == &folders_and_labels_;
  // Made before the await: GCC 12 destroys a conditional's task twice
  // inside a co_await.
  QCoro::Task<bridge::CoreResult<bool>> sent =
      folder ? parts_.core.sync_directory_deletion_to_cloud(key.substr(directory_deletion_prefix.size()))
             : parts_.core.sync_note_deletion_to_cloud(key);
  auto told = co_await bound(self, sent, Told{.outcome = Told::Outcome::stale});
  // Checked before the queue is touched: after a sign-out the same key may belong to another
  // session's work.
  if (!parts_.session.is_current(generation)) co_return Told{.outcome = Told::Outcome::stale};
  // The result has three cases: true means the cloud took the deletion and the entry goes, false
  // means there was no client to send it, and an error is a failed or refused attempt.
  if (told && *told) {
    queue.erase(key);
    co_return Told{};
  }
  if (told) co_return Told{};  // no client: it waits in the queue
  const std::string description = bridge::to_model(told.error()).description();
  if (!folder) app_state_log().error("Note deletion sync failed for {}: {}", key, description);
  // A refused session is no failed attempt: it waits for the sign-in.
  if (parts_.gate.end_refused_session(told.error())) co_return Told{.outcome = Told::Outcome::refused};
  co_return Told{.failure = description};
}

// Counts go from 1 to 5. With 4 recorded, a failure stores 5 and returns true; the next one finds
// 5, changes nothing and returns false, which tells the caller that the limit is used up.
bool PushQueues::count_attempt(RetryQueue& queue, const std::string& key) {
  const int attempts = queue.attempts(key);
  if (attempts >= max_attempts) return false;
  queue.set(key, attempts + 1);
  return true;
}

void PushQueues::note_failed(const std::string& note_id, const std::string& error) {
  if (!count_attempt(notes_, note_id)) {
    app_state_log().error("Giving up on sync for note {} after {} attempts", note_id, max_attempts);
    // The entry moves from the queue to the status's given-up list. A pass later looks in that
    // list to tell notes given up from notes that went up, as both are missing from the queue.
    notes_.erase(note_id);
    parts_.sync_status.note_given_up(note_id, error);
    return;
  }
  arm_retry_timer();
}

void PushQueues::folder_failed(const std::string& key, const std::string& error) {
  auto& log = app_state_log();
  // At the limit the entry stays at 5 and no timer is armed from here. The next pass that sees it
  // fail removes it.
  if (!count_attempt(folders_and_labels_, key)) {
    log.error("Giving up on directory sync for {} after {} attempts", key, max_attempts);
    return;
  }
  log.error("Directory sync failed for {}, queued for retry ({}/{}): {}", key, folders_and_labels_.attempts(key),
            max_attempts, error);
  arm_retry_timer();
}

void PushQueues::deletion_failed(RetryQueue& queue, const std::string& key, const std::string& error) {
  if (&queue == &folders_and_labels_) {
    folder_failed(key, error);
    return;
  }
  const std::string& note_id = key;
  if (!count_attempt(deletions_, note_id)) {
    app_state_log().error("Giving up on deletion sync for note {} after {} attempts", note_id, max_attempts);
    // The user sees this fixed text; the cloud's own error goes only to the debug log below, and
    // only while attempts are left.
    parts_.sync_status.set_last_sync_error(
        std::optional<std::string>("Failed to sync note deletion to cloud after multiple attempts."));
    return;
  }
  app_state_log().debug("Note deletion {} queued for retry ({}): {}", note_id, deletions_.attempts(note_id), error);
  arm_retry_timer();
}

// Starts from the timer, from a retry by hand or at the end of a sync. The early ways out differ
// in what follows: offline arms the timer again, while an empty queue, a closed gate or a refused
// session arms nothing.
QCoro::Task<void> PushQueues::run_pass() {
  auto& log = app_state_log();
  // Comes before any arming, because arm_retry_timer does nothing while a handle is held, and the
  // timer that started this pass still sits there.
  forget_retry_timer();
  if (parts_.gate.is_online() && parts_.sync_status.consecutive_sync_failures() > 0) {
    log.info("Network is online - resetting sync retry backoff");
    parts_.sync_status.set_consecutive_sync_failures(0);
    reset_backoff();
  }
  if (!parts_.gate.is_online()) {
    log.info("Skipping retry queue processing - offline");
    arm_retry_timer();
    co_return;
  }
  if (!any_waiting()) co_return;
  if (!parts_.gate.can_push()) {
    // Kept for when the cloud is back or sync is on again.
    log.info("Skipping retry queue processing - cloud sync unavailable");
    co_return;
  }
  QPointer<PushQueues> self(this);
  const SyncSession& session = parts_.session;
  const int generation = session.generation();

  for (const auto& note_id : deletions_.keys()) {
    if (!session.is_current(generation)) break;
    const Told told = co_await bound(self, tell_deletion(deletions_, note_id, generation));
    if (told.outcome == Told::Outcome::refused) co_return;
    if (told.outcome == Told::Outcome::stale) break;
    // Moves on when the deletion was settled or still waits, or when the failure could be counted.
    // Only a failure with 5 attempts already recorded falls through to be given up.
    if (!told.failure || count_attempt(deletions_, note_id)) continue;
    deletions_.erase(note_id);
    log.error("Giving up on deletion sync for {}", note_id);
    // A deletion the cloud never heard of would bring the note back on
    // every other device: the user is told, and can try again.
    give_up_deletion(note_id, *told.failure);
    parts_.sync_status.deletion_given_up();
  }

  // Three kinds of key share this queue: "delete:" keys go through tell_deletion, which erases
  // them itself; label orders and plain folder ids are sent here and erased below once they
  // succeed.
  for (const auto& key : folders_and_labels_.keys()) {
    if (!session.is_current(generation)) break;
    std::optional<std::string> failure;
    if (key.starts_with(directory_deletion_prefix)) {
      const Told told = co_await bound(self, tell_deletion(folders_and_labels_, key, generation));
      if (told.outcome == Told::Outcome::refused) co_return;
      if (told.outcome == Told::Outcome::stale) break;
      if (!told.failure) continue;
      failure = told.failure;
    } else {
      if (auto order = label_order_from_key(key)) {
        failure = co_await parts_.label_orders.send(*order);
      } else {
        auto pushed = co_await parts_.core.sync_directory_to_cloud(key);
        // A refused session ends the pass before anything is counted, so the folder keeps its
        // attempts for the next sign-in.
        if (!pushed && self && parts_.gate.end_refused_session(pushed.error())) co_return;
        if (!pushed && self) failure = bridge::to_model(pushed.error()).description();
      }
      if (!self) co_return;
      if (!session.is_current(generation)) break;
      if (!failure) {
        folders_and_labels_.erase(key);
        continue;
      }
    }
    if (count_attempt(folders_and_labels_, key)) continue;
    folders_and_labels_.erase(key);
    log.error("Giving up on directory sync for {}", key);
  }

  // The ids and the size are fixed before the first push, because each push's outcome changes the
  // queue while the loop runs and the result is judged against the starting size.
  const std::vector<std::string> note_ids = notes_.keys();
  const std::size_t start_count = notes_.size();
  log.info("Retrying sync for {} notes", note_ids.size());
  parts_.sync_status.set_total_sync_steps(static_cast<int>(note_ids.size()));
  parts_.sync_status.set_current_sync_step(0);
  for (std::size_t i = 0; i < note_ids.size(); ++i) {
    if (!session.is_current(generation)) break;
    if (!parts_.gate.is_online()) {
      log.info("Network went offline during retry - pausing");
      arm_retry_timer();
      parts_.sync_status.set_current_sync_step(std::nullopt);
      parts_.sync_status.set_total_sync_steps(std::nullopt);
      co_return;
    }
    // Steps are shown from 1: the first of 4 notes is step 1 of 4.
    parts_.sync_status.set_current_sync_step(static_cast<int>(i) + 1);
    co_await bound(self, parts_.note_pushes.push(note_ids[i], generation));
  }

  // A note given up in this pass left the queue without going up.
  const auto given_up = static_cast<std::size_t>(std::ranges::count_if(
      note_ids, [this](const std::string& note_id) { return parts_.sync_status.is_given_up(note_id); }));
  // Compared with the size at the start. With 4 notes queued and 2 gone up, 2 remain and the wait
  // returns to 30 s; with all 4 still there, the pass counts as a failure and the wait grows. A
  // pass with no notes at all has 0 remaining and 0 given up, and takes the success branch.
  const std::size_t remaining = notes_.size();
  if (remaining == 0 && given_up > 0) {
    reset_backoff();
    log.info("Sync retries ended, {} given up", given_up);
  } else if (remaining == 0) {
    parts_.sync_status.set_consecutive_sync_failures(0);
    reset_backoff();
    log.info("All sync retries succeeded, reset interval");
    // Folders and deletions still waiting keep the timer going.
  } else if (remaining < start_count) {
    parts_.sync_status.set_consecutive_sync_failures(0);
    reset_backoff();
    log.info("Some syncs succeeded, {} remaining", remaining);
  } else {
    parts_.sync_status.count_failure();
    back_off(parts_.sync_status.consecutive_sync_failures());
    log.info("Sync retry failed, next attempt in {}s", retry_interval_.count());
  }
  // Comes after the interval has been settled, since the timer takes the value of retry_interval_
  // at the moment it is armed.
  arm_retry_timer();
  parts_.sync_status.set_current_sync_step(std::nullopt);
  parts_.sync_status.set_total_sync_steps(std::nullopt);
}

// The interval is reset before the pass, so a pass that finds the network down arms its timer at
// 30 s and not at the longer wait reached earlier.
QCoro::Task<void> PushQueues::retry_now() {
  reset_backoff();
  co_await run_pass();
}

void PushQueues::queue_again(const PermanentSyncFailures& notes, const PermanentSyncFailures& deletions) {
  for (const auto& [note_id, error] : notes) notes_.set(note_id, 0);
  for (const auto& [note_id, error] : deletions) deletions_.set(note_id, 0);
}

// A held handle means a pass is already due, so several failures in a row share one timer. The
// wait is copied in here: a later change of the interval affects the next timer, not this one.
void PushQueues::arm_retry_timer() {
  if (!any_waiting() || retry_timer_) return;
  retry_timer_ = TaskHandle{};
  [](QPointer<PushQueues> self, platform::Sleeper& sleeper, std::stop_token stop,
     std::chrono::nanoseconds wait) -> QCoro::Task<void> {
    if (!co_await bound(self, wait_on(sleeper, wait, stop))) co_return;
    co_await self->run_pass();
  }(QPointer<PushQueues>(this), parts_.sleeper, retry_timer_->token(), retry_interval_);
}

void PushQueues::forget_retry_timer() {
  // A pass cannot tell whether this timer or a user started it, so the handle is moved aside in
  // both cases, which frees the slot and still lets stop_retry_timers reach the wait.
  if (retry_timer_) forgotten_retry_timers_.push_back(*std::exchange(retry_timer_, std::nullopt));
}

void PushQueues::cancel_retry_timer() {
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_.reset();
}

void PushQueues::stop_retry_timers() {
  cancel_retry_timer();
  for (const auto& forgotten : forgotten_retry_timers_) forgotten.cancel();
  forgotten_retry_timers_.clear();
}

// One failure gives 60 s, two give 120 s, three 240 s, and four would give 480 s but are held at
// 300 s. The limit is applied to the double before the cast, so a large count cannot overflow the
// integer.
void PushQueues::back_off(int failures) {
  const double seconds = std::min(static_cast<double>(max_retry_interval.count()),
                                  static_cast<double>(base_retry_interval.count()) * std::pow(2.0, failures));
  retry_interval_ = std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

void PushQueues::give_up_deletion(const std::string& note_id, std::string error) {
  given_up_deletions_[note_id] = std::move(error);
}

// A deletion still being sent finds its generation stale when it returns, so it does not write
// into the emptied queues.
void PushQueues::forget_all() {
  notes_.clear();
  deletions_.clear();
  folders_and_labels_.clear();
  reset_backoff();
}

}  // namespace mw::state
