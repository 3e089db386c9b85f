#pragma once

// The note marks of the daemon's own writes: `SYNCING_NOTES`, the
// process-wide set of the notes whose files the daemon is writing now or
// wrote less than five seconds ago. While a note is marked, the realtime
// handling leaves this device's own updates of it alone, so the daemon's
// own uploads never come back to it as changes. (The written paths are
// marked in the watcher's debouncer, `sync::debouncer_mark` of
// core/watcher/debouncer.hpp; the handling of local file changes uses no
// note mark: an edit saved just after a sync must still go up, and the
// echo of the daemon's own write finds its body unchanged since its base.)
//
// A mark says which way the work goes. The realtime handling skips a note
// only while it is being sent to the cloud (the cloud's echo of that
// upload), never because the daemon has just written the cloud's own change
// into the file: a second change of the note close behind the first must
// still reach the file.
//
// Ids are kept and compared in ASCII lower case: a file may spell its id in
// capitals and the cloud never does. The set holds presence only, no
// counts: two guards on one note share one mark and the first clear ends
// it. Its lock is held for one insert, removal or test; a holder that
// failed leaves it poisoned, and every later access logs "SYNCING_NOTES
// mutex poisoned, recovering" and goes on. Every function is safe from any
// thread.

#include <chrono>
#include <string>
#include <string_view>

namespace mw::sync {

// How long a completed guard's mark outlives its work.
inline constexpr std::chrono::seconds syncing_mark_linger{5};

enum class SyncDirection : unsigned char { ToCloud = 1, FromCloud = 2 };

// Whether the note carries a mark of either direction.
[[nodiscard]] bool is_note_syncing(std::string_view note_id);
// Whether it carries a mark of work that sends it to the cloud.
[[nodiscard]] bool is_note_uploading(std::string_view note_id);
// Removes the note's marks; removing an id that is not marked does nothing.
void clear_note_syncing(std::string_view note_id);
// Removes only the note's mark of `direction`.
void clear_note_syncing(std::string_view note_id, SyncDirection direction);
// Empties the set (the daemon's start).
void reset_syncing_notes();

// One piece of sync work on one note, owned by the code doing it: marks the
// note when made; `complete` after the work leaves the mark for another
// five seconds (a delayed clear in `BACKGROUND_TASKS`, core/sync/
// background_tasks.hpp); destroyed without `complete` (an early return, an
// error, an exception) it logs TRACE "SyncingGuard dropped without
// complete() for note {}, clearing immediately" and clears the mark at once.
class SyncingGuard {
 public:
  explicit SyncingGuard(std::string note_id, SyncDirection direction = SyncDirection::ToCloud);
  ~SyncingGuard();
  SyncingGuard(SyncingGuard&& other) noexcept;
  SyncingGuard& operator=(SyncingGuard&&) = delete;
  SyncingGuard(const SyncingGuard&) = delete;
  SyncingGuard& operator=(const SyncingGuard&) = delete;

  // Schedules the delayed clear; later calls and the destruction then do
  // nothing.
  void complete();

  [[nodiscard]] const std::string& note_id() const noexcept { return note_id_; }

 private:
  std::string note_id_;
  SyncDirection direction_;
  bool completed_ = false;
};

}  // namespace mw::sync
