#pragma once

// The cloud pushes that wait to be tried again: the three retry queues,
// each in its own file of the configuration directory, the one timer that
// starts a pass over them with its backoff, and the deletions given up.
// The part sends a folder's push and the deletions (queued before they are
// sent), counts each failure and gives a push up at its limit, and runs the
// passes. A folder's or a deletion's entry leaves at its limit only in a
// pass; a note's at its sixth failure wherever it fails, into the sync
// status's given-up list. Owned by AppState, which lends it the core, the
// session, the note pushes and the label orders, and the sync status it
// writes.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/user_paths.hpp"
#include "desktop/state/providers/sync_provider.hpp"
#include "desktop/state/retry_queue.hpp"
#include "desktop/state/sync/label_orders.hpp"
#include "desktop/state/sync/sync_status.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::bridge {
class MarblewickCore;
}
namespace mw::platform {
class Sleeper;
}

namespace mw::state {

class CloudGate;
class NotePushes;
class SyncSession;

// Not copied: its pushes and passes resume on it.
class PushQueues final : public QObject {
 public:
  static constexpr int max_attempts = 5;
  static constexpr std::chrono::seconds base_retry_interval{30};
  static constexpr std::chrono::seconds max_retry_interval{300};

  struct Parts {
    bridge::MarblewickCore& core;
    platform::Sleeper& sleeper;
    // A sign-out's generation drops what a push or pass begun before it
    // found.
    const SyncSession& session;
    // What a pass publishes: its steps over the notes (none outside a
    // pass), the failed syncs counted in a row, a deletion's error, the
    // notes and deletions given up with their alert; and whether the
    // device is signed in (the queued deletions go up then, automatic sync
    // on or off).
    SyncStatus& sync_status;
    // Whether a push may go up and the network is there, and the session
    // the cloud refused, which it ends.
    CloudGate& gate;
    // A pass's notes pushed under its generation; each outcome is the
    // push's own (a failure comes back through note_failed).
    NotePushes& note_pushes;
    // A pass's label orders sent once each.
    LabelOrders& label_orders;
  };

  // The queues read from the configuration directory; without one they
  // last as long as the object. The parts outlive this one.
  PushQueues(const platform::UserPaths& paths, Parts parts);

  // Note id to failed pushes.
  [[nodiscard]] RetryQueue& notes() noexcept { return notes_; }
  [[nodiscard]] const RetryQueue& notes() const noexcept { return notes_; }
  // Note id to failed deletion pushes.
  [[nodiscard]] RetryQueue& deletions() noexcept { return deletions_; }
  [[nodiscard]] const RetryQueue& deletions() const noexcept { return deletions_; }
  // A folder id, "delete:" and a folder id, or a label order's key
  // (label_order_key) to failed pushes.
  [[nodiscard]] RetryQueue& folders_and_labels() noexcept { return folders_and_labels_; }
  [[nodiscard]] const RetryQueue& folders_and_labels() const noexcept { return folders_and_labels_; }

  [[nodiscard]] bool any_waiting() const noexcept {
    return !notes_.empty() || !deletions_.empty() || !folders_and_labels_.empty();
  }
  // The three together, as the settings show it.
  [[nodiscard]] int total() const noexcept {
    return static_cast<int>(notes_.size() + deletions_.size() + folders_and_labels_.size());
  }

  // ---- the pushes it sends itself, started and not awaited ----
  // A folder's push; a failure is queued.
  void push_folder(const std::string& directory_id);
  // A folder's or a note's deletion, queued first whatever the sync state:
  // the queue lives on disk, so one made while sync is off (or lost with
  // the application) still reaches the cloud once sync is on, before the
  // next pull could bring the note back. Only the cloud's word removes it.
  void push_folder_deletion(const std::string& directory_id);
  void push_note_deletion(const std::string& note_id);
  // The queued deletions of notes and folders sent, each counted on
  // failure; nothing while signed out. Run before every pull, which would
  // otherwise bring them back, and when sync is switched on.
  QCoro::Task<void> push_deletions();

