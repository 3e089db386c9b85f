#pragma once

// This session's sync with the cloud, run by the part itself: the initial
// sync's pass (the vault's warning, the pull in six steps, the tree
// reloaded when something came down, every note pushed, the feeds opened,
// after a failure too) and its retries with their backoff, the bulk pull
// and push every sync path shares, the user's own sync and the full sync
// of the settings, the sealing push after encryption is set up, and the
// generation a sign-out moves on (work begun before it then belongs to no
// session). Owned by AppState, which lends it the core, the sleeper, the
// sync status it writes, and the other parts it runs between: the push
// queues (the deletions sent before a pull, the retries), the lists'
// loads after it, the changes from other devices a pull brings or holds,
// and the feeds.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/call_error.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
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
class ListLoads;
class LiveChanges;
class PushQueues;
class SyncDataProvider;

// A bulk pull's or push's result, or why it failed.
using SyncOutcome = std::expected<models::SyncAllResult, models::MarblewickError>;

// Not copied: its syncs resume on it.
class SyncSession final : public QObject {
  Q_OBJECT

 public:
  static constexpr int max_initial_sync_retry_attempts = 5;
  static constexpr std::chrono::seconds first_initial_sync_retry_delay{30};
  static constexpr std::chrono::seconds max_initial_sync_retry_delay{300};

  struct Parts {
    bridge::MarblewickCore& core;
    platform::Sleeper& sleeper;
    // Whether automatic sync is on.
    const SyncDataProvider& status;
    // What it publishes of the sync: the error, the failures counted, the
    // pull's phase and steps, when it ended, the operations running, the
    // conflicts made; and whether the device is signed in.
    SyncStatus& sync_status;
    // Whether pushes may go up, the session the cloud refused (its own
    // notice tells that, not a sync's failure), which it ends.
    CloudGate& gate;
    // A sync failure, told where the views show one while signed out.
    std::function<void(std::string)> show_failure;
    // A key file here (or one that cannot be told missing).
    std::function<bool()> vault_here;

    // ---- the other parts it runs between ----
    // The tree and the labels reloaded after a pull.
    ListLoads& loads;
    // The changes from other devices: a pull holds them back and hands on
    // the notes it found deleted elsewhere with text the cloud never saw;
    // the feeds opened after the initial sync.
    LiveChanges& live;
    // The deletions made here sent before a pull (it would bring them
    // back); the retry queues' timer, their notes after a clean push of
    // all of them, and a pass over them.
    PushQueues& queues;
  };

  // The parts outlive this one.
  explicit SyncSession(Parts parts);

  // ---- the session's generation ----
  [[nodiscard]] int generation() const noexcept { return generation_; }
  // Work begun under `generation` still belongs to this session.
  [[nodiscard]] bool is_current(int generation) const noexcept { return generation == generation_; }
  // A sign-out: what was begun before it is dropped where it resumes.
  void next_generation() noexcept { ++generation_; }

  // ---- the initial sync ----
  // The notebook brought level with the cloud: started and not awaited;
  // nothing while a pass runs (two would pull twice). Automatic sync off,
  // nothing goes up or comes down. A failure ends in lastSyncError, is
  // counted and schedules a retry; then the queues' timer is armed and the
  // feeds opened, not awaited.
  void start_initial_sync();
  // Its pull and push are under way: a sync asked for meanwhile waits for
  // them rather than pull again.
  [[nodiscard]] bool is_initial_pass_running() const noexcept { return initial_pass_running_; }
  // It went through and the feeds it opens joined.
  [[nodiscard]] bool is_initial_sync_complete() const noexcept { return initial_sync_complete_; }
  // Neither done nor under way with its feeds: a sign-in or sync switched
  // on starts it.
  [[nodiscard]] bool is_initial_sync_owed() const;
  // An ended session: the initial sync is owed again.
  void initial_sync_owed() noexcept { initial_sync_complete_ = false; }
  // A sign-out: the initial sync owed, and the next session's first
  // failure is its retry's attempt 1.
  void signed_out() noexcept {
    initial_sync_complete_ = false;
    retry_attempts_ = 0;
  }
  // The feeds opened once (initialSyncCompleted only when the cloud is
  // still connected and a feed joined); nothing once they are.
  QCoro::Task<void> enable_realtime_subscriptions();

