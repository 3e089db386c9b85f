#pragma once

// The question asked when two note files carry the same id: which of them
// gets a new one (or neither). Reads its state only.

#include <filesystem>
#include <string>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::duplicate_id {

// 65 by 22 cells centred in `area` (less on a smaller screen).
void draw(Frame& frame, Rect area, const DuplicateIdDialogContext& dialog);

// The path as text (undecodable bytes as U+FFFD), at most 50 characters:
// "..." and the last 47 when longer.
[[nodiscard]] std::string truncate_path(const std::filesystem::path& path);

}  // namespace mw::tui::views::dialog::duplicate_id
