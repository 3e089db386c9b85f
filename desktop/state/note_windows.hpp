#pragma once

// The windows that edit one note or folder, and the deletions from
// elsewhere that wait while one is open: a deletion of a note or folder
// whose window is open is held until the window closes. A note's window
// never closed is let go after a timeout, whose handle is kept here.
// Owned by AppState, which runs the timeouts.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "desktop/state/task_handle.hpp"

namespace mw::state {

class NoteWindows {
 public:
  // The note's window opened: its new timeout's handle, the one before
  // cancelled.
  [[nodiscard]] TaskHandle note_window_opened(const std::string& note_id);
  // The note's window closed and its timeout cancelled: whether a deletion
  // of the note waited for it (it waits no more).
  bool note_window_closed(const std::string& note_id);
  [[nodiscard]] bool is_note_window_open(const std::string& note_id) const {
    return open_notes_.contains(note_id);
  }
  // The timeout of the note's window, while one runs.
  [[nodiscard]] std::optional<TaskHandle> note_window_timeout(const std::string& note_id) const;
  [[nodiscard]] std::size_t running_timeouts() const noexcept { return timeouts_.size(); }

  void folder_window_opened(const std::string& folder_id) { open_folders_.insert(folder_id); }
  [[nodiscard]] bool is_folder_window_open(const std::string& folder_id) const {
    return open_folders_.contains(folder_id);
  }

  void hold_note_deletion(const std::string& note_id) { held_note_deletions_.insert(note_id); }
  [[nodiscard]] bool is_note_deletion_held(const std::string& note_id) const {
    return held_note_deletions_.contains(note_id);
  }
  void hold_folder_deletion(const std::string& folder_id) { held_folder_deletions_.insert(folder_id); }
  [[nodiscard]] bool is_folder_deletion_held(const std::string& folder_id) const {
    return held_folder_deletions_.contains(folder_id);
  }

  // No window open, no deletion held.
  [[nodiscard]] bool none() const noexcept {
    return open_notes_.empty() && open_folders_.empty() && held_note_deletions_.empty() &&
           held_folder_deletions_.empty();
  }

  // Every timeout cancelled and forgotten.
  void stop_timeouts();
  // After a sign-out: no window is counted open, no deletion held, no
  // timeout runs.
  void forget_all();

 private:
  std::set<std::string> open_notes_;
  std::set<std::string> open_folders_;
  std::set<std::string> held_note_deletions_;
  std::set<std::string> held_folder_deletions_;
  std::unordered_map<std::string, TaskHandle> timeouts_;
};

}  // namespace mw::state
