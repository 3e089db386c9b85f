// The sync bookkeeping the state publishes: each push's outcome, what was
// given up with its alert, and the retries asked for by hand (the queues,
// their passes, timer and backoff are sync/push_queues.cpp's).

#include <QPointer>

#include <string>
#include <utility>

#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"

namespace mw::state {

// Settles a note in each place that may hold it as unsynced: the status, the retry queue and the
// set left by a dismissed alert. Without a version the edited note's version stays as it is. The
// signal goes out only if the id was really in the set.
void AppState::record_sync_success(const std::string& note_id, std::optional<std::int64_t> version) {
  sync_status_.push_succeeded(note_id);
  push_queues_.notes().erase(note_id);
  if (version) edited_note_.version_moved(*version);
  if (left_unsynced_note_ids_.erase(note_id) > 0) emit leftUnsyncedNotesChanged();
}

// The notice is taken down only when the conflicts were read and none is left; with one of two
// settled it stays.
QCoro::Task<void> AppState::conflict_settled() {
  if (!sync_status_.conflict_unsettled()) co_return;
  QPointer<AppState> self(this);
  auto left = co_await bound(self, load_unresolved_conflicts());
  // A list that cannot be read proves nothing: the notice stays.
  if (!left || !left->empty()) co_return;
  sync_status_.conflict_settled();
}

int AppState::pending_retry_count() const { return push_queues_.total(); }

// Notes and deletions are added together: 2 notes and 1 deletion read "3 notes failed". With none
// the text is empty.
std::string AppState::sync_exhaustion_message() const {
  const std::size_t failed =
      sync_status_.permanently_failed_sync_notes().size() + push_queues_.given_up_deletions().size();
  if (failed == 0) return {};
  if (failed == 1) return "1 note failed to sync after multiple attempts.";
  return std::to_string(failed) + " notes failed to sync after multiple attempts.";
}

void AppState::dismiss_sync_exhaustion_alert() { set_show_sync_exhaustion_alert(false); }

void AppState::dismiss_permanently_failed_notes() {
  // Copied before the list is cleared on the next line, as the ids are still needed to mark the
  // notes as left unsynced.
  const PermanentSyncFailures dismissed = sync_status_.permanently_failed_sync_notes();
  set_permanently_failed_sync_notes({});
  if (dismissed.empty()) return;
  for (const auto& [note_id, error] : dismissed) left_unsynced_note_ids_.insert(note_id);
  emit leftUnsyncedNotesChanged();
}

QCoro::Task<void> AppState::retry_all_failed_notes() {
  // Both lists are taken before they are emptied and queued before the pass starts, so that the
  // pass finds them.
  const PermanentSyncFailures notes = sync_status_.permanently_failed_sync_notes();
  const PermanentSyncFailures deletions = push_queues_.take_given_up_deletions();
  set_permanently_failed_sync_notes({});
  push_queues_.queue_again(notes, deletions);
  set_consecutive_sync_failures(0);
  co_await push_queues_.retry_now();
}

QCoro::Task<void> AppState::retry_failed_syncs() {
  QPointer<AppState> self(this);
  set_consecutive_sync_failures(0);
  co_await bound(self, push_queues_.retry_now());
  // The initial sync is separate from the queues, so one still owed is run after them.
  if (sync_session_.is_retry_owed()) {
    co_await perform_initial_sync_retry();
  }
}

}  // namespace mw::state
