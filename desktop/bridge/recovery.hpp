#pragma once

// Text kept safe when the application must stop before it could be saved:
// written, readable by this user only, into `recovery/` of the
// configuration directory, where the application offers it at its next
// start.

#include <filesystem>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::bridge {

// `config_dir`/recovery/`name`, 0600, written atomically; the directory is
// made 0700 when missing. `name` is a plain file name.
[[nodiscard]] Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir,
                                                               std::string_view name, std::string_view text);

}  // namespace mw::bridge
