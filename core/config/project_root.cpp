#include "core/config/project_root.hpp"

#include <sys/stat.h>

#include <utility>

#include "core/config/marblewick_config.hpp"

namespace mw::config::project_root {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool is_regular(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

fs::path find_or_suggest_config_path(const fs::path& path) {
  fs::path start = path;
  // A file's parent always exists; for a bare name it is the working
  // directory, spelled "".
  if (is_regular(path)) start = path.parent_path();

  if (auto found = MarblewickConfig::discover_from(start); found && *found) return std::move((*found)->path);

  // The same walk as discover_from: "a/b/" is "a/b", and a relative start
  // ends at the working directory.
  fs::path directory = start;
  if (!directory.has_filename() && directory.has_relative_path()) directory = directory.parent_path();
  for (;;) {
    for (std::string_view marker : project_markers) {
      if (exists_following_links(directory / marker)) return directory / config_file_name;
    }
    if (directory.empty()) break;
    fs::path parent = directory.parent_path();
    if (parent == directory) break;
    directory = std::move(parent);
  }
  return start / config_file_name;
}

}  // namespace mw::config::project_root
