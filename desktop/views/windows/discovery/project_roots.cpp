/*
 * Walks from a file's folder toward the file-system root and stops at the first folder holding a
 * marker.
 */
#include "desktop/views/windows/discovery/project_roots.hpp"

#include <system_error>

namespace mw::views::discovery {

namespace fs = std::filesystem;

std::optional<fs::path> detect_project_root(const fs::path& file_path) {
  std::error_code failed;
  // The dots are folded as text, so "/a/b/../c.md" starts the walk at "/a".
  fs::path folder = fs::absolute(file_path, failed).lexically_normal().parent_path();
  if (failed || folder.empty()) return std::nullopt;
  for (std::size_t examined = 0; examined < project_root_search_depth; ++examined) {
    for (const std::string_view marker : project_root_markers) {
      // A marker that cannot be examined counts as absent.
      if (fs::exists(folder / marker, failed)) return folder;
    }
    fs::path parent = folder.parent_path();
    // The root is its own parent, which ends the walk.
    if (parent == folder) return std::nullopt;
    folder = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace mw::views::discovery
