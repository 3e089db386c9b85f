// The sync bookkeeping: each push's outcome, the three retry queues with
// their one retry timer and backoff, and what was given up, with its alert.

#include <QPointer>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

void AppState::record_sync_success(const std::string& note_id, std::optional<std::int64_t> version) {
  set_last_sync_completed_at(now_date());
  set_consecutive_sync_failures(0);
  set_last_sync_error(std::nullopt);
  push_queues_.notes().erase(note_id);
  if (version) edited_note_.version_moved(*version);
  if (left_unsynced_note_ids_.erase(note_id) > 0) emit leftUnsyncedNotesChanged();
  // A note given up earlier and pushed since is no longer unsynced.
  if (permanently_failed_sync_notes_.contains(note_id)) {
    auto failed = permanently_failed_sync_notes_;
    failed.erase(note_id);
    set_permanently_failed_sync_notes(std::move(failed));
  }
}

void AppState::record_sync_failure(const std::string& note_id, const std::string& error) {
  increment_consecutive_sync_failures();
  set_last_sync_error(std::optional<std::string>(error));
  const int attempts = push_queues_.notes().attempts(note_id);
  if (attempts >= max_sync_retry_attempts) {
    app_state_log().error("Giving up on sync for note {} after {} attempts", note_id, max_sync_retry_attempts);
    push_queues_.notes().erase(note_id);
    auto failed = permanently_failed_sync_notes_;
    failed[note_id] = error;
    set_permanently_failed_sync_notes(std::move(failed));
    set_show_sync_exhaustion_alert(true);
    return;
  }
  push_queues_.notes().set(note_id, attempts + 1);
  start_sync_retry_timer_if_needed();
}

void AppState::handle_directory_sync_failure(const std::string& key, const std::string& error) {
  auto& log = app_state_log();
  const int attempts = push_queues_.folders_and_labels().attempts(key);
  if (attempts > max_sync_retry_attempts - 1) {
    log.error("Giving up on directory sync for {} after {} attempts", key, max_sync_retry_attempts);
    return;
  }
  push_queues_.folders_and_labels().set(key, attempts + 1);
  log.error("Directory sync failed for {}, queued for retry ({}/{}): {}", key, attempts + 1, max_sync_retry_attempts,
            error);
  start_sync_retry_timer_if_needed();
}

void AppState::handle_note_deletion_sync_failure(const std::string& note_id, const std::string& error) {
  const int attempts = push_queues_.deletions().attempts(note_id);
  if (attempts >= max_sync_retry_attempts) {
    app_state_log().error("Giving up on deletion sync for note {} after {} attempts", note_id, max_sync_retry_attempts);
    set_last_sync_error(std::optional<std::string>("Failed to sync note deletion to cloud after multiple attempts."));
    return;
  }
  push_queues_.deletions().set(note_id, attempts + 1);
  app_state_log().debug("Note deletion {} queued for retry ({}): {}", note_id, attempts + 1, error);
  start_sync_retry_timer_if_needed();
}

void AppState::start_sync_retry_timer_if_needed() {
  if (auto timer = push_queues_.arm_retry_timer()) {
    start_one_shot(*timer, push_queues_.retry_interval(), &AppState::process_sync_retry_queue);
  }
}

int AppState::pending_retry_count() const { return push_queues_.total(); }

