#pragma once

// Reading user files and state files without following a final symbolic
// link.

#include <filesystem>
#include <string>

#include "core/error/error.hpp"

namespace mw::security {

// The whole file at `path` as UTF-8 text, byte for byte (a byte order mark
// stays; no size limit). The file is opened with O_NOFOLLOW, so a path
// whose final component is a symbolic link is refused even when its target
// is readable; links among the parent directories are followed.
//
// Failures ({path} shown with undecodable bytes replaced by U+FFFD, {error}
// the system's text with its number):
//   Security "path is a symbolic link: {path}"      (the system says ELOOP)
//   NotFound "file not found: {path}"
//   FileRead "failed to open {path}: {error}"
//   FileRead "binary file (not valid UTF-8): {path}"
//   FileRead "failed to read {path}: {error}"       (a directory, for one)
// The descriptor is closed on every path. Safe to call from any thread.
[[nodiscard]] Result<std::string> read_to_string_no_follow(const std::filesystem::path& path);

}  // namespace mw::security
