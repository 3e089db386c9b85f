#pragma once

// The editor screen's toolbar commands on one line of the rendered editor:
// a heading toggled on or off, a list or quote prefix toggled in place of
// the line's own, the bold, italic and strikethrough markers toggled over
// the row's selection, and a link. Each takes the whole note and gives the
// whole new note; none of them moves the focus or the caret.
//
// The heading and prefix commands read the line themselves: its
// indentation and markup go and the new markup comes in its canonical
// form ("* a" given a heading becomes "## a"). The inline commands and the
// link work on the block content and prefix of the row the line belongs
// to, with the row's selection in displayed UTF-16 units. A CR ending the
// line stays. Pure functions: any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/markdown/formatter.hpp"
#include "desktop/views/editor/rendered/block_key_actions.hpp"

namespace mw::views::editor::rendered {

// The command as the toolbar names it: "heading" (with `level`), "bold",
// "italic", "strikethrough", "bulletList", "numberedList", "checkbox",
// "blockquote", "link", "undo", "redo", "togglePreview", "versionHistory";
// none for any other name.
[[nodiscard]] std::optional<markdown::EditorToolbarAction> toolbar_action_named(std::string_view name, int level);

// Whether the command changes inline markup (bold, italic, strikethrough,
// link), which has no place in a code or table source.
[[nodiscard]] bool is_inline_toolbar_action(const markdown::EditorToolbarAction& action);

// Line `line` as a heading of `level`; the level it already has, or one
// below 1, leaves only its text. None when nothing changes.
[[nodiscard]] std::optional<std::u16string> applied_heading(std::u16string_view content, std::int64_t line, int level);

// Line `line` with `prefix` ("- ", "1. ", "- [ ] ", "> ") in place of its
// markup, or, when it is already of that kind (any number, a ticked box
// too), with its text alone. None when nothing changes.
[[nodiscard]] std::optional<std::u16string> toggled_line_prefix(std::u16string_view content, std::int64_t line,
                                                                std::u16string_view prefix);

struct LineBlockParts {
  std::u16string content;
  std::u16string prefix;
  friend bool operator==(const LineBlockParts&, const LineBlockParts&) = default;
};

// The block content and prefix of a line no row starts at, read from the
// line without its indentation; none for a line outside the note.
[[nodiscard]] std::optional<LineBlockParts> classified_line_parts(std::u16string_view content, std::int64_t line);

// One toolbar command on line `line`, whose row passes `block_content`
// and `block_prefix` and last reported the selection `selection_start`,
// `selection_length`. Only `content` of the result is ever set: the focus
// and the caret stay. Undo, redo, the preview switch and the history
// change nothing here, nor does a line outside the note.
[[nodiscard]] BlockEditResult apply_rendered_toolbar_action(std::u16string_view content, std::int64_t line,
                                                            const markdown::EditorToolbarAction& action,
                                                            std::u16string_view block_content,
                                                            std::u16string_view block_prefix,
                                                            std::int64_t selection_start,
                                                            std::int64_t selection_length);

}  // namespace mw::views::editor::rendered
