#pragma once

// Guards for notes that live in a file the user chose: checking a path
// before such a note is created there, and saving new content into one.
// Both see the file system at the moment of the call only; neither keeps
// state, and both may run on any thread.

#include <filesystem>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::file_note {

// Checks that a new note file may be created at `path`; creates nothing.
// Refusals, in this order ({path} with undecodable bytes replaced):
//   Security      "path is a symbolic link: {path}"   (dangling ones too)
//   AlreadyExists "{path}"                            (any existing entry)
//   InvalidPath   "no parent directory"               (the empty path)
//   InvalidPath   "parent directory does not exist: {parent}"
//   InvalidPath   "parent is not a directory: {parent}"
// A bare file name has an empty parent, which does not exist. The parent
// is examined following links.
[[nodiscard]] Result<void> validate_file_path(const std::filesystem::path& path);

// Replaces the content of the note file at `path` atomically. A path that
// is a symbolic link is refused with Security "path is a symbolic link:
// {path}" and nothing is touched; a failed write comes back as FileWrite
// "{path}: {the write error's display text}" and the file keeps its old
// content.
[[nodiscard]] Result<void> update_file_note_content(const std::filesystem::path& path, std::string_view content);

}  // namespace mw::file_note
