#pragma once

// Notes pushed to the cloud: the push waiting out its 0.5 s debounce
// after a save, and the push running (one per note at a time) with the one
// asked for meanwhile after it. Each outcome is written where it shows: a
// failure in the sync status and the notes' retry queue, a conflict in the
// status. Owned by AppState, which lends it the core, the session, the
// push queues, the sync status and what a push that went up does.
// This device's own changes coming back on the feeds are told by their
// device id and version (live/note_changes.cpp), not by a mark.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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
class PushQueues;
class SyncSession;

// Not copied: its pushes resume on it.
class NotePushes final : public QObject {
 public:
  static constexpr std::chrono::milliseconds debounce_interval{500};

  struct Parts {
    bridge::MarblewickCore& core;
    platform::Sleeper& sleeper;
    // A sign-out's generation drops a push begun before it.
    const SyncSession& session;
    // A failed push is counted in the notes' retry queue there, and given
    // up at its limit.
    PushQueues& queues;
    // Whether a push may go up now, and the session the cloud refused,
    // which it ends.
    CloudGate& gate;
    // Counts the push among the sync operations running; a failure is
    // shown and counted there, and a conflict said with its window shown.
    SyncStatus& sync_status;
    // The note up in the cloud.
    std::function<QCoro::Task<void>(std::string note_id)> went_up;
  };

  // The parts outlive this one.
  explicit NotePushes(Parts parts);

  // The note pushed 0.5 s after its last save, the debounce before cancelled.
  void push_soon(const std::string& note_id);
  // The note pushed under this session's generation, started and not
  // awaited; nothing while pushes may not go up.
  void push_now(const std::string& note_id);
  // The push itself: nothing for a stale generation or while pushes may not
  // go up; a push asked for while the note's runs follows it.
  QCoro::Task<void> push(std::string note_id, int generation);

  // A new debounce of the note's push, the one before it cancelled; the
  // mark alone, push_soon waits on it.
  [[nodiscard]] TaskHandle debounce(const std::string& note_id);
  [[nodiscard]] bool none_debounced() const noexcept { return debounced_.empty(); }
  [[nodiscard]] std::vector<std::string> debounced_ids() const;
  // Every debounce cancelled and forgotten.
  void stop_debounces();

  [[nodiscard]] bool is_running(const std::string& note_id) const { return running_.contains(note_id); }
  [[nodiscard]] bool none_running() const noexcept { return running_.empty(); }
  // The running push may carry an older text: one more follows it.
  [[nodiscard]] bool is_asked_again(const std::string& note_id) const { return asked_again_.contains(note_id); }
  // No push runs and none is asked for.
  [[nodiscard]] bool idle() const noexcept { return running_.empty() && asked_again_.empty(); }

  // After a sign-out: no mark is kept (the debounces are stopped with the
  // other cloud work).
  void forget_marks();

 private:
  Parts parts_;
  std::unordered_map<std::string, TaskHandle> debounced_;
  std::set<std::string> running_;
  std::set<std::string> asked_again_;
};

}  // namespace mw::state
