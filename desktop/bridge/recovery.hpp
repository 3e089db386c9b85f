#pragma once

// Text kept safe when the application must stop before it could be saved:
// written, readable by this user only, into `recovery/` of the
// configuration directory, or into the cache or runtime folder when that
// cannot take it, where the application offers it at its next start.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/recovery_file.hpp"

namespace mw::bridge {

// `config_dir`/recovery/`name`, 0600, written atomically; the directory is
// made 0700 when missing. `name` is a plain file name.
[[nodiscard]] Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir,
                                                               std::string_view name, std::string_view text);

// recovery/ first, else the places elsewhere in turn: for a write nobody
// can be asked about (a signal's quit, a screen gone).
using RecoveryPlaces = security::RecoveryPlaces;
[[nodiscard]] Result<std::filesystem::path> keep_recovery_text(const RecoveryPlaces& places, std::string_view name,
                                                               std::string_view text);

// "note-<id>-<milliseconds>.md": only the id's letters, digits, '-' and '_'.
[[nodiscard]] std::string recovery_file_name(std::string_view note_id, std::chrono::system_clock::time_point when);

}  // namespace mw::bridge
