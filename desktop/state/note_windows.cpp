/*
 * Keeps window and held-deletion state by id, with at most one timeout handle per note: opening
 * replaces it, closing cancels and drops it.
 */
#include "desktop/state/note_windows.hpp"

namespace mw::state {

TaskHandle NoteWindows::note_window_opened(const std::string& note_id) {
  open_notes_.insert(note_id);
  // Cancelled before the entry is overwritten below, as the old handle can't be reached through
  // the map afterwards.
  if (auto old = timeouts_.find(note_id); old != timeouts_.end()) old->second.cancel();
  const TaskHandle timeout;
  timeouts_.insert_or_assign(note_id, timeout);
  return timeout;
}

bool NoteWindows::note_window_closed(const std::string& note_id) {
  open_notes_.erase(note_id);
  if (auto task = timeouts_.find(note_id); task != timeouts_.end()) {
    task->second.cancel();
    timeouts_.erase(task);
  }
  // True once per held deletion: closing again gives false unless another was held meanwhile.
  return held_note_deletions_.erase(note_id) > 0;
}

std::optional<TaskHandle> NoteWindows::note_window_timeout(const std::string& note_id) const {
  const auto found = timeouts_.find(note_id);
  if (found == timeouts_.end()) return std::nullopt;
  return found->second;
}

void NoteWindows::stop_timeouts() {
  for (auto& [id, task] : timeouts_) task.cancel();
  timeouts_.clear();
}

void NoteWindows::forget_all() {
  open_notes_.clear();
  open_folders_.clear();
  held_note_deletions_.clear();
  held_folder_deletions_.clear();
  stop_timeouts();
}

}  // namespace mw::state
