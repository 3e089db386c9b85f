#pragma once

// Reading user files and state files without following a final symbolic
// link.

#include <cstddef>
#include <filesystem>
#include <optional>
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

// The rest of the already open file `fd` as UTF-8 text, read up to its end;
// the caller opened it (without following links, under a lock, ...) and
// closes it. `shown` is the path the messages name. With `max_bytes`, a file
// longer than that is refused once that many bytes are read.
//
// Failures:
//   FileRead "failed to read {path}: {error}"
//   FileRead "file exceeds {max} bytes: {path}"
//   FileRead "binary file (not valid UTF-8): {path}"
// Safe to call from any thread (on distinct descriptors).
[[nodiscard]] Result<std::string> read_descriptor_to_string(int fd, const std::filesystem::path& shown,
                                                            std::optional<std::size_t> max_bytes = std::nullopt);

}  // namespace mw::security
