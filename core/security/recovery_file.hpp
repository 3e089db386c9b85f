#pragma once

// Text kept safe when it could not be saved where it belongs: written,
// readable by this user only, into `recovery/` of the configuration
// directory, where the user can take it back.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::security {

// "note-" + the id's letters, digits, '-' and '_' + "-" + milliseconds
// since the epoch at `when` + ".md": a plain file name whatever the id holds.
[[nodiscard]] std::string recovery_file_name(std::string_view note_id, std::chrono::system_clock::time_point when);

// `config_dir`/recovery/`name`, 0600, written atomically; the directory is
// made 0700 when missing. `name` is a plain file name.
[[nodiscard]] Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir,
                                                               std::string_view name, std::string_view text);

}  // namespace mw::security
