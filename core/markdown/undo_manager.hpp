#pragma once

// The note editor's own undo history of its raw markdown text: the current
// text whole, and each other state on two stacks as the edits that lead
// from it to its neighbour, with a burst of typing merged into one step.
// A change that follows the previous one by less than half a second and
// changes the length by at most one character joins the current step;
// a pause, a paste (two characters or more at once), a boundary mark (set
// before every formatting command) or a forced entry starts a new one.
//
//   EditorUndoManager history(platform::machine_clock());
//   history.reset(note_text, 0);
//   history.record_change(text_after_edit, cursor);   // on every change
//   history.record_edit(position, removed, inserted, cursor);  // the same, as the edit
//   if (auto back = history.undo()) show(back->content, back->cursor_offset);
//
// Time is the clock's monotonic reading, so changing the system clock
// neither merges nor splits steps. The undo side keeps at most
// max_entries steps, and all kept text together at most max_kept_bytes:
// the oldest steps go first, and the newest undo step always stays even
// when it alone is larger. A step costs the text its edits removed and
// inserted, not a copy of the note.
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
  void record_change(std::u16string_view content, std::size_t cursor_offset, bool force_new_entry = false);
  // The same for the current text with `removed` code units at `position`
  // replaced by `inserted` (clamped to the text). Nothing before a reset.
  void record_edit(std::size_t position, std::size_t removed, std::u16string_view inserted,
                   std::size_t cursor_offset, bool force_new_entry = false);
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
  // One edit as one side of it keeps it: the `length` code units at
  // `position` of this side's text were `text` on the other side. Swapping
  // it into a text gives the other side's text, and the record for
  // coming back.
  struct TextEdit {
    std::size_t position = 0;
    std::u16string text;
    std::size_t length = 0;
  };
  // A state other than the current one: swapping its edits into the text
  // above it (the current one for the newest undo step), last first,
  // gives its text; on the redo side, the same from the text below it.
  // Its character count is found when a merge test first needs it.
  struct Entry {
    std::vector<TextEdit> edits;
    std::size_t cursor_offset = 0;
    platform::Clock::Instant timestamp;
    std::optional<std::size_t> characters;
  };

  void record(std::size_t position, std::size_t removed, std::u16string_view inserted, std::size_t cursor_offset,
              bool force_new_entry);
  [[nodiscard]] bool merges(platform::Clock::Instant now) const;
  // The current text's characters after `edit`, from its count before
  // (found when unknown) and the lines the edit touches.
  [[nodiscard]] std::size_t characters_after(std::size_t position, std::size_t removed,
                                             std::u16string_view inserted);
  // The entry's edits swapped into the current text: it becomes the
  // entry's, and the entry holds the way back.
  void swap_into_current(Entry& entry);
  void clear_redo() noexcept;
  void trim_undo_stack();
  [[nodiscard]] static std::size_t entry_bytes(const Entry& entry) noexcept;

  const platform::Clock& clock_;
  std::vector<Entry> undo_stack_;  // oldest first
  std::vector<Entry> redo_stack_;  // the most recently undone last
  std::optional<EditorSnapshot> current_;
  std::optional<std::size_t> current_characters_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace mw::markdown
