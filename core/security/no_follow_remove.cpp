#include "core/security/no_follow_remove.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::security {

namespace fs = std::filesystem;

namespace {

Error refusal(int error) { return Error::file_write(os_error_message(error)); }

}  // namespace

Result<bool> remove_file_without_links(const fs::path& path) {
  if (!path.is_absolute()) return std::unexpected(Error::security("path is not absolute"));
  const fs::path normal = path.lexically_normal();
  const fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(refusal(EISDIR));

  security::UniqueFd directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return std::unexpected(refusal(errno));
  fs::path walked = "/";
  for (const fs::path& component : normal.parent_path().relative_path()) {
    if (component.empty()) continue;
    walked /= component;
    const int next = ::openat(directory.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      if (error == ENOENT) return false;
      struct stat status {};
      if (error == ENOTDIR && ::fstatat(directory.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode)) {
        return std::unexpected(Error::security("path is a symbolic link: " + display_path(walked)));
      }
      return std::unexpected(refusal(error));
    }
    directory.reset(next);
  }
  if (::unlinkat(directory.get(), name.c_str(), 0) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(refusal(errno));
  }
  return true;
}

}  // namespace mw::security
