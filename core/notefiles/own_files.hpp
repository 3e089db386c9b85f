#pragma once

// The system's own files, which no mirror copy may overwrite and no tool
// turn into a note: everything inside a protected directory (a data
// directory, the configuration directory) except the "notes" folder of
// each and the git-served notebooks' "served/<id>/notes" folders, whose
// files are ordinary note files.
//
// Reads the file system at the moment of the call only; takes no lock.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::own_files {

// Whether `path` equals `directory` or lies below it, by components:
// /a/bc is not inside /a/b.
[[nodiscard]] bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& directory);

// The directory of `directories` that holds `path` outside its "notes"
// folder, or nothing. Judged both on the path as written against the
// directories as written and on the path with every existing link resolved
// against the directories resolved, so a link never leads into them, nor
// out of a notes folder into them.
[[nodiscard]] std::optional<std::filesystem::path> directory_holding(
    std::span<const std::filesystem::path> directories, const std::filesystem::path& path);

// Whether a directory is a notebook's data directory (user_paths.hpp).
using platform::is_notebook_data_directory;

// Validation "mirror target would be inside the data directory: {directory}"
// when one of `directories` holds `target_path`.
[[nodiscard]] Result<void> validate_target_outside(std::span<const std::filesystem::path> directories,
                                                   std::string_view target_path);

}  // namespace mw::own_files
