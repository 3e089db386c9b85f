#pragma once

// Removing a file that must be reached without passing through a symbolic
// link, for targets whose directories may have been swapped for links since
// the path was checked.

#include <filesystem>

#include "core/error/error.hpp"

namespace mw::security {

// Removes the entry at the absolute `path` without following a link
// anywhere on it: each directory is opened from the root down with
// O_NOFOLLOW, relative to the one before, and the last entry is removed
// relative to the last directory, so a directory replaced by a link at any
// moment is refused, never passed through. A link as the last entry is
// removed itself. Answers false when there is nothing to remove (a missing
// directory on the way included).
// Fails with Security "path is a symbolic link: {directory}" naming the
// first link among the directories; Security "path is not absolute"; and
// FileWrite with the system's reason alone ("Is a directory (os error
// 21)") for any other refusal.
[[nodiscard]] Result<bool> remove_file_without_links(const std::filesystem::path& path);

}  // namespace mw::security
