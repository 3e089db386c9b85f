#pragma once

// The two dialogs of file problems the indexer finds: configuration
// entries whose paths are gone (orphaned paths) and a note file whose
// front matter does not parse (parse error). Both only read their state;
// the first answers its list's window to keep.

#include <cstddef>
#include <string>
#include <string_view>

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

namespace orphaned_paths {

// "..." and the last `max` - 3 characters of a longer path; invalid UTF-8
// shows as U+FFFD.
[[nodiscard]] std::string truncate_path(std::string_view path, std::size_t max);

ShownLists draw(Frame& frame, Rect area, const OrphanedPathsDialogContext& dialog);

}  // namespace orphaned_paths

namespace parse_error {

void draw(Frame& frame, Rect area, const ParseErrorDialogContext& dialog);

}  // namespace parse_error

}  // namespace mw::tui::views::dialog
