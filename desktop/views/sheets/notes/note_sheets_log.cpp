/*
 * Clones spdlog's default logger on the first call and keeps that clone, so a default logger set
 * later is not picked up.
 */
#include "desktop/views/sheets/notes/note_sheets_log.hpp"

#include <spdlog/spdlog.h>

#include <memory>

namespace mw::views::sheets {

spdlog::logger& note_sheets_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("NoteSheets");
  return *logger;
}

}  // namespace mw::views::sheets
