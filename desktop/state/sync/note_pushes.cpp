/*
 * Pushes notes to the cloud, with one push per note at a time, either after a delay that restarts
 * on each request or at once. push_soon and push_now both end in push, which drops work of an
 * older session generation and notes a request that meets a running push in asked_again_, to be
 * served when that push ends. The result then decides what becomes of the note's retry entry and
 * of the sync status.
 */
#include "desktop/state/sync/note_pushes.hpp"

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/retry_queue.hpp"
#include "desktop/state/sync/cloud_gate.hpp"
#include "desktop/state/sync/push_queues.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {

NotePushes::NotePushes(Parts parts) : parts_(std::move(parts)) {}

void NotePushes::push_soon(const std::string& note_id) {
  const TaskHandle handle = debounce(note_id);
  const int generation = parts_.session.generation();
  [](QPointer<NotePushes> self, platform::Sleeper& sleeper, TaskHandle task, std::string id,
     int captured) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, debounce_interval, task.token())) co_return;
    if (!self || task.is_cancelled()) co_return;
    co_await self->push(id, captured);
    // A newer push_soon for the same note cancels this task and stores its own handle under the
    // id; erasing then would drop the newer handle.
    if (!self || task.is_cancelled()) co_return;
    self->debounced_.erase(id);
  }(QPointer<NotePushes>(this), parts_.sleeper, handle, note_id, generation);
}

void NotePushes::push_now(const std::string& note_id) {
  if (!parts_.gate.can_push()) return;
  push(note_id, parts_.session.generation());
}

QCoro::Task<void> NotePushes::push(std::string note_id, int generation) {
  auto& log = app_state_log();
  if (!parts_.session.is_current(generation) || !parts_.gate.can_push()) co_return;
  if (is_running(note_id)) {
    // The running push may carry an older text: this one follows it.
    log.debug("Sync for {} already in flight; pushing again after it", note_id);
    // Being marked once is enough: five requests during one push lead to a single further push.
    asked_again_.insert(note_id);
    co_return;
  }
  QPointer<NotePushes> self(this);
  running_.insert(note_id);
  parts_.sync_status.began();

  auto pushed = co_await bound(self, parts_.core.sync_note_to_cloud(note_id));
  if (!pushed) {
    const std::string description = bridge::to_model(pushed.error()).description();
    log.error("Cloud sync failed for note {}: {}", note_id, description);
    if (parts_.gate.end_refused_session(pushed.error())) {
      // Not a failed attempt: it waits for the sign-in.
      if (!parts_.queues.notes().contains(note_id)) parts_.queues.notes().set(note_id, 0);
    } else if (parts_.session.is_current(generation)) {
      // Work of a session signed out meanwhile is not queued for the next.
      parts_.sync_status.failed(description);
      parts_.queues.note_failed(note_id, description);
    }
  } else if (std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value)) {
    co_await bound(self, parts_.went_up(note_id));
  } else if (std::holds_alternative<ffi::FfiSyncResult::Skipped>(pushed->value)) {
    parts_.queues.notes().erase(note_id);
    // Skipped while the vault is locked, it waits: the unlock's sync sends it.
    parts_.session.tell_note_waits_for_vault();
  } else {
    log.info("Sync conflict detected for note {}", note_id);
    parts_.queues.notes().erase(note_id);
    parts_.sync_status.conflict_made();
    parts_.sync_status.set_last_sync_error(std::optional<std::string>(sync_conflict_text));
  }
  // Erased before the repeat below, or push would find the note still running and mark it again
  // without sending.
  running_.erase(note_id);
  parts_.sync_status.ended();
  // The push asked for meanwhile.
  if (asked_again_.erase(note_id) > 0) push(note_id, generation);
}

TaskHandle NotePushes::debounce(const std::string& note_id) {
  if (auto found = debounced_.find(note_id); found != debounced_.end()) found->second.cancel();
  const TaskHandle handle;
  debounced_.insert_or_assign(note_id, handle);
  return handle;
}

// An id stays listed until the push its delay led to has returned, so notes being pushed may be
// among them.
std::vector<std::string> NotePushes::debounced_ids() const {
  std::vector<std::string> ids;
  ids.reserve(debounced_.size());
  for (const auto& [note_id, task] : debounced_) ids.push_back(note_id);
  return ids;
}

// The waiting coroutines hold handles of their own, so clearing the map without cancelling first
// would let them go on to push.
void NotePushes::stop_debounces() {
  for (auto& [note_id, task] : debounced_) task.cancel();
  debounced_.clear();
}

void NotePushes::forget_marks() {
  running_.clear();
  asked_again_.clear();
}

}  // namespace mw::state
