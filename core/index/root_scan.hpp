#pragma once

// What a changed project configuration brings with it: the note files under
// a root it added, and the entries it names that do not exist.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/error/error.hpp"
#include "core/event/file_system_event.hpp"
#include "core/index/index_update.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::index {

// Appends Discovered(p) for every regular file below `dir` whose extension
// (the text after the name's last dot, none when that dot leads the name)
// equals one of `extensions` ignoring ASCII case. Links are followed, but a
// directory already visited (same device and inode) is not entered again,
// so a link loop ends. Directories named "target", "node_modules" or
// starting with "." are skipped, and so is a notebook's data directory
// (platform::is_notebook_data_directory); entries that cannot be read are
// skipped.
// A `dir` that is a regular file gives Discovered for itself alone when its
// extension is listed.
// Fails with Index "failed to read directory {dir}: {os error}" when a
// directory cannot be listed; what was appended stays.
[[nodiscard]] Result<void> scan_directory_recursive(const std::filesystem::path& dir,
                                                    std::span<const std::string> extensions,
                                                    std::vector<FileSystemEvent>& out);

// The entries of `roots`, `files` and `tracked_directories` in the
// configuration's `settings` table, in that order, that name nothing:
// expanded (toml_config::expand_path with `paths`), joined to `dir` unless absolute, and
// not found when links are followed. A file that cannot be read (or is a
// link) or parsed gives no entries.
[[nodiscard]] std::vector<OrphanedPath> find_orphaned_paths(const std::filesystem::path& config_path,
                                                            const std::filesystem::path& dir,
                                                            const platform::UserPaths& paths);

}  // namespace mw::index
