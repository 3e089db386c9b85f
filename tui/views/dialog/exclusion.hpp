#pragma once

// The exclusion dialog: one of the three lists file discovery leaves out
// (directories, extensions, patterns), with the entry line while a value
// is being added.

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::exclusion {

// "Excluded Directories", "Excluded Extensions", "Excluded Patterns".
[[nodiscard]] std::string_view title(ExclusionKind kind) noexcept;

// Sets the frame's cursor in the input box at the display column of the
// input cursor; answers the list's window to keep.
ShownLists draw(Frame& frame, Rect area, const ExclusionDialogContext& dialog);

}  // namespace mw::tui::views::dialog::exclusion
