#pragma once

// Where the project configuration file of a path is, or where a new one
// belongs.

#include <array>
#include <filesystem>
#include <string_view>

namespace mw::config::project_root {

// The entries that mark a project's top directory, in the order they are
// looked for at each level.
inline constexpr std::array<std::string_view, 10> project_markers = {
    ".git", "Cargo.toml", "package.json", "pyproject.toml", "go.mod",
    "pom.xml", "build.gradle", ".hg", "Makefile", "CMakeLists.txt"};

// The configuration file that belongs to `path`. The walk starts at the
// path's parent when the path is an existing regular file (links
// followed), else at the path itself, and answers the first of:
//   1. the file MarblewickConfig::discover_from finds from the start, when
//      it reads cleanly (one that fails to read counts as none);
//   2. "marblewick.toml" in the nearest directory, from the start upward,
//      holding one of project_markers (file or directory, links followed);
//   3. "marblewick.toml" in the start directory.
// The answer need not exist. Never fails and creates nothing; reads the
// file system at the moment of the call and may run on any thread.
[[nodiscard]] std::filesystem::path find_or_suggest_config_path(const std::filesystem::path& path);

}  // namespace mw::config::project_root
