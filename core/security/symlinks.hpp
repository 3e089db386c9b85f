#pragma once

#include <filesystem>

#include "core/error/error.hpp"

namespace mw::security {

// Refuses a path whose final component is a symbolic link, dangling or not,
// with Security "path is a symbolic link: <path>". A path whose status cannot
// be read (missing, unsearchable parent) is no link and passes; links among
// the parent directories are not examined. The answer holds only at the
// moment of the call.
[[nodiscard]] Result<void> validate_no_symlinks(const std::filesystem::path& path);

}  // namespace mw::security
