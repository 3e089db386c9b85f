#include "desktop/state/live/live_changes.hpp"

#include <cstddef>
#include <system_error>

namespace mw::state {

TaskHandle LiveChanges::debounce_note_update(const std::string& note_id, bool deletion) {
  if (auto pending = debounced_.find(note_id); pending != debounced_.end()) pending->second.cancel();
  const TaskHandle handle;
  debounced_.insert_or_assign(note_id, handle);
  if (deletion) {
    debounced_deletions_.insert(note_id);
  } else {
    debounced_deletions_.erase(note_id);
  }
  return handle;
}

void LiveChanges::note_update_debounce_ended(const std::string& note_id) {
  debounced_.erase(note_id);
  debounced_deletions_.erase(note_id);
}

void LiveChanges::pull_began() {
  for (auto& [id, handle] : debounced_) handle.cancel();
  debounced_.clear();
  held_over_pull_.merge(debounced_deletions_);
  debounced_deletions_.clear();
}

void LiveChanges::hold_change(const std::string& note_id, services::realtime::NoteRowChange change,
                              std::string event_type) {
  const auto held = waiting_.find(note_id);
  if (held != waiting_.end() && held->second.event_type == "DELETE") return;
  waiting_.insert_or_assign(note_id, WaitingChange{std::move(change), std::move(event_type)});
}

std::optional<LiveChanges::WaitingChange> LiveChanges::take_waiting_change(const std::string& note_id) {
  auto waiting = waiting_.extract(note_id);
  if (waiting.empty()) return std::nullopt;
  return std::move(waiting.mapped());
}

TaskHandle LiveChanges::schedule_reload(ListReload list) {
  auto& slot = reloads_.at(static_cast<std::size_t>(list));
  if (slot) slot->cancel();
  slot = TaskHandle{};
  return *slot;
}

void LiveChanges::reload_ended(ListReload list, const TaskHandle& handle) {
  // A cancelled one was replaced or stopped: the slot is not its own.
  if (!handle.is_cancelled()) reloads_.at(static_cast<std::size_t>(list)).reset();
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
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
  }
}

}  // namespace mw::state