QCoro::Task<void> AppState::process_sync_retry_queue() {
  auto& log = app_state_log();
  push_queues_.forget_retry_timer();
  if (is_online_ && consecutive_sync_failures_ > 0) {
    log.info("Network is online - resetting sync retry backoff");
    set_consecutive_sync_failures(0);
    push_queues_.reset_backoff();
  }
  if (!is_online_) {
    log.info("Skipping retry queue processing - offline");
    start_sync_retry_timer_if_needed();
    co_return;
  }
  if (!push_queues_.any_waiting()) co_return;
  if (!is_supabase_connected_ || !is_sync_enabled()) {
    // Kept for when the cloud is back or sync is on again.
    log.info("Skipping retry queue processing - cloud sync unavailable");
    co_return;
  }
  QPointer<AppState> self(this);
  const int generation = sync_session_.generation();

  RetryQueue& deletions = push_queues_.deletions();
  for (const auto& note_id : deletions.keys()) {
    if (!sync_session_.is_current(generation)) break;
    auto told = co_await bound(self, core_.sync_note_deletion_to_cloud(note_id));
    if (!sync_session_.is_current(generation)) break;
    if (told) {
      deletions.erase(note_id);
      continue;
    }
    // A refused session is no failed attempt: the queue waits for the sign-in.
    if (end_refused_session(told.error())) co_return;
    const int attempts = deletions.attempts(note_id);
    if (attempts < max_sync_retry_attempts) {
      deletions.set(note_id, attempts + 1);
      continue;
    }
    deletions.erase(note_id);
    log.error("Giving up on deletion sync for {}", note_id);
    // A deletion the cloud never heard of would bring the note back on
    // every other device: the user is told, and can try again.
    push_queues_.give_up_deletion(note_id, bridge::to_model(told.error()).description());
    emit permanentlyFailedSyncNotesChanged();
    set_show_sync_exhaustion_alert(true);
  }

  RetryQueue& folders = push_queues_.folders_and_labels();
  for (const auto& key : folders.keys()) {
    if (!sync_session_.is_current(generation)) break;
    std::optional<std::string> failure;
    if (auto order = label_order_from_key(key)) {
      failure = co_await label_orders_.send(*order);
    } else if (key.starts_with(directory_deletion_prefix)) {
      auto told = co_await core_.sync_directory_deletion_to_cloud(key.substr(directory_deletion_prefix.size()));
      if (!told && self && end_refused_session(told.error())) co_return;
      if (!told && self) failure = bridge::to_model(told.error()).description();
    } else {
      auto pushed = co_await core_.sync_directory_to_cloud(key);
      if (!pushed && self && end_refused_session(pushed.error())) co_return;
      if (!pushed && self) failure = bridge::to_model(pushed.error()).description();
    }
    if (!self) co_return;
    if (!sync_session_.is_current(generation)) break;
    if (!failure) {
      folders.erase(key);
      continue;
    }
    const int attempts = folders.attempts(key);
    if (attempts < max_sync_retry_attempts) {
      folders.set(key, attempts + 1);
      continue;
    }
    folders.erase(key);
    log.error("Giving up on directory sync for {}", key);
  }

  const std::vector<std::string> note_ids = push_queues_.notes().keys();
  const std::size_t start_count = push_queues_.notes().size();
  log.info("Retrying sync for {} notes", note_ids.size());
  set_total_sync_steps(static_cast<int>(note_ids.size()));
  set_current_sync_step(0);
  for (std::size_t i = 0; i < note_ids.size(); ++i) {
    if (!sync_session_.is_current(generation)) break;
    if (!is_online_) {
      log.info("Network went offline during retry - pausing");
      start_sync_retry_timer_if_needed();
      set_current_sync_step(std::nullopt);
      set_total_sync_steps(std::nullopt);
      co_return;
    }
    set_current_sync_step(static_cast<int>(i) + 1);
    co_await bound(self, note_pushes_.push(note_ids[i], generation));
  }

  // A note given up in this pass left the queue without going up.
  const auto given_up = static_cast<std::size_t>(std::ranges::count_if(
      note_ids, [&](const std::string& id) { return permanently_failed_sync_notes_.contains(id); }));
  const std::size_t remaining = push_queues_.notes().size();
  if (remaining == 0 && given_up > 0) {
    push_queues_.reset_backoff();
    log.info("Sync retries ended, {} given up", given_up);
    start_sync_retry_timer_if_needed();
  } else if (remaining == 0) {
    set_consecutive_sync_failures(0);
    push_queues_.reset_backoff();
    log.info("All sync retries succeeded, reset interval");
    // Folders and deletions still waiting keep the timer going.
    start_sync_retry_timer_if_needed();
  } else if (remaining < start_count) {
    set_consecutive_sync_failures(0);
    push_queues_.reset_backoff();
    log.info("Some syncs succeeded, {} remaining", remaining);
    start_sync_retry_timer_if_needed();
  } else {
    increment_consecutive_sync_failures();
    push_queues_.back_off(consecutive_sync_failures_);
    log.info("Sync retry failed, next attempt in {}s", push_queues_.retry_interval().count());
    start_sync_retry_timer_if_needed();
  }
  set_current_sync_step(std::nullopt);
  set_total_sync_steps(std::nullopt);
}

std::string AppState::sync_exhaustion_message() const {
  const std::size_t failed = permanently_failed_sync_notes_.size() + push_queues_.given_up_deletions().size();
  if (failed == 0) return {};
  if (failed == 1) return "1 note failed to sync after multiple attempts.";
  return std::to_string(failed) + " notes failed to sync after multiple attempts.";
}

void AppState::dismiss_sync_exhaustion_alert() { set_show_sync_exhaustion_alert(false); }

void AppState::dismiss_permanently_failed_notes() {
  const PermanentSyncFailures dismissed = std::exchange(permanently_failed_sync_notes_, {});
  emit permanentlyFailedSyncNotesChanged();
  if (dismissed.empty()) return;
  for (const auto& [note_id, error] : dismissed) left_unsynced_note_ids_.insert(note_id);
  emit leftUnsyncedNotesChanged();
}

QCoro::Task<void> AppState::retry_all_failed_notes() {
  const PermanentSyncFailures notes = permanently_failed_sync_notes_;
  const PermanentSyncFailures deletions = push_queues_.take_given_up_deletions();
  set_permanently_failed_sync_notes({});
  // Counted from nothing again: the next failure is attempt 1.
  for (const auto& [note_id, error] : notes) push_queues_.notes().set(note_id, 0);
  for (const auto& [note_id, error] : deletions) push_queues_.deletions().set(note_id, 0);
  set_consecutive_sync_failures(0);
  push_queues_.reset_backoff();
  co_await process_sync_retry_queue();
}

QCoro::Task<void> AppState::retry_failed_syncs() {
  QPointer<AppState> self(this);
  set_consecutive_sync_failures(0);
  push_queues_.reset_backoff();
  co_await bound(self, process_sync_retry_queue());
  if (sync_session_.is_retry_owed()) {
    co_await perform_initial_sync_retry();
  }
}

}  // namespace mw::state
