#include "core/platform/file_system.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace mw::platform {

int FileSystem::openat(int directory, const char* name, int flags, mode_t mode) const {
  return ::openat(directory, name, flags, mode);
}

int FileSystem::renameat2(int from_directory, const char* from, int to_directory, const char* to,
                          unsigned flags) const {
  return ::renameat2(from_directory, from, to_directory, to, flags);
}

int FileSystem::linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) const {
  return ::linkat(from_directory, from, to_directory, to, flags);
}

int FileSystem::unlinkat(int directory, const char* name, int flags) const {
  return ::unlinkat(directory, name, flags);
}

int FileSystem::fstatat(int directory, const char* name, struct stat* status, int flags) const {
  return ::fstatat(directory, name, status, flags);
}

int FileSystem::fsync(int fd) const {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int FileSystem::fdatasync(int fd) const {
  int result = 0;
  do {
    result = ::fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int FileSystem::set_lease(int fd, int type) const {
  if (type != F_UNLCK) ignore_lease_breaks();
  return ::fcntl(fd, F_SETLEASE, type);
}

int FileSystem::lease_held(int fd) const { return ::fcntl(fd, F_GETLEASE); }

const FileSystem& system_file_system() noexcept {
  static const FileSystem system;
  return system;
}

void ignore_lease_breaks() noexcept {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGIO, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    (void)::sigaction(SIGIO, &ignored, nullptr);
  });
}

}  // namespace mw::platform
