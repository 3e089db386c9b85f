#pragma once

// The note editor's own undo history of its raw markdown text: whole-text
// snapshots on two stacks, with a burst of typing merged into one step.
// A change that follows the previous one by less than half a second and
// changes the length by at most one character joins the current step;
// a pause, a paste (two characters or more at once), a boundary mark (set
// before every formatting command) or a forced entry starts a new one.
//
//   EditorUndoManager history(platform::machine_clock());
//   history.reset(note_text, 0);
//   history.record_change(text_after_edit, cursor);   // on every change
//   if (auto back = history.undo()) show(back->content, back->cursor_offset);
//
// Time is the clock's monotonic reading, so changing the system clock
// neither merges nor splits steps. The undo side keeps at most
// max_entries steps, and all kept text together at most max_kept_bytes:
// the oldest steps go first, and the newest undo step always stays even
// when it alone is larger.
//
// Lengths and cursors are the editor's: characters (extended grapheme
// clusters). Not thread-safe: one editor's thread uses it.

#include "core/platform/clock.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mw::markdown {

struct EditorSnapshot {
  std::u16string content;
  // The cursor as the caller counts it.
  std::size_t cursor_offset = 0;
  platform::Clock::Instant timestamp;

  friend bool operator==(const EditorSnapshot&, const EditorSnapshot&) = default;
};

class EditorUndoManager {
 public:
  static constexpr std::size_t max_entries = 100;
  static constexpr std::chrono::milliseconds grouping_threshold{500};
  // The text of the undo and redo sides and the current state together,
  // in bytes: 100 snapshots of a 5 MB note would be half a gigabyte.
  static constexpr std::size_t max_kept_bytes = std::size_t{32} * 1024 * 1024;

  // `clock` outlives the manager.
  explicit EditorUndoManager(const platform::Clock& clock) : clock_(clock) {}

  // Forgets the history; the text becomes the current state.
  void reset(std::u16string initial_content, std::size_t cursor_offset);
  // The state after a change. The same text again only moves the current
  // state's cursor and time, keeping redo; a new text ends redo.
  void record_change(std::u16string content, std::size_t cursor_offset, bool force_new_entry = false);
  // The next change of the text starts a new step.
  void mark_boundary();

  // The state to show, or none when there is nothing to go back or
  // forward to.
  [[nodiscard]] std::optional<EditorSnapshot> undo();
  [[nodiscard]] std::optional<EditorSnapshot> redo();

  [[nodiscard]] bool can_undo() const noexcept { return !undo_stack_.empty(); }
  [[nodiscard]] bool can_redo() const noexcept { return !redo_stack_.empty(); }
  // The state the editor shows now; none before the first reset.
  [[nodiscard]] const std::optional<EditorSnapshot>& current_snapshot() const noexcept { return current_; }
  // The bytes of text held on both sides and in the current state.
  [[nodiscard]] std::size_t kept_bytes() const noexcept { return kept_bytes_; }

 private:
  // A snapshot with its character count, found when a merge test first
  // needs it: counting a large note's characters is what a change costs.
  struct Entry {
    EditorSnapshot snapshot;
    std::optional<std::size_t> characters;
  };

  [[nodiscard]] bool merges(const EditorSnapshot& next, std::optional<std::size_t>& next_characters);
  [[nodiscard]] Entry take_current();
  void set_current(EditorSnapshot snapshot, std::optional<std::size_t> characters);
  void clear_redo() noexcept;
  void trim_undo_stack();

  const platform::Clock& clock_;
  std::vector<Entry> undo_stack_;  // oldest first
  std::vector<Entry> redo_stack_;  // the most recently undone last
  std::optional<EditorSnapshot> current_;
  std::optional<std::size_t> current_characters_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace mw::markdown
