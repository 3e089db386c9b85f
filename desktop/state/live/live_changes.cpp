/*
 * Moves pending note changes between the places they wait: a pull's start turns debounced
 * deletions into held ones, its end replays those through handle_note_delete, and hold_change
 * parks what apply_note_change picks up after its write.
 */
#include "desktop/state/live/live_changes.hpp"

#include <QPointer>

#include <cstddef>
#include <system_error>

#include "desktop/state/log.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {

LiveChanges::LiveChanges(Parts parts) : parts_(std::move(parts)) {}

void LiveChanges::pull_began() {
  for (auto& [id, handle] : debounced_) handle.cancel();
  debounced_.clear();
  held_over_pull_.merge(debounced_deletions_);
  // merge leaves behind ids that were already held, so the rest is cleared here.
  debounced_deletions_.clear();
}

void LiveChanges::pull_ended() {
  if (held_over_pull_.empty()) return;
  // Captures nothing: the coroutine frame keeps its own parameters across each co_await, while a
  // lambda's captures would die with this statement.
  [](QPointer<LiveChanges> self, std::set<std::string> held) -> QCoro::Task<void> {
    for (const std::string& id : held) {
      if (!self || self->parts_.session.is_pulling()) {
        // Another pull began meanwhile: the rest wait for its end.
        if (self) self->held_over_pull_.insert(id);
        continue;
      }
      co_await self->handle_note_delete(id);
    }
  }(QPointer<LiveChanges>(this), std::exchange(held_over_pull_, {}));
}

void LiveChanges::hold_change(const std::string& note_id, services::realtime::NoteRowChange change,
                              std::string event_type) {
  const auto held = waiting_.find(note_id);
  // One slot per note: UPDATE then UPDATE keeps the second, DELETE then UPDATE keeps the DELETE.
  if (held != waiting_.end() && held->second.event_type == "DELETE") return;
  waiting_.insert_or_assign(note_id, WaitingChange{std::move(change), std::move(event_type)});
}

void LiveChanges::stop_timers() {
  for (auto& slot : reloads_) {
    if (slot) slot->cancel();
    slot.reset();
  }
  for (auto& [id, handle] : debounced_) handle.cancel();
  debounced_.clear();
}

void LiveChanges::forget_deleted_open_note() {
  deleted_open_note_.reset();
  deleted_note_text_in_file_only_ = false;
  if (auto file = std::exchange(deleted_note_recovery_file_, std::nullopt)) {
    // With an error code, a failed removal does not throw; the note is forgotten regardless.
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
  }
}

}  // namespace mw::state
