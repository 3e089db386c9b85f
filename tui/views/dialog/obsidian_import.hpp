#pragma once

// The vault import wizard, one screen per step: the vault's folder and its
// check, the files to import, how their ids are written, the options, the
// running import and its result.

#include <cstdint>
#include <string>

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::obsidian_import {

void draw(Frame& frame, Rect area, const ObsidianImportContext& dialog);

// "1023 B", "1 KB", "1 MB": whole units, the remainder dropped.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

}  // namespace mw::tui::views::dialog::obsidian_import
