/*
 * Climbs from the given path to the nearest ancestor that stat can reach, noting what is missing,
 * then creates those from the outermost inward.
 */
#include "core/security/private_directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace mw::security {

std::error_code create_private_directories(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = directory; !at.empty(); at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) break;
    missing.push_back(at);
    // The root is its own parent, so without this the climb would never end.
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (::mkdir(at->c_str(), 0700) != 0) {
      if (errno != EEXIST) return {errno, std::generic_category()};
      continue;
    }
    // The creation mask may have taken bits away.
    if (::chmod(at->c_str(), 0700) != 0) return {errno, std::generic_category()};
  }
  return {};
}

}  // namespace mw::security
