#pragma once

// The project a file belongs to, for tracking it in the project's own
// marblewick.toml: the nearest folder, from the file's own folder upward,
// that holds a project marker. This list is the discovery window's own and
// wider than the core's configuration search (it also knows ".marblewick"
// and "marblewick.toml").

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mw::views::discovery {

// Tried in this order in each folder; an entry of that exact name, file or
// folder, counts.
inline constexpr std::array<std::string_view, 12> project_root_markers = {
    ".git",    ".hg",          "Cargo.toml", "package.json",   "pyproject.toml", "go.mod",
    "pom.xml", "build.gradle", "Makefile",   "CMakeLists.txt", ".marblewick",    "marblewick.toml"};

// Folders examined at most, the file's own first.
inline constexpr std::size_t project_root_search_depth = 50;

// The nearest folder above `file_path` holding a marker, or none when the
// file-system root or the depth is reached first. Reads the file system;
// any thread.
[[nodiscard]] std::optional<std::filesystem::path> detect_project_root(const std::filesystem::path& file_path);

}  // namespace mw::views::discovery
