#pragma once

// The editor pane: the open note with its tabs, breadcrumb or path, mode
// badge and save indicator around it. In normal mode the pane draws the
// visible lines itself, highlighted from the note's highlight cache, with
// the cursor cell in the accent colours; in preview the rendered markdown;
// in every other mode the note's text area draws itself. The context keeps
// the pane's visible rows, its highlights, preview and text-area look
// fitted to it before each drawing (`fit` below, `Context::fit`).

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/state/notebook_state.hpp"
#include "tui/context/context.hpp"
#include "tui/context/editor_caches.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui::views::body::notebook::editor {

inline constexpr std::string_view kMissingEditorText =
    "Selected note editor is unavailable. Close and reopen the note.";

using tui::configure_editor_styles;
using tui::first_visible_line;
using tui::is_editor_mode;

// The editor modes and preview: the open tab has the keys.
[[nodiscard]] bool is_focused_tab_mode(NotebookMode mode) noexcept;

// The pane drawn in `area` and the area inside its frame.
[[nodiscard]] FrameFit::Editor fit(Rect area, const Context& context);

void draw(Frame& frame, Rect area, const Context& context);

// The explanation for an open tab without its editor, drawn in `block`
// (or bare when none is given).
void render_missing_editor_message(Frame& frame, Rect area, const std::optional<Block>& block);

// The pieces of the pane's frame, for the tests and the benchmark.
[[nodiscard]] Line tabs_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode);
[[nodiscard]] Line path_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode);
[[nodiscard]] Line toolbar_line();
[[nodiscard]] const std::vector<std::string>& welcome_lines();

}  // namespace mw::tui::views::body::notebook::editor
