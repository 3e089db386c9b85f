#pragma once

// What the raw editor's commands do to the note's text: the toolbar's
// formatting (through the markdown formatter), the numbered list that
// toggles and renumbers, and the link that wraps a selection or inserts a
// placeholder, each with the caret or selection the text view gets next.
// The text view's selection hand-off and the caret for a tap below the
// last line are here too.
//
// Offsets and selections count UTF-16 code units, as the text view does.
// Lines end at LF; a CR before an LF belongs to its line, is kept by every
// command and never has a caret or selection end put between it and its LF.
//
// The text view drops every CR (Qt keeps lines as blocks), so the screen
// keeps the note's text and talks to the view through the view helpers:
//
//   view.setText(view_text(note));                       // show
//   note = written_back(note, view.text());              // typed
//   selection = selection_from_view(note, start, length);
//   RawEdit edit = *apply_raw_action(action, note, selection);
//   note = edit.content; view.select(to_view_selection(note, *edit.selection));
//
// Pure functions on the note's text: no Qt, any thread.

#include "core/markdown/formatter.hpp"
#include "core/markdown/formatting_detector.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw::views::editor {

// A selection over the note; an empty one is the caret.
struct RawSelection {
  std::size_t location = 0;
  std::size_t length = 0;

  [[nodiscard]] std::size_t end() const noexcept { return location + length; }
  friend bool operator==(const RawSelection&, const RawSelection&) = default;
};

struct RawEdit {
  std::u16string content;
  // What the text view selects with the new text; none leaves the caret
  // where the view's own clamping puts it.
  std::optional<RawSelection> selection;
  friend bool operator==(const RawEdit&, const RawEdit&) = default;
};

// A toolbar command on the note with the screen's selection (none when it
// has none: the command falls back to the end of the text, a heading to
// the first line). Undo, redo, the mode switch and the version history
// edit no text and give none.
[[nodiscard]] std::optional<RawEdit> apply_raw_action(const markdown::EditorToolbarAction& action,
                                                      std::u16string content, std::optional<RawSelection> selection);

// Numbers the caret's line, or takes its number off; numbers the selected
// lines from 1 (blank ones keep none), or takes the numbers off when every
// one has its number already.
[[nodiscard]] RawEdit toggle_numbered_list(std::u16string content, std::optional<RawSelection> selection);

// Wraps the selection as "[text](url)" with "url" selected, or inserts
// "[link text](url)" at the caret with "link text" selected; without a
// caret the placeholder goes at the end and nothing is selected.
[[nodiscard]] RawEdit insert_link(std::u16string content, std::optional<RawSelection> selection);

// The text view holds every line break as an LF: a CR LF, or a CR alone,
// comes back from it as one LF. These keep the note's own line ends.

// The note as the text view holds it.
[[nodiscard]] std::u16string view_text(std::u16string_view content);
// An offset of the note in the view's text, and back: a line's end in the
// view is before its CR in the note.
[[nodiscard]] std::size_t to_view_offset(std::u16string_view content, std::size_t offset);
[[nodiscard]] std::size_t from_view_offset(std::u16string_view content, std::size_t view_offset);
// A selection of the note as the view is to show it.
[[nodiscard]] RawSelection to_view_selection(std::u16string_view content, RawSelection selection);
// The view's edited text as the note: what the edit left alone keeps its
// CRs, and a line break typed into a note whose every line ends in CR LF
// gets one too.
[[nodiscard]] std::u16string written_back(std::u16string_view content, std::u16string_view edited_view_text);

// The text view's report of its selection (in its own units) as a
// selection of the note: none when it lies past the end (a negative
// location is the view's "none") or an end falls inside a character, such
// as between the halves of a surrogate pair.
[[nodiscard]] std::optional<RawSelection> selection_from_view(std::u16string_view content, std::int64_t location,
                                                              std::int64_t length);
// The same for a note without a CR, whose units are the view's: only the
// lines of the two ends are read.
[[nodiscard]] std::optional<RawSelection> selection_from_lf_view(std::u16string_view content, std::int64_t location,
                                                                 std::int64_t length);

// The note's line ends, counted once and kept up to date over each edit
// by looking at the edited characters alone.
class LineEnds {
 public:
  [[nodiscard]] static LineEnds of(std::u16string_view content);
  // Around an edit of `content`: before it, the `removed` units at
  // `position` are taken out of the counts; after it, the `added` ones
  // that replaced them are counted.
  void remove(std::u16string_view content, std::size_t position, std::size_t removed);
  void add(std::u16string_view content, std::size_t position, std::size_t added);

  // Some CR: the view's offsets are not the note's.
  [[nodiscard]] bool has_cr() const noexcept { return crs_ > 0; }
  // Every line ends in CR LF (and there is a line end).
  [[nodiscard]] bool crlf_lines() const noexcept { return lfs_ > 0 && bare_lfs_ == 0; }
  friend bool operator==(const LineEnds&, const LineEnds&) = default;

 private:
  void count(std::u16string_view content, std::size_t position, std::size_t length, int sign);

  std::size_t crs_ = 0;
  std::size_t lfs_ = 0;
  // LFs without a CR before them.
  std::size_t bare_lfs_ = 0;
};

// One edit of the note: `removed` units at `position` became `inserted`.
struct NoteEdit {
  std::size_t position = 0;
  std::size_t removed = 0;
  std::u16string inserted;
  friend bool operator==(const NoteEdit&, const NoteEdit&) = default;
};

// The view's edit (`removed` of its units at `position` became
// `inserted`, clamped to its text) as the note's, as `written_back` gives
// it for the whole text: what the edit left alone keeps its CRs, and a line
// break typed into a note whose every line ends in CR LF gets one too.
// Only what differs is kept: a report of characters that did not change
// is an empty edit. `ends` are the note's.
[[nodiscard]] NoteEdit note_edit_from_view(std::u16string_view content, const LineEnds& ends, std::size_t position,
                                           std::size_t removed, std::u16string_view inserted);

// The caret's line (LFs before the caret), or none without a caret.
[[nodiscard]] std::optional<std::size_t> current_line_index(std::u16string_view content,
                                                            std::optional<RawSelection> selection);

// What the toolbar shows as active for the caret's line and the selection
// (none at all without a caret).
[[nodiscard]] markdown::FormattingState raw_formatting_state(std::u16string_view content,
                                                             std::optional<RawSelection> selection);

// Where a tap below the last line puts the caret: that line and the end of
// its text, in UTF-16 code units of the line.
struct LineCaret {
  std::size_t line_index = 0;
  std::size_t offset_in_line = 0;
  friend bool operator==(const LineCaret&, const LineCaret&) = default;
};
[[nodiscard]] LineCaret focus_last_line(std::u16string_view content);

// The line helpers of the numbered list.
[[nodiscard]] bool is_blank_or_numbered(std::u16string_view line);
[[nodiscard]] std::u16string remove_list_number(std::u16string_view line);
// Advances `counter` unless the line is blank.
[[nodiscard]] std::u16string add_list_number(std::u16string_view line, int& counter);

}  // namespace mw::views::editor
