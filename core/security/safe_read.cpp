#include "core/security/safe_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::security {

namespace {

Error read_failure(const std::filesystem::path& shown, int error) {
  return Error::file_read("failed to read " + display_path(shown) + ": " + os_error_message(error));
}

Error too_large(const std::filesystem::path& shown, std::size_t max_bytes) {
  return Error::file_read("file exceeds " + std::to_string(max_bytes) + " bytes: " + display_path(shown));
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is never
// read, since only a regular file is.
Result<std::string> read_file_at(int directory_fd, const std::filesystem::path& path,
                                 const std::filesystem::path& shown, FinalLink link, const ReadRules& rules) {
  const int link_flag = link == FinalLink::Refuse ? O_NOFOLLOW : 0;
  const int fd = ::openat(directory_fd, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | link_flag);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP && link == FinalLink::Refuse) {
      return std::unexpected(Error::security("path is a symbolic link: " + display_path(shown)));
    }
    if (error == ENOENT) {
      return std::unexpected(Error::not_found("file not found: " + display_path(shown)));
    }
    return std::unexpected(Error::file_read("failed to open " + display_path(shown) + ": " + os_error_message(error)));
  }
  const security::UniqueFd file(fd);
  return read_descriptor_to_string(fd, shown, rules);
}

Result<std::string> read_to_string_no_follow(const std::filesystem::path& path, const ReadRules& rules) {
  return read_file_at(AT_FDCWD, path, path, FinalLink::Refuse, rules);
}

Result<std::string> read_prefix_no_follow(const std::filesystem::path& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    if (error == ENOENT) return std::unexpected(Error::not_found("file not found: " + display_path(path)));
    return std::unexpected(Error::file_read("failed to open " + display_path(path) + ": " + os_error_message(error)));
  }
  const security::UniqueFd file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(read_failure(path, errno));
  if (S_ISDIR(status.st_mode)) return std::unexpected(read_failure(path, EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(Error::file_read("not a regular file: " + display_path(path)));

  std::string bytes;
  // The size is a hint: the file may change while it is read.
  bytes.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, static_cast<std::uint64_t>(status.st_size))));
  char buffer[64 * 1024];
  while (bytes.size() < max_bytes) {
    const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
    if (count == 0) break;
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return std::unexpected(read_failure(path, error));
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

Result<std::string> read_descriptor_to_string(int fd, const std::filesystem::path& shown, const ReadRules& rules) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(read_failure(shown, errno));
  // What reading a directory would have said.
  if (S_ISDIR(status.st_mode)) return std::unexpected(read_failure(shown, EISDIR));
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(Error::file_read("not a regular file: " + display_path(shown)));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > rules.max_bytes) return std::unexpected(too_large(shown, rules.max_bytes));

  // The size is only a hint: the file may grow or shrink while it is read.
  // A byte more than it gives is asked for, so a read that stops short just
  // at that size has met the end without a second call to say so.
  constexpr std::size_t step = 64 * 1024;
  // Room the reads fill, not filled first: it is cut to what they gave.
  // The size asked is given back, not the room handed over, which g++ 12
  // makes the whole capacity.
  const auto grow_to = [](std::string& text, std::size_t size) {
    text.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
  };
  std::string text;
  grow_to(text, static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (filled > rules.max_bytes) return std::unexpected(too_large(shown, rules.max_bytes));
      grow_to(text, filled + std::min(step, rules.max_bytes + 1 - filled));
    }
    const std::size_t asked = text.size() - filled;
    const ssize_t count = ::read(fd, text.data() + filled, asked);
    if (count == 0) break;
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return std::unexpected(read_failure(shown, error));
    }
    filled += static_cast<std::size_t>(count);
    if (filled > rules.max_bytes) return std::unexpected(too_large(shown, rules.max_bytes));
    if (static_cast<std::size_t>(count) < asked && filled == size) break;
  }
  text.resize(filled);

  if (rules.utf8 && !is_well_formed_utf8(text)) {
    return std::unexpected(Error::file_read("binary file (not valid UTF-8): " + display_path(shown)));
  }
  return text;
}

}  // namespace mw::security
