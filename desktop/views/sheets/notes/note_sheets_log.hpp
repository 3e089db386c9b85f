#pragma once

// The note sheets' log ("NoteSheets"), on the default logger's sinks. Note
// ids go into it, never note text or aliases.

#include <spdlog/logger.h>

namespace mw::views::sheets {

[[nodiscard]] spdlog::logger& note_sheets_log();

}  // namespace mw::views::sheets
