#pragma once

// The editor pane: the open note with its tabs, breadcrumb or path, mode
// badge and save indicator around it. In normal mode the pane draws the
// visible lines itself, highlighted from the note's highlight cache, with
// the cursor cell in the accent colours; in preview the rendered markdown;
// in every other mode the note's text area draws itself. Besides drawing
// it records how many text rows are visible.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/state/notebook_state.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui::views::body::notebook::editor {

inline constexpr std::string_view kMissingEditorText =
    "Selected note editor is unavailable. Close and reopen the note.";

// Normal mode and insert mode.
[[nodiscard]] bool is_editor_mode(NotebookMode mode) noexcept;
// The editor modes and preview: the open tab has the keys.
[[nodiscard]] bool is_focused_tab_mode(NotebookMode mode) noexcept;

void draw(Frame& frame, Rect area, Context& context);

// The explanation for an open tab without its editor, drawn in `block`
// (or bare when none is given).
void render_missing_editor_message(Frame& frame, Rect area, const std::optional<Block>& block);

// The cursor, cursor-line, selection and line-number styles of a text area
// in `mode`.
void configure_editor_styles(TextArea& text_area, NotebookMode mode, bool show_line_numbers);

// The pieces of the pane's frame, for the tests and the benchmark.
[[nodiscard]] Line tabs_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode);
[[nodiscard]] Line path_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode);
[[nodiscard]] Line toolbar_line();
[[nodiscard]] const std::vector<std::string>& welcome_lines();

// The first line shown with the cursor on `cursor_row` in `height` rows:
// the view stays at the top until the cursor passes the last row, then
// keeps it there.
[[nodiscard]] std::size_t first_visible_line(std::size_t cursor_row, std::size_t height) noexcept;

}  // namespace mw::tui::views::body::notebook::editor
