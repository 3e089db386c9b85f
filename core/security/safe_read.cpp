#include "core/security/safe_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/error/os_error.hpp"

namespace mw::security {
namespace {

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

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
  const Descriptor file(fd);

  std::string text;
  struct stat status {};
  // The size is only a hint: the file may grow or shrink while it is read.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    text.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return std::unexpected(Error::file_read("failed to read " + display_path(path) + ": " + os_error_message(error)));
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }

  if (!is_valid_utf8(text)) {
    return std::unexpected(Error::file_read("binary file (not valid UTF-8): " + display_path(path)));
  }
  return text;
}

}  // namespace mw::security
