#pragma once

#include <filesystem>
#include <optional>

#include "core/error/error.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::security {

// Refuses a path whose final component is a symbolic link, dangling or not,
// with Security "path is a symbolic link: <path>". A path whose status cannot
// be read (missing, unsearchable parent) is no link and passes; links among
// the parent directories are not examined. The answer holds only at the
// moment of the call.
[[nodiscard]] Result<void> validate_no_symlinks(const std::filesystem::path& path);

// The directory holding the last component of `path` (made absolute against
// the working directory, its components taken as written), opened (O_PATH)
// from the root down, each directory with O_NOFOLLOW relative to the one
// before, so that no link on the way is passed through. Nothing when a
// directory on the way is missing. Fails with Security "path is a symbolic
// link: {directory}" naming the first link among the directories, and
// FileRead with the system's reason alone for any other refusal.
[[nodiscard]] Result<std::optional<UniqueFd>> open_parent_without_links(const std::filesystem::path& path);

// The directory holding the last component of `relative` (names only, at
// least one) below the open directory `folder`, each directory on the way
// opened (O_PATH) with O_NOFOLLOW relative to the one before. Nothing when
// a directory on the way is missing. Fails with Security "path is a
// symbolic link: {directory}" for the first link on the way (shown below
// `shown_folder`), Security "path leaves its folder: {path}" for an empty,
// "." or ".." component or a rooted `relative`, and FileRead with the
// system's reason for any other refusal.
[[nodiscard]] Result<std::optional<UniqueFd>> open_parent_beneath(int folder, const std::filesystem::path& shown_folder,
                                                                  const std::filesystem::path& relative);

// Refuses `path` when it is a symbolic link or lies below one, with
// Security "path is a symbolic link: {link}" naming the first link from the
// root down. A missing entry passes. For files about to be written in
// place: the answer holds only at the moment of the call.
[[nodiscard]] Result<void> validate_no_links_on_path(const std::filesystem::path& path);

}  // namespace mw::security
