#include "desktop/app/database_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/daemon/daemon_files.hpp"
#include "core/ffi/notebook_lock.hpp"

namespace mw::shell {
namespace {

// A pid and its blanks fit in a few bytes; a longer file names no pid.
constexpr std::size_t lock_file_read_limit = 64;

class LockFileHandle {
 public:
  explicit LockFileHandle(const std::filesystem::path& path)
      // Never O_CREAT: a probe must not leave a lock file behind. Not
      // through a link, and without waiting on something that is no file.
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
  LockFileHandle(const LockFileHandle&) = delete;
  LockFileHandle& operator=(const LockFileHandle&) = delete;
  ~LockFileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

std::optional<std::string> read_small_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string content;
  char buffer[lock_file_read_limit + 1];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > lock_file_read_limit) return std::nullopt;
  }
}

bool same_file(const char* left, const char* right) {
  struct stat a {};
  struct stat b {};
  return ::stat(left, &a) == 0 && ::stat(right, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

DatabaseLock::DatabaseLock(const platform::UserPaths& paths) {
  if (paths.config_dir) file_ = ffi::notebook_lock_file(*paths.config_dir);
}

bool DatabaseLock::is_held_by_another_process() const {
  if (!file_) return false;
  const LockFileHandle file(*file_);
  if (file.fd() < 0) return false;
  int rc = 0;
  do {
    rc = ::flock(file.fd(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK;
  // Ours only for this moment; closing the file lets it go.
  ::flock(file.fd(), LOCK_UN);
  return false;
}

std::optional<pid_t> DatabaseLock::holder_pid() const {
  if (!file_) return std::nullopt;
  const LockFileHandle file(*file_);
  if (file.fd() < 0) return std::nullopt;
  const auto content = read_small_file(file.fd());
  if (!content) return std::nullopt;
  return daemon::parse_pid(*content);
}

bool DatabaseLock::holder_is_this_application(pid_t pid) {
  if (pid <= 0) return false;
  const std::string process = "/proc/" + std::to_string(pid);
  struct stat owner {};
  if (::stat(process.c_str(), &owner) != 0 || owner.st_uid != ::getuid()) return false;
  // By file identity, not by name: a copy of the program elsewhere, or a
  // program that only shares its name, is not us.
  return same_file((process + "/exe").c_str(), "/proc/self/exe");
}

bool DatabaseLock::held_by_another_instance() const {
  if (!is_held_by_another_process()) return false;
  const auto pid = holder_pid();
  return pid && *pid != ::getpid() && holder_is_this_application(*pid);
}

}  // namespace mw::shell
