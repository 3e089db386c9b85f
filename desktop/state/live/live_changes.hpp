#pragma once

// The bookkeeping of the changes other devices make, as the realtime feeds
// bring them: each note's update waiting out its debounce (and whether it
// is a deletion), the deletions held while a pull runs, the notes being
// handed to the core with the one change of each waiting behind, the
// subscription pass and the reconnection pass under way, the debounced
// reloads of the lists, and the open note deleted elsewhere with the file
// that keeps its editor's text. Owned by AppState, which runs the work.

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

// The lists a change from elsewhere reloads, each after a quiet time.
enum class ListReload { tree, tags, workspaces };

class LiveChanges {
 public:
  // ---- a note's update, debounced ----
  // A new debounce of the note's update, the one before it cancelled;
  // `deletion`: the update deletes the note.
  [[nodiscard]] TaskHandle debounce_note_update(const std::string& note_id, bool deletion);
  // The debounced update is processed now.
  void note_update_debounce_ended(const std::string& note_id);
  [[nodiscard]] bool is_note_update_debounced(const std::string& note_id) const { return debounced_.contains(note_id); }
  [[nodiscard]] bool none_debounced() const noexcept { return debounced_.empty(); }

  // ---- deletions and a pull ----
  // A pull began: the debounced updates are cancelled (it brings them),
  // and the debounced deletions, which it cannot see, are held over it.
  void pull_began();
  void hold_deletion_over_pull(const std::string& note_id) { held_over_pull_.insert(note_id); }
  // The deletions held over the pull, to apply now; none is held after.
  [[nodiscard]] std::set<std::string> take_deletions_held_over_pull() { return std::exchange(held_over_pull_, {}); }
  [[nodiscard]] bool none_held_over_pull() const noexcept { return held_over_pull_.empty(); }

  // ---- a note's change handed to the core ----
  // Two hand-overs of one note never interleave: a change arriving while
  // one runs waits, the latest only.
  [[nodiscard]] bool is_being_applied(const std::string& note_id) const { return applying_.contains(note_id); }
  void applying(const std::string& note_id) { applying_.insert(note_id); }
  void applied(const std::string& note_id) { applying_.erase(note_id); }
  [[nodiscard]] bool none_being_applied() const noexcept { return applying_.empty(); }
  // Waits behind the running hand-over; a deletion waiting is not undone
  // by a change that arrives after it.
  void hold_change(const std::string& note_id, services::realtime::NoteRowChange change, std::string event_type);
  struct WaitingChange {
    services::realtime::NoteRowChange change;
    std::string event_type;
  };
  // The change waiting behind the note's hand-over, taken.
  [[nodiscard]] std::optional<WaitingChange> take_waiting_change(const std::string& note_id);

  // ---- the passes over the feeds ----
  // The feeds are being opened (the initial sync's pass, say).
  [[nodiscard]] bool is_subscribing() const noexcept { return subscribing_; }
  void subscribing_began() noexcept { subscribing_ = true; }
  void subscribing_ended() noexcept { subscribing_ = false; }
  // One reconnection pass at a time: false, and nothing begun, while one
  // runs.
  [[nodiscard]] bool begin_reconnection_pass() noexcept { return !std::exchange(reconnecting_, true); }
  void reconnection_pass_ended() noexcept { reconnecting_ = false; }
  [[nodiscard]] bool is_reconnecting() const noexcept { return reconnecting_; }

  // ---- the debounced reloads ----
  // A new pending reload of the list, the one before it cancelled.
  [[nodiscard]] TaskHandle schedule_reload(ListReload list);
  // The reload of `handle` ran; a newer one stays pending.
  void reload_ended(ListReload list, const TaskHandle& handle);
  [[nodiscard]] bool is_reload_pending(ListReload list) const {
    return reloads_.at(static_cast<std::size_t>(list)).has_value();
  }
  [[nodiscard]] bool no_reload_pending() const noexcept {
    return std::ranges::none_of(reloads_, [](const auto& slot) { return slot.has_value(); });
  }

  // Every debounce and pending reload cancelled and forgotten.
  void stop_timers();

  // ---- the open note deleted elsewhere ----
  // Its id, while the alert names it; the editor's text stays for the user.
  void open_note_deleted(const std::string& note_id) {
    deleted_open_note_ = note_id;
    deleted_note_recovery_file_.reset();
    deleted_note_text_in_file_only_ = false;
  }
  [[nodiscard]] const std::optional<std::string>& deleted_open_note() const noexcept { return deleted_open_note_; }
  // The editor closed on it kept its text in this file.
  void deleted_note_text_kept_in(std::filesystem::path file) { deleted_note_recovery_file_ = std::move(file); }
  [[nodiscard]] bool deleted_note_has_recovery_file() const noexcept { return deleted_note_recovery_file_.has_value(); }
  // The deleted note forgotten, and the file that kept its text removed:
  // the text is in a note now, or let go by the user.
  void forget_deleted_open_note();

  // ---- notes deleted elsewhere while this device was away ----
  // Text of one that the cloud never saw, kept in a recovery file until
  // the user chooses; offered one at a time, in the order found.
  struct KeptText {
    std::string note_id;
    std::string name;
    std::filesystem::path file;
  };
  void keep_text_until_offered(KeptText kept) { kept_texts_.push_back(std::move(kept)); }
  // The next one, now offered: the deleted note with its text in its file
  // alone (not in the editor).
  std::optional<KeptText> offer_next_kept_text() {
    if (kept_texts_.empty()) return std::nullopt;
    KeptText next = std::move(kept_texts_.front());
    kept_texts_.erase(kept_texts_.begin());
    deleted_open_note_ = next.note_id;
    deleted_note_recovery_file_ = next.file;
    deleted_note_text_in_file_only_ = true;
    return next;
  }
  [[nodiscard]] bool deleted_note_text_in_file_only() const noexcept {
    return deleted_open_note_.has_value() && deleted_note_text_in_file_only_;
  }
  [[nodiscard]] const std::optional<std::filesystem::path>& deleted_note_recovery_file() const noexcept {
    return deleted_note_recovery_file_;
  }

 private:
  std::unordered_map<std::string, TaskHandle> debounced_;
  std::set<std::string> debounced_deletions_;
  std::set<std::string> held_over_pull_;
  std::set<std::string> applying_;
  std::unordered_map<std::string, WaitingChange> waiting_;
  bool subscribing_ = false;
  bool reconnecting_ = false;
  // By ListReload.
  std::array<std::optional<TaskHandle>, 3> reloads_;
  std::optional<std::string> deleted_open_note_;
  std::optional<std::filesystem::path> deleted_note_recovery_file_;
  bool deleted_note_text_in_file_only_ = false;
  std::vector<KeptText> kept_texts_;
};

}  // namespace mw::state
