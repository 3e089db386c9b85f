#pragma once

// Directories only this user may enter.

#include <filesystem>
#include <system_error>

namespace mw::security {

// Creates `directory` and each missing ancestor with mode exactly 0700 (the
// creation mask does not apply); directories that exist already are left as
// they are. Answers the system's error of the first step that failed, or
// an empty code. Safe to call from any thread.
[[nodiscard]] std::error_code create_private_directories(const std::filesystem::path& directory);

}  // namespace mw::security