  // ---- its retry ----
  struct Retry {
    // From 1.
    int attempt;
    std::chrono::seconds delay;
    // The retry's timer, the one before it cancelled.
    TaskHandle timer;
  };
  // The next retry's place in the schedule, 30 s doubling to 300 s; none
  // once five were made. The failed pass arms its timer with it.
  [[nodiscard]] std::optional<Retry> next_retry();
  // The retry's pull and push: on success the error and the count cleared
  // and the feeds opened, on failure the next retry scheduled. Nothing
  // signed out or with automatic sync off.
  QCoro::Task<void> retry_initial_sync();
  [[nodiscard]] int retry_attempts() const noexcept { return retry_attempts_; }
  // A retry was scheduled and the limit is not reached: one may run now.
  [[nodiscard]] bool is_retry_owed() const noexcept {
    return retry_attempts_ >= 1 && retry_attempts_ < max_initial_sync_retry_attempts;
  }
  [[nodiscard]] const std::optional<TaskHandle>& retry_timer() const noexcept { return retry_timer_; }
  // The retry's timer cancelled and forgotten, with the other cloud work.
  void stop_retry_timer();

  // ---- the bulk pull and push ----
  // The deletions queued here sent first, then folders and notes, then
  // tags, workspaces and both link kinds; a label pull's failure is one of
  // the result's errors. The pull stays marked: the caller ends it.
  QCoro::Task<SyncOutcome> pull_all();
  // The pull, then the tree reloaded when notes or folders came down.
  QCoro::Task<SyncOutcome> pull_and_reload_tree();
  QCoro::Task<SyncOutcome> push_all();
  // A pull is under way: changes from other devices it brings are left
  // to it.
  [[nodiscard]] bool is_pulling() const noexcept { return pulling_; }
  void begin_pull();
  // Ends a pull and its push: the deletions held over it are applied then.
  void end_pull();

  // ---- the user's own syncs ----
  // Sync Now. Signed out: the tree reloaded. While the initial pass runs
  // it waits for that pass. Else a pull and push, every problem in
  // lastSyncError; after a clean push no note waits, and the queues that
  // hold something are passed over once.
  QCoro::Task<void> sync_now();
  // The pull's and the push's counts added up.
  QCoro::Task<SyncOutcome> run_full_sync();
  // Once encryption is set up: every note goes up sealed, so that none
  // stays readable in the cloud; said in the log when done. Signed out, the
  // first push after the sign-in seals them.
  QCoro::Task<void> seal_cloud_notes();

  // A note's push that found the vault locked: the note waits for it, and
  // the status says so once, below what it already says.
  void tell_note_waits_for_vault() const;
  // Why notes wait for a key, when they do: the key here is not the
  // account's, the account's key is not here, or the vault is locked.
  [[nodiscard]] std::optional<std::string> key_wait_text() const;

 signals:
  // The initial sync's pull and push ended, whichever way.
  void initialPassEnded();

 private:
  struct Pass;
  // How a pull and its push are said: the log lines of what came down and
  // went up (none, none logged), and whether their problems are reported
  // in lastSyncError.
  struct PassLines {
    const char* pulled;
    const char* pushed;
    bool reports;
  };
  struct PassEnd {
    std::optional<models::MarblewickError> failure;
    // The push's result, when it ran and went through.
    std::optional<models::SyncAllResult> pushed;
  };
  // The pull and, unless it failed or a sign-out came meanwhile, the
  // push. The pull stays marked: the caller ends it.
  QCoro::Task<PassEnd> pull_then_push(int generation, PassLines lines);
  QCoro::Task<void> run_initial_pass();
  void schedule_retry();
  void finish_pull_operation();
  // Sets lastSyncError, or appends the text to it on a new line.
  void append_error(const std::string& text) const;
  // A vault here that is locked.
  [[nodiscard]] bool vault_locked_here() const;
  void warn_if_vault_locked();
  void report_pull_errors(const std::vector<std::string>& errors);
  void report_push_errors(const std::vector<std::string>& errors);
  void report_encrypted_skips(const models::SyncAllResult& pulled, const models::SyncAllResult& pushed);
  // Conflicts the push made are said as they are made, with the way to the
  // conflicts (the Sync Error alert's View Conflicts).
  void report_conflicts_made(const models::SyncAllResult& pushed);

  Parts parts_;
  int generation_ = 0;
  bool initial_pass_running_ = false;
  bool initial_sync_complete_ = false;
  int retry_attempts_ = 0;
  std::optional<TaskHandle> retry_timer_;
  bool pulling_ = false;
  // The last pull's label steps changed a label or a note's links: the
  // tree's chips show them.
  bool pull_changed_labels_ = false;
};

}  // namespace mw::state
