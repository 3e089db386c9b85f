#include "core/security/symlinks.hpp"

#include <sys/stat.h>

#include "core/error/os_error.hpp"

namespace mw::security {

Result<void> validate_no_symlinks(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return {};
  if (S_ISLNK(status.st_mode)) {
    return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
  }
  return {};
}

}  // namespace mw::security
