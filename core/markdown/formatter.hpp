#pragma once

// The editing half of the markdown engine: the toolbar's commands (bold,
// italic, strikethrough, headings, lists, checkboxes, quotes, links) and
// the line edits of an editor that keeps every line as a block prefix plus
// its content (split on Enter, merge on Backspace or Delete, indent and
// outdent). Each takes the note's text and gives back the whole new text,
// where the cursor goes and, where one applies, what to select.
//
//   FormatResult r = formatter::toggle_inline_format(text, u"**", 2, 7);
//   editor.set_text(r.content); editor.select(r.selection_range);
//
// Offsets count user-perceived characters (extended grapheme clusters), so
// a flag, an emoji with its skin tone or a letter with its combining
// accent is one; a selection never ends inside one. Lines end at LF only
// and a CR is a character of its line: "a\r\nb" has four characters, and
// the start of line i is the sum of the lengths of the lines before it,
// each plus one for its LF. The editor counts UTF-16 code units:
// CharacterOffsets converts, and apply_toolbar_action_utf16() and
// to_utf16() do it for the toolbar.
//
// Nothing here fails: an offset past either end of a string is clamped to
// it, and what cannot be used (a line index past the last line, an empty
// marker, a selection of blank lines) gives the text back unchanged.
// Pure: any thread may call these.

#include "core/markdown/icu_regex.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::markdown {

// The note editor's toolbar commands; a heading carries its level.
struct EditorToolbarAction {
  enum class Kind : std::uint8_t {
    Heading,
    Undo,
    Redo,
    Bold,
    Italic,
    Strikethrough,
    BulletList,
    NumberedList,
    Checkbox,
    Blockquote,
    Link,
    TogglePreview,
    VersionHistory,
  };

  Kind kind = Kind::Bold;
  int level = 0;  // a heading's; 0 for every other kind

  [[nodiscard]] static EditorToolbarAction heading(int level) { return {Kind::Heading, level}; }

  friend bool operator==(const EditorToolbarAction&, const EditorToolbarAction&) = default;
};

namespace formatter {

// Half-open: `lower` included, `upper` not.
struct CharacterRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

struct FormatResult {
  std::u16string content;  // the whole note after the edit
  std::int64_t cursor_offset = 0;
  // What to select; none when the editor only places the cursor.
  std::optional<CharacterRange> selection_range;
  friend bool operator==(const FormatResult&, const FormatResult&) = default;
};

// The characters of a text as counted here (a CR and the LF after it are
// two), found once, with their UTF-16 offsets. Immutable.
class CharacterOffsets {
 public:
  explicit CharacterOffsets(std::u16string_view text);

  [[nodiscard]] std::size_t count() const noexcept { return boundaries_.size() - 1; }
  // Where character `index` starts in UTF-16; the text's length for
  // count() and beyond.
  [[nodiscard]] std::size_t utf16_offset(std::size_t index) const noexcept;
  // The character holding the code unit at `offset`; count() at the end
  // and beyond.
  [[nodiscard]] std::size_t character_at(std::size_t offset) const noexcept;

 private:
  std::vector<std::size_t> boundaries_;  // every start, then the length
};

// The number of characters as counted here.
[[nodiscard]] std::size_t character_count(std::u16string_view text);

// One toolbar command. The selection is of the note, except for a link,
// whose selection is of `line_content` (the current line without
// `line_prefix`). Undo, redo, the preview and the history edit nothing:
// the cursor goes to the selection's end.
[[nodiscard]] FormatResult apply_toolbar_action(const EditorToolbarAction& action, std::u16string content,
                                                std::int64_t selection_start, std::int64_t selection_end,
                                                std::int64_t current_line_index, std::u16string_view line_content,
                                                std::u16string_view line_prefix);

// Unwraps a selection wrapped in `marker` or surrounded by it, else wraps
// it (a selection of several lines line by line); an empty selection gets
// a marker pair with the cursor between. "*" never takes one asterisk of a
// "**" pair.
[[nodiscard]] FormatResult toggle_inline_format(std::u16string content, std::u16string_view marker,
                                                std::int64_t selection_start, std::int64_t selection_end);

// Sets a heading of `level` on the line in place of whatever block marker
// and indentation it had (below 1: no marker); selects its text.
[[nodiscard]] FormatResult apply_heading(std::u16string content, std::int64_t line_index, int level);

// Removes `prefix` from every selected line when all non-blank ones carry
// it, else gives it to those that don't. Blank lines stay as they are.
[[nodiscard]] FormatResult toggle_block_prefix(std::u16string content, std::int64_t selection_start,
                                               std::int64_t selection_end, std::u16string_view prefix);

// The line-edit operations below rebuild line `line_index` from the
// caller's cut of it into `prefix` and `line_content`, never from its old
// text. Offsets given to them are of `line_content`.

// A selected link back into its text, a selection into a link with "url"
// selected, or a placeholder link with "link text" selected.
[[nodiscard]] FormatResult insert_link(std::u16string content, std::int64_t line_index, std::int64_t selection_start,
                                       std::int64_t selection_end, std::u16string_view line_content,
                                       std::u16string_view prefix);

// Enter: the text after the cursor goes to a new line that starts with the
// list's or quote's next prefix.
[[nodiscard]] FormatResult split_line(std::u16string content, std::int64_t line_index, std::int64_t cursor_offset,
                                      std::u16string_view line_content, std::u16string_view prefix);

// Backspace at the start: the content joins the line above; a blank line
// above is replaced by the whole line instead.
[[nodiscard]] FormatResult merge_with_previous_line(std::u16string content, std::int64_t line_index,
                                                    std::u16string_view line_content, std::u16string_view prefix);

// Delete at the end: the next line's text, without its indentation and
// marker, joins this one.
[[nodiscard]] FormatResult merge_with_next_line(std::u16string content, std::int64_t line_index,
                                                std::u16string_view line_content, std::u16string_view prefix);

// Two spaces in front of the line.
[[nodiscard]] FormatResult indent_line(std::u16string content, std::int64_t line_index);

// Two leading spaces off the line, else one space or one tab.
[[nodiscard]] FormatResult outdent_line(std::u16string content, std::int64_t line_index);

// A result in the editor's UTF-16 code units.
struct Utf16FormatResult {
  std::u16string content;
  std::size_t cursor_offset = 0;
  std::optional<TextRange> selection_range;
  friend bool operator==(const Utf16FormatResult&, const Utf16FormatResult&) = default;
};

[[nodiscard]] Utf16FormatResult to_utf16(FormatResult result);

// apply_toolbar_action() for an editor that counts UTF-16 code units: the
// selection (of `line_content` for a link) and the result both in them.
[[nodiscard]] Utf16FormatResult apply_toolbar_action_utf16(const EditorToolbarAction& action, std::u16string content,
                                                           std::size_t selection_start, std::size_t selection_end,
                                                           std::int64_t current_line_index,
                                                           std::u16string_view line_content,
                                                           std::u16string_view line_prefix);

}  // namespace formatter
}  // namespace mw::markdown
