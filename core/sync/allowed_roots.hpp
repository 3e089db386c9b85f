#pragma once

// The check every path that comes from cloud data passes before the daemon
// reads or writes it (a device mapping's local path, the place of a note
// about to be created): it must lie inside one of the daemon's allowed
// roots (its watch roots) once links and ".." are resolved.
//
// Only queries the file system (metadata, link tests, canonical forms);
// creates, changes and deletes nothing; keeps no state; safe from any
// thread. The answer holds for the file system at the moment of the call.

#include <filesystem>
#include <span>

#include "core/error/error.hpp"

namespace mw::sync {

// The resolved path, for the caller to use, when a root accepts `path`;
// roots are tried in order and the first that accepts wins. A root accepts:
//   - an existing path whose canonical form lies within the canonical root
//     (by whole components: /notes-old is not within /notes);
//   - a missing path written below the root (or below its canonical form),
//     walked component by component from the canonical root: a component
//     that is a symbolic link, dangling or not, is refused; an existing one
//     is resolved; ".." may not climb out of the root. The result is the
//     walk's end, below the canonical root.
// Failures are Security errors, only ever one of:
//   "no allowed roots configured for path validation"   (no roots)
//   "path escapes all allowed roots: {path}"            (no root accepts)
[[nodiscard]] Result<std::filesystem::path> validate_path_against_allowed_roots(
    const std::filesystem::path& path, std::span<const std::filesystem::path> allowed_roots);

}  // namespace mw::sync
