#include "core/platform/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/security/unique_fd.hpp"

namespace mw::platform {

namespace {

using security::UniqueFd;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names in the folder open as `directory`, read through a descriptor of
// its own; false, errno set, where it cannot be read.
bool names_in(int directory, std::vector<std::string>& names) {
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return true;
}

// A small file of /proc, read whole; none where it cannot be read.
std::optional<std::string> read_small(int directory, const char* name) {
  const UniqueFd file(::openat(directory, name, O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string proc_stat_path(pid_t pid) { return "/proc/" + std::to_string(pid) + "/stat"; }

// Whether /proc/<pid>/fdinfo/<fd> says the descriptor may write: one
// opened for writing, or one held by path only (as file portals hold), which
// its holder can open for writing through /proc even once the file has no
// name, and which no lease sees.
bool writes(int fdinfo, const char* fd) {
  const auto info = read_small(fdinfo, fd);
  if (!info) return false;
  const auto at = info->find("flags:");
  if (at == std::string::npos) return false;
  std::size_t from = at + 6;
  while (from < info->size() && ((*info)[from] == '\t' || (*info)[from] == ' ')) ++from;
  unsigned flags = 0;
  const char* begin = info->data() + from;
  if (std::from_chars(begin, info->data() + info->size(), flags, 8).ec != std::errc()) return false;
  return (flags & O_ACCMODE) != O_RDONLY || (flags & O_PATH) != 0;
}

// Whether one of the lines of /proc/<pid>/maps maps `file` shared and
// writable ("rw-s ... maj:min inode").
bool maps_writable(std::string_view maps, const struct stat& file) {
  while (!maps.empty()) {
    const auto end = maps.find('\n');
    std::string_view line = maps.substr(0, end);
    maps = end == std::string_view::npos ? std::string_view() : maps.substr(end + 1);
    const auto fields = [&line]() {
      std::string_view field;
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      const auto space = line.find(' ');
      field = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view() : line.substr(space);
      return field;
    };
    (void)fields();  // the addresses
    const std::string_view perms = fields();
    (void)fields();  // the offset
    const std::string_view device = fields();
    const std::string_view inode = fields();
    if (perms.size() < 4 || perms[1] != 'w' || perms[3] != 's') continue;
    const auto colon = device.find(':');
    if (colon == std::string_view::npos) continue;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    unsigned long long inode_number = 0;
    if (std::from_chars(device.data(), device.data() + colon, major_number, 16).ec != std::errc() ||
        std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor_number, 16).ec != std::errc() ||
        std::from_chars(inode.data(), inode.data() + inode.size(), inode_number).ec != std::errc()) {
      continue;
    }
    if (makedev(major_number, minor_number) == file.st_dev && inode_number == file.st_ino) return true;
  }
  return false;
}

// Marks in `held` each of `files` that the process of `/proc/<pid>` holds
// for writing; false where its files could not be read.
bool mark_held(int proc, const char* pid, std::span<const struct stat> files, std::vector<bool>& held) {
  const auto index_of = [&](dev_t device, unsigned long long inode) -> std::optional<std::size_t> {
    for (std::size_t at = 0; at < files.size(); ++at) {
      if (files[at].st_dev == device && files[at].st_ino == inode) return at;
    }
    return std::nullopt;
  };
  const UniqueFd process(::openat(proc, pid, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!process.is_open()) return true;  // gone meanwhile
  const UniqueFd fds(::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fds.is_open()) return errno == ENOENT || errno == ESRCH;
  std::vector<std::string> open;
  if (!names_in(fds.get(), open)) return errno == ENOENT || errno == ESRCH;
  const UniqueFd fdinfo(::openat(process.get(), "fdinfo", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& fd : open) {
    // Cached attributes only: an open file on a network file system that
    // does not answer must not hold the scan up.
    struct statx found {};
    if (::statx(fds.get(), fd.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &found) != 0) continue;
    const auto at = index_of(makedev(found.stx_dev_major, found.stx_dev_minor), found.stx_ino);
    if (!at || held[*at]) continue;
    if (!fdinfo.is_open()) return false;
    if (writes(fdinfo.get(), fd.c_str())) held[*at] = true;
  }
  const auto maps = read_small(process.get(), "maps");
  if (!maps) return errno == ENOENT || errno == ESRCH;
  for (std::size_t at = 0; at < files.size(); ++at) {
    if (!held[at] && maps_writable(*maps, files[at])) held[at] = true;
  }
  return true;
}

// Whether this process is in the machine's first PID namespace, where
// /proc can show every process; none beyond a namespace of its own can be
// seen from it.
bool in_initial_pid_namespace() {
  // The first namespace has a fixed inode number (PROC_PID_INIT_INO); a
  // /proc mounted inside a container shows the container's own.
  constexpr ino_t first_namespace = 0xEFFFFFFCU;
  if (struct stat own {}; ::stat("/proc/self/ns/pid", &own) == 0 && own.st_ino != first_namespace) return false;
  const auto status = read_small(AT_FDCWD, "/proc/self/status");
  if (!status) return false;
  const auto at = status->find("\nNSpid:");
  // A kernel without PID namespaces has but the one.
  if (at == std::string::npos) return true;
  const auto end = status->find('\n', at + 1);
  std::string_view line = std::string_view(*status).substr(at + 7, end == std::string::npos ? end : end - at - 7);
  std::size_t numbers = 0;
  for (std::size_t from = 0; from < line.size();) {
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    if (from >= line.size()) break;
    ++numbers;
    while (from < line.size() && line[from] != ' ' && line[from] != '\t') ++from;
  }
  return numbers == 1;
}

// File systems whose files programs on other machines, or beyond this
// kernel (FUSE's far side), can write: neither a lease nor /proc sees them.
bool written_beyond_this_kernel(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x65735546UL:  // FUSE
    case 0x6969UL:      // NFS
    case 0x517bUL:      // SMB
    case 0xff534d42UL:  // CIFS
    case 0xfe534d42UL:  // SMB2
    case 0x01021997UL:  // 9P
    case 0x00c36400UL:  // Ceph
    case 0x5346414fUL:  // AFS
    case 0x6b414653UL:  // kAFS
    case 0x0bd00bd0UL:  // Lustre
    case 0x01161970UL:  // GFS2
    case 0x7461636fUL:  // OCFS2
    case 0x47504653UL:  // GPFS
      return true;
    default:
      return false;
  }
}

}  // namespace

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

int FileSystem::mkdirat(int directory, const char* name, mode_t mode) const {
  return ::mkdirat(directory, name, mode);
}

int FileSystem::fstatat(int directory, const char* name, struct stat* status, int flags) const {
  return ::fstatat(directory, name, status, flags);
}

int FileSystem::list(int directory, std::vector<std::string>& names) const {
  return names_in(directory, names) ? 0 : -1;
}

int FileSystem::fstat(int fd, struct stat* status) const { return ::fstat(fd, status); }

ssize_t FileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) const {
  ssize_t count = 0;
  do {
    count = ::pread(fd, buffer, size, offset);
  } while (count < 0 && errno == EINTR);
  return count;
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t size) const {
  ssize_t count = 0;
  do {
    count = ::write(fd, data, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

int FileSystem::duplicate(int fd) const { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int FileSystem::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

int FileSystem::fsync(int fd) const {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

int FileSystem::set_lease(int fd, int type) const {
  if (type != F_UNLCK) ignore_lease_breaks();
  return ::fcntl(fd, F_SETLEASE, type);
}

int FileSystem::lease_held(int fd) const { return ::fcntl(fd, F_GETLEASE); }

bool FileSystem::seen_by_this_kernel(int fd) const {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0) return false;
  return !written_beyond_this_kernel(status.f_type);
}

bool FileSystem::process_runs(pid_t pid) const {
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A process that ended and waits for its parent to reap it (a zombie)
  // holds no file and writes nothing more.
  const auto stat = read_small(AT_FDCWD, proc_stat_path(pid).c_str());
  if (!stat) return true;
  const auto end = stat->rfind(')');
  return end == std::string::npos || end + 2 >= stat->size() || ((*stat)[end + 2] != 'Z' && (*stat)[end + 2] != 'X');
}

std::vector<OpenForWriting> FileSystem::open_for_writing(std::span<const struct stat> files) const {
  std::vector<OpenForWriting> answers(files.size());
  if (files.empty()) return answers;
  const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> entries;
  if (!proc.is_open() || !names_in(proc.get(), entries)) return answers;
  std::vector<bool> held(files.size(), false);
  // The owners of the processes whose files could not be read.
  std::vector<uid_t> unread;
  for (const std::string& entry : entries) {
    if (!all_digits(entry) || mark_held(proc.get(), entry.c_str(), files, held)) continue;
    // One that ended meanwhile holds nothing any more.
    struct stat owner {};
    if (::fstatat(proc.get(), entry.c_str(), &owner, 0) != 0) continue;
    unread.push_back(owner.st_uid);
  }
  // Unseen processes of other PID namespaces may hold anything.
  const bool every_process = in_initial_pid_namespace();
  const uid_t self = ::geteuid();
  for (std::size_t at = 0; at < files.size(); ++at) {
    // A process that could not be read cannot write a file only its owner
    // may write, unless it is that owner's or root's (root writes any, and
    // a process of this user that is not dumpable shows as root's).
    const bool only_ours = files[at].st_uid == self && (files[at].st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const bool unseen_writer = std::any_of(unread.begin(), unread.end(), [&](uid_t owner) {
      return !only_ours || owner == self || owner == 0;
    });
    answers[at] = {.held = held[at], .known = held[at] || (every_process && !unseen_writer)};
  }
  return answers;
}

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
