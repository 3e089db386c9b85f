#pragma once

// Where a path that comes from outside the notebook (a proxy client's) may
// lead: only where the notebook itself puts or tracks note files, below its
// notes folder or a directory its configuration tracks; never through a
// symbolic link, never to one of the notebook's own files.
//
// Reads the file system at the moment of the call only; keeps no state,
// takes no lock, and may run on any thread. A link made after the check is
// not seen.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::path_places {

struct NotebookPlaces {
  // The folders note files may lie below: the notes folder, then the
  // configured roots.
  std::vector<std::filesystem::path> folders;
  // The notebook's own directories, judged as own_files::directory_holding
  // judges them.
  std::vector<std::filesystem::path> own_directories;
};

// MarblewickConfig::root_directories of the "marblewick.toml" that
// MarblewickConfig::discover_from finds from `start`, against that file's
// directory; none when no file is found or it cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> configured_roots(const std::filesystem::path& start,
                                                                  const platform::UserPaths& paths);

// Success when `path` lies strictly below one of `places.folders` (as
// written, made absolute, or with its links resolved) and no component of
// it below that folder is a symbolic link, dangling or not; the folder
// itself may be one, as the notes folder may. Missing components are
// fine: a note's file may not exist yet. Refusals are Validation, checked
// in this order ({path} with undecodable bytes replaced):
//   "path contains null byte"
//   "path is not absolute: {path}"                  (the empty text too)
//   "path is not in normal form: {path}"            (a "." or ".." component,
//                                                    a trailing separator)
//   "path is one of the notebook's own files: {path}"
//   "path passes through a symbolic link: {link}"   (when a folder holds it)
//   "path is outside the notes folder and the configured roots: {path}"
[[nodiscard]] Result<void> check_place(const NotebookPlaces& places, std::string_view path);

}  // namespace mw::path_places
