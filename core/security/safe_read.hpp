#pragma once

// Reading user files and state files: only regular files, never a final
// symbolic link, never blocking on a FIFO or a device, never more than a
// bound.
//
// Every read opens the path without blocking (O_NONBLOCK) and without
// following a final link (O_NOFOLLOW), checks with fstat that the open file
// is a regular file no larger than the bound, then reads that same
// descriptor: a FIFO, socket or device swapped in after any earlier check is
// refused, not read.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/error/error.hpp"

namespace mw::security {

// The bound of a read whose caller sets none: far above any note (at most
// 10,000,000 bytes) or configuration file, low enough that a huge or sparse
// file cannot exhaust memory.
inline constexpr std::size_t max_read_bytes = std::size_t{64} << 20;

// What a read accepts of a regular file.
struct ReadRules {
  std::size_t max_bytes = max_read_bytes;
  // Refuse a text that is not UTF-8; false takes any bytes (files that other
  // programs define as bytes, such as git's ignore files).
  bool utf8 = true;
};

// The whole regular file at `path` as UTF-8 text, byte for byte (a byte
// order mark stays). A path whose final component is a symbolic link is
// refused even when its target is readable; links among the parent
// directories are followed.
//
// Failures ({path} shown with undecodable bytes replaced by U+FFFD, {error}
// the system's text with its number):
//   Security "path is a symbolic link: {path}"      (the system says ELOOP)
//   NotFound "file not found: {path}"
//   FileRead "failed to open {path}: {error}"
//   FileRead "failed to read {path}: {error}"       (a directory, for one)
//   FileRead "not a regular file: {path}"           (a FIFO, socket or device)
//   FileRead "file exceeds {max} bytes: {path}"
//   FileRead "binary file (not valid UTF-8): {path}"
// The descriptor is closed on every path. Safe to call from any thread.
[[nodiscard]] Result<std::string> read_to_string_no_follow(const std::filesystem::path& path,
                                                           const ReadRules& rules = {});

// At most the first `max_bytes` bytes of the regular file at `path`, of a
// file of any size: fewer only when the file ends first. Opened as
// read_to_string_no_follow opens (a final symbolic link refused, only a
// regular file read); the bytes are as they stand, not checked for UTF-8,
// since the cut may split a character.
//
// Failures: those of read_to_string_no_follow but the last two (the size
// and the UTF-8 check). Safe to call from any thread.
[[nodiscard]] Result<std::string> read_prefix_no_follow(const std::filesystem::path& path, std::size_t max_bytes);

enum class FinalLink : bool { Refuse, Follow };

// As read_to_string_no_follow for `path` relative to the open directory
// `directory_fd` (AT_FDCWD: the working directory); `shown` is the path the
// messages name. `Follow` is for the user's own settings files, which
// dotfile managers keep as links; the file reached must still be regular.
[[nodiscard]] Result<std::string> read_file_at(int directory_fd, const std::filesystem::path& path,
                                               const std::filesystem::path& shown, FinalLink link,
                                               const ReadRules& rules = {});

// The rest of the already open file `fd`, read up to its end; the caller
// opened it (without following links, under a lock, ...) and closes it.
// `shown` is the path the messages name. The file must be regular and at
// most `rules.max_bytes` long, also when it grows while it is read.
//
// Failures:
//   FileRead "failed to read {path}: {error}"        (a directory, for one)
//   FileRead "not a regular file: {path}"
//   FileRead "file exceeds {max} bytes: {path}"
//   FileRead "binary file (not valid UTF-8): {path}"
// Safe to call from any thread (on distinct descriptors).
[[nodiscard]] Result<std::string> read_descriptor_to_string(int fd, const std::filesystem::path& shown,
                                                            const ReadRules& rules = {});

}  // namespace mw::security