  // ---- failures ----
  // A note's push failed: counted, and given up at the sixth failure (the
  // entry leaves the queue for the note_given_up list).
  void note_failed(const std::string& note_id, const std::string& error);
  // `key`: a folder id, "delete:" and a folder id, or a label order's key.
  // Counted to five; a failure past them leaves the entry for a pass.
  void folder_failed(const std::string& key, const std::string& error);

  // ---- the passes ----
  // One pass over the three queues: deletions, folders and labels, notes.
  // Each failure is counted and an entry failing at its limit is given up;
  // then the backoff follows what the pass did to the notes, and the timer
  // is armed again while anything waits.
  QCoro::Task<void> run_pass();
  // A pass asked for now: the backoff starts over first.
  QCoro::Task<void> retry_now();
  // "Retry All": the notes and deletions given up queued again, counted
  // from nothing (their next failure is attempt 1).
  void queue_again(const PermanentSyncFailures& notes, const PermanentSyncFailures& deletions);

  // The retry timer, armed while a pass is due.
  [[nodiscard]] const std::optional<TaskHandle>& retry_timer() const noexcept { return retry_timer_; }
  // A pass after retry_interval while something waits and no timer is
  // armed.
  void arm_retry_timer();
  // The armed timer stopped; the forgotten ones still fire.
  void cancel_retry_timer();
  // The armed timer and the forgotten ones stopped.
  void stop_retry_timers();

  // The wait before the next pass.
  [[nodiscard]] std::chrono::seconds retry_interval() const noexcept { return retry_interval_; }
  void reset_backoff() noexcept { retry_interval_ = base_retry_interval; }
  // 30 s doubled for each failure, 300 s at most.
  void back_off(int failures);

  // Deletions given up, with their last error: shown with the notes given
  // up, never dropped without the alert.
  [[nodiscard]] const PermanentSyncFailures& given_up_deletions() const noexcept { return given_up_deletions_; }
  void give_up_deletion(const std::string& note_id, std::string error);
  // The given-up deletions, none left.
  [[nodiscard]] PermanentSyncFailures take_given_up_deletions() { return std::exchange(given_up_deletions_, {}); }

  // After a sign-out: nothing waits and the backoff starts over (the timers
  // are stopped with the other cloud work, what was given up is taken).
  void forget_all();

 private:
  // One more failure of `key` counted, unless it has failed max_attempts
  // times: false then, and the queue is left as it was.
  static bool count_attempt(RetryQueue& queue, const std::string& key);
  // What telling the cloud of a queued deletion came to. Only the cloud's
  // word takes the entry off its queue; with no client to tell, or after a
  // session the cloud refused (ended then), it waits uncounted.
  struct Told {
    enum class Outcome { done, stale, refused } outcome = Outcome::done;
    // The failure's text, for the caller to count.
    std::optional<std::string> failure;
  };
  // The deletion under its key in `queue` (the notes' deletions, or the
  // folders' "delete:" keys) told to the cloud once, for work begun under
  // `generation` (stale once a sign-out moved it on).
  QCoro::Task<Told> tell_deletion(RetryQueue& queue, std::string key, int generation);
  // The deletion queued uncounted, then told to the cloud.
  void push_deletion(RetryQueue& queue, const std::string& key);
  // A deletion's failure outside a pass counted: a folder's as any folder
  // push's, a note's to five, after which it waits for a pass.
  void deletion_failed(RetryQueue& queue, const std::string& key, const std::string& error);
  // The timer that fired is forgotten, not stopped: a pass started by hand
  // leaves a pending one to run as well, and it is stopped with the rest.
  void forget_retry_timer();

  Parts parts_;
  RetryQueue notes_;
  RetryQueue deletions_;
  RetryQueue folders_and_labels_;
  std::optional<TaskHandle> retry_timer_;
  std::vector<TaskHandle> forgotten_retry_timers_;
  std::chrono::seconds retry_interval_ = base_retry_interval;
  PermanentSyncFailures given_up_deletions_;
};

}  // namespace mw::state
