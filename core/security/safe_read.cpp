#include "core/security/safe_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/error/os_error.hpp"
#include "core/platform/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::security {

Result<std::string> read_to_string_no_follow(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    }
    if (error == ENOENT) {
      return std::unexpected(Error::not_found("file not found: " + display_path(path)));
    }
    return std::unexpected(Error::file_read("failed to open " + display_path(path) + ": " + os_error_message(error)));
  }
  const platform::UniqueFd file(fd);
  return read_descriptor_to_string(fd, path);
}

Result<std::string> read_descriptor_to_string(int fd, const std::filesystem::path& shown,
                                              std::optional<std::size_t> max_bytes) {
  std::string text;
  struct stat status {};
  // The size is only a hint: the file may grow or shrink while it is read.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    text.reserve(max_bytes ? std::min(size, *max_bytes + 1) : size);
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return std::unexpected(
          Error::file_read("failed to read " + display_path(shown) + ": " + os_error_message(error)));
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (max_bytes && text.size() > *max_bytes) {
      return std::unexpected(
          Error::file_read("file exceeds " + std::to_string(*max_bytes) + " bytes: " + display_path(shown)));
    }
  }

  if (!is_well_formed_utf8(text)) {
    return std::unexpected(Error::file_read("binary file (not valid UTF-8): " + display_path(shown)));
  }
  return text;
}

}  // namespace mw::security
