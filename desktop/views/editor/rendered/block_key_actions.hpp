#pragma once

// What the rendered editor's block keys, formatting chords and typing do to
// the note's markdown, and where the focus and the caret go afterwards:
// Return splits a block (closing and reopening the inline span the caret
// stands in, continuing lists), Backspace at the start and Delete at the
// end merge lines, Up and Down move between blocks, Tab and Shift+Tab
// indent and outdent, the chords toggle inline markers and links, and a
// line prefix typed at the start of a paragraph turns it into that block.
//
// Each operation takes the whole note and gives the whole new note; the
// caller writes it and applies the focus. A row passes its block content
// (the markdown its text view edits) and its block prefix (what stands in
// front of it on the line). Carets and selections are displayed positions:
// UTF-16 code units of the text a row shows, without inline markers; they
// are clamped to the block. A CR ending a line (of its CR LF) stays at the
// end of that line through every edit. Pure functions: any thread may call
// them.

#include "desktop/views/editor/rendered/editable_text_action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw::views::editor::rendered {

struct BlockEditResult {
  // The new note; none when it did not change.
  std::optional<std::u16string> content;
  // Immediate: as soon as the edit is written, before the next key is
  // read, so a key typed right after lands in the row that has the caret.
  enum class Focus : std::uint8_t { None, Immediate } focus = Focus::None;
  // The line to focus, for Immediate.
  std::int64_t focus_line = -1;
  // With the focus, the caret the focused row takes, set after the line;
  // none puts it at the row's end. With `sets_caret_only` it is set at
  // once and the focused line stays.
  std::optional<std::int64_t> caret;
  bool sets_caret_only = false;

  friend bool operator==(const BlockEditResult&, const BlockEditResult&) = default;
};

// A key action or chord of the row of line `line`. A line outside the note
// changes nothing, but Return still focuses the next line (caret 0),
// Backspace the line above (caret at its end) and Delete the same line; a
// negative line does nothing at all.
[[nodiscard]] BlockEditResult apply_block_action(std::u16string_view content, std::int64_t line,
                                                 const EditableTextAction& action, std::u16string_view block_content,
                                                 std::u16string_view block_prefix);

// Typing in a paragraph row: `new_line_text` is its line as it now reads in
// markdown (the row's edit written back). "# ", "- ", "* ", "+ ", "> ", a
// checkbox or a number at its start makes the line that block (the caret
// at the end of the rest); four spaces or a tab make it a code line and
// "```" opens a fence, both keeping the focus at the line's end.
[[nodiscard]] BlockEditResult apply_block_edit(std::u16string_view content, std::int64_t line,
                                               std::u16string_view new_line_text);

// The same on the line alone: the line as it then reads, and the focus
// (`focus.content` stays none).
struct TypedLine {
  std::u16string line;
  BlockEditResult focus;
  friend bool operator==(const TypedLine&, const TypedLine&) = default;
};
[[nodiscard]] TypedLine typed_paragraph_line(std::int64_t line, std::u16string_view new_line_text);

struct SplitResult {
  std::optional<std::u16string> content;  // none for a line outside the note
  // In the new line, displayed: just after the markers that reopen the
  // span the caret stood in.
  std::int64_t caret = 0;
  friend bool operator==(const SplitResult&, const SplitResult&) = default;
};

// Return at displayed caret `cursor_offset`.
[[nodiscard]] SplitResult split_block(std::u16string_view content, std::int64_t line, std::int64_t cursor_offset,
                                      std::u16string_view block_content, std::u16string_view block_prefix);

// `a` then `b`, where a closing marker ending `a` and the same opening
// marker starting `b` ("***", "**", "*", "~~" or a backtick, tried in this
// order) cancel out, so two spans meeting at the join become one.
[[nodiscard]] std::u16string join_merging_markers(std::u16string_view a, std::u16string_view b);

// The line's content joins the line above (a blank line above gives way to
// the whole line, prefix included).
[[nodiscard]] std::optional<std::u16string> merge_block_with_previous(std::u16string_view content, std::int64_t line,
                                                                      std::u16string_view block_content,
                                                                      std::u16string_view block_prefix);
// The next line's text, without its indentation and block prefix, joins
// this one.
[[nodiscard]] std::optional<std::u16string> merge_block_with_next(std::u16string_view content, std::int64_t line,
                                                                  std::u16string_view block_content,
                                                                  std::u16string_view block_prefix);

// Two spaces in front of the line; off it: two leading spaces, else one
// leading tab or space.
[[nodiscard]] std::optional<std::u16string> indent_block(std::u16string_view content, std::int64_t line);
[[nodiscard]] std::optional<std::u16string> outdent_block(std::u16string_view content, std::int64_t line);

struct MarkerToggleResult {
  std::optional<std::u16string> content;  // none when it did not change
  // Displayed, in the block; none for a line outside the note.
  std::optional<std::int64_t> caret;
  friend bool operator==(const MarkerToggleResult&, const MarkerToggleResult&) = default;
};

// Bold ("**"), italic ("*"), strikethrough ("~~") or code ("`") on or off:
// without a selection for the whole block content, else for the selection,
// removing the span of that style the selection lies in.
[[nodiscard]] MarkerToggleResult toggle_inline_marker(std::u16string_view content, std::int64_t line,
                                                      std::u16string_view block_content,
                                                      std::u16string_view block_prefix, std::int64_t selection_start,
                                                      std::int64_t selection_length, std::u16string_view marker);

// A link: "[link text](url)" at the caret, a selected link back into its
// text, or the selection made the link's text.
[[nodiscard]] std::optional<std::u16string> apply_link(std::u16string_view content, std::int64_t line,
                                                       std::u16string_view block_content,
                                                       std::u16string_view block_prefix, std::int64_t selection_start,
                                                       std::int64_t selection_length);

// Whether `text` is wrapped in `marker` and in no longer run of it: "**a**"
// in "**", but "***a***" neither in "**" nor in "*".
[[nodiscard]] bool is_wrapped_in_marker(std::u16string_view text, std::u16string_view marker);

}  // namespace mw::views::editor::rendered
