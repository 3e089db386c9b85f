#include "core/security/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::security {
namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> temp_counter{0};
std::atomic<std::uint64_t> next_thread_number{1};

std::uint64_t thread_number() {
  thread_local const std::uint64_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
  return number;
}

// A clash means someone else made a file under one of our names; a few
// fresh names are plenty, and a bound keeps a hostile directory from
// holding us in a loop.
constexpr int max_create_attempts = 64;

std::optional<mode_t> umask_from_proc() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string status;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    status.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  const std::string_view key = "\nUmask:";
  const std::size_t at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + key.size();
  while (i < status.size() && (status[i] == '\t' || status[i] == ' ')) ++i;
  mode_t mask = 0;
  bool any = false;
  for (; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i) {
    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[i] - '0'));
    any = true;
  }
  if (!any) return std::nullopt;
  return mask & 0777;
}

// umask() can only read the mask by replacing it, and another thread
// creating a file in between would get the wrong mask; the kernel's status
// file reads it without touching it.
mode_t read_umask() {
  if (auto mask = umask_from_proc()) return *mask;
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The mask as last read; negative until it is first needed.
std::atomic<int> known_umask{-1};

mode_t current_umask() {
  const int known = known_umask.load(std::memory_order_acquire);
  if (known >= 0) return static_cast<mode_t>(known);
  const mode_t mask = read_umask();
  known_umask.store(static_cast<int>(mask), std::memory_order_release);
  return mask;
}

mode_t default_mode() { return 0666 & ~current_umask(); }

Error file_write(std::string_view what, int error) {
  return Error::file_write(std::string(what) + ": " + os_error_message(error));
}

// O_EXCL alone already refuses an existing link; O_NOFOLLOW says so again.
int create_exclusive(int directory, const fs::path& name) {
  return ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

const StableStorage& storage_of(const AtomicWriteOptions& options) {
  static const StableStorage real;
  return options.storage != nullptr ? *options.storage : real;
}

Result<void> fill(int fd, std::span<const std::byte> bytes, mode_t mode, const StableStorage& storage) {
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    return std::unexpected(file_write(fmt::format("set temp file mode {:04o}", mode), error));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_write("write to temp file", errno));
    }
    // No progress without an error would loop for ever.
    if (count == 0) return std::unexpected(file_write("write to temp file", EIO));
    written += static_cast<std::size_t>(count);
  }
  if (storage.flush_file(fd) != 0) return std::unexpected(file_write("sync temp file", errno));
  return {};
}

Result<void> fill_and_close(int fd, std::span<const std::byte> bytes, mode_t mode, const StableStorage& storage) {
  auto filled = fill(fd, bytes, mode, storage);
  // The data is already on stable storage, so close has nothing left to
  // report.
  ::close(fd);
  return filled;
}

Result<void> sync_directory(int directory, const fs::path& target, const StableStorage& storage) {
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory we may write but not read cannot be opened for the flush;
  // the rename stands all the same.
  if (fd < 0) return {};
  const int result = storage.flush_directory(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot flush a directory and say so with EINVAL.
  if (result != 0 && error != EINVAL && error != ENOTSUP) {
    return std::unexpected(file_write("sync directory of " + display_path(target), error));
  }
  return {};
}

// rename(2) within `directory`, or with `replace` false one that refuses an
// existing target atomically: renameat2 with RENAME_NOREPLACE, or where the
// file system lacks it a hard link (which never replaces) followed by
// removing the temporary name, and where it makes no links either a rename
// onto a name checked free just before. Sets errno on failure.
int rename_into_place(int directory, const fs::path& temp_name, const fs::path& name, bool replace) {
  if (replace) return ::renameat(directory, temp_name.c_str(), directory, name.c_str());
  if (::renameat2(directory, temp_name.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(directory, temp_name.c_str(), directory, name.c_str(), 0) == 0) {
    ::unlinkat(directory, temp_name.c_str(), 0);
    return 0;
  }
  // A file system without hard links either (exFAT, FAT): a plain rename
  // onto a name just checked free.
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  struct stat taken {};
  if (::fstatat(directory, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::renameat(directory, temp_name.c_str(), directory, name.c_str());
}

// Whether `name` is a temporary name of a process that is gone: ours by
// its form, another process's by its number, and that process not running.
// A number some live process has now keeps the file (it may be that
// process's, or ours from before a reuse of the number: then it stays).
bool is_stale_temp_name(std::string_view name) {
  if (!name.starts_with('.')) return false;
  const auto tmp = name.rfind(".tmp.");
  if (tmp == std::string_view::npos || tmp < 2) return false;
  std::string_view rest = name.substr(tmp + 5);
  long long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || pid <= 0 || pid == static_cast<long long>(::getpid())) return false;
  rest = rest.substr(static_cast<std::size_t>(end - rest.data()));
  if (!rest.starts_with(".ThreadId(")) return false;
  rest.remove_prefix(10);
  const auto close = rest.find(").");
  if (close == std::string_view::npos || close == 0 || rest.size() == close + 2) return false;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, close)) || !digits(rest.substr(close + 2))) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes, once per directory and process, the temporary files that a
// process killed between creating and renaming them left in `directory`: a
// crash must not leave half-written files behind for good. `named` is the
// path the directory goes by for the caller.
void sweep_stale_temps(int directory, const fs::path& named) {
  static std::mutex mutex;
  static std::set<fs::path> swept;
  {
    const std::lock_guard lock(mutex);
    if (!swept.insert(named).second) return;
  }
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    // One that cannot be removed only stays as it was.
    if (is_stale_temp_name(entry->d_name)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new temporary file in `directory` named after `final_name`, created
// exclusively (another name tried while one is taken): its descriptor and
// name.
Result<std::pair<int, fs::path>> create_temp(int directory, std::string_view final_name) {
  int error = EEXIST;
  for (int attempt = 0; attempt < max_create_attempts && error == EEXIST; ++attempt) {
    fs::path temp_name = generate_temp_name(final_name);
    const int fd = create_exclusive(directory, temp_name);
    if (fd >= 0) return std::pair{fd, std::move(temp_name)};
    error = errno;
  }
  return std::unexpected(file_write("create temp file", error));
}

// A temporary file in `directory` named after `final_name`, created
// exclusively, holding `bytes` on stable storage; answers its name. Nothing
// is left behind on failure.
Result<fs::path> write_temp_beside(int directory, const fs::path& named, std::string_view final_name,
                                   std::span<const std::byte> bytes, mode_t mode, const StableStorage& storage) {
  sweep_stale_temps(directory, named);
  auto created = create_temp(directory, final_name);
  if (!created) return std::unexpected(std::move(created.error()));
  auto [fd, temp_name] = std::move(*created);
  if (auto filled = fill_and_close(fd, bytes, mode, storage); !filled) {
    ::unlinkat(directory, temp_name.c_str(), 0);
    return std::unexpected(std::move(filled.error()));
  }
  return temp_name;
}

// The directory `path` (the current one when empty), opened only to name
// files in it. Failures carry the system's error number, which the caller
// reports as creating the temporary file would have.
Result<UniqueFd> open_directory(const fs::path& path) {
  UniqueFd fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return std::unexpected(file_write("create temp file", errno));
  return fd;
}

std::span<const std::byte> as_byte_span(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

int full_sync(int fd) {
  int result = 0;
  do {
#if defined(__APPLE__)
    result = ::fcntl(fd, F_FULLFSYNC);
#else
    result = ::fsync(fd);
#endif
  } while (result != 0 && errno == EINTR);
  return result;
}

void reread_creation_mask() { known_umask.store(static_cast<int>(read_umask()), std::memory_order_release); }

mode_t creation_mode() { return default_mode(); }

int StableStorage::flush_file(int fd) const { return full_sync(fd); }
int StableStorage::flush_directory(int fd) const { return full_sync(fd); }

std::string generate_temp_name(std::string_view final_name) {
  const bool usable =
      !final_name.empty() && final_name != "." && final_name != ".." && display_lossy(final_name) == final_name;
  const std::string_view name = usable ? final_name : std::string_view("file");
  const auto pid = static_cast<long long>(::getpid());
  const std::uint64_t thread = thread_number();
  const std::uint64_t counter = temp_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format(".{}.tmp.{}.ThreadId({}).{}", name, pid, thread, counter);
}

Result<void> write_temp_file(const fs::path& temp_path, std::span<const std::byte> bytes,
                             const AtomicWriteOptions& options) {
  const mode_t mode = options.mode ? (*options.mode & 07777) : default_mode();
  const int fd = create_exclusive(AT_FDCWD, temp_path);
  if (fd < 0) return std::unexpected(file_write("create temp file", errno));
  return fill_and_close(fd, bytes, mode, storage_of(options));
}

Result<void> write_temp_file(const fs::path& temp_path, std::string_view bytes, const AtomicWriteOptions& options) {
  return write_temp_file(temp_path, as_byte_span(bytes), options);
}

Result<void> atomic_write(const fs::path& target, std::span<const std::byte> bytes, const AtomicWriteOptions& options) {
  if (auto checked = validate_no_symlinks(target); !checked) return checked;
  if (target.empty() || !target.has_relative_path()) {
    return std::unexpected(Error::security("path has no parent"));
  }
  auto directory = open_directory(target.parent_path());
  if (!directory) return std::unexpected(std::move(directory.error()));
  return atomic_write_at(directory->get(), target.filename(), target, bytes, options);
}

Result<void> atomic_write_at(int directory, const fs::path& name, const fs::path& shown,
                             std::span<const std::byte> bytes, const AtomicWriteOptions& options) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return std::unexpected(Error::security("path is a symbolic link: " + display_path(shown)));
  }
  // A status that cannot be read counts as a new file; if the directory is
  // the trouble, creating the temporary file reports it.
  const bool existed = ::fstatat(directory, name.c_str(), &status, 0) == 0;
  if (existed && S_ISDIR(status.st_mode)) {
    return std::unexpected(file_write("atomic rename to " + display_path(shown), EISDIR));
  }
  // A FIFO, socket or device is no file of ours: the rename would destroy it
  // (with the right permissions, /dev/null too).
  if (existed && !S_ISREG(status.st_mode)) {
    return std::unexpected(Error::file_write("not a regular file: " + display_path(shown)));
  }
  const mode_t mode = options.mode ? (*options.mode & 07777) : existed ? (status.st_mode & 07777) : default_mode();

  auto temp_name =
      write_temp_beside(directory, shown.parent_path(), name.native(), bytes, mode, storage_of(options));
  if (!temp_name) return std::unexpected(std::move(temp_name.error()));

  if (rename_into_place(directory, *temp_name, name, options.replace_existing) != 0) {
    const int error = errno;
    ::unlinkat(directory, temp_name->c_str(), 0);
    if (error == EXDEV) {
      return std::unexpected(
          Error::file_write("cross-filesystem write to " + display_path(shown) +
                            " - target is on a different mount than its parent directory, atomicity cannot be "
                            "guaranteed"));
    }
    return std::unexpected(file_write("atomic rename to " + display_path(shown), error));
  }

  return sync_directory(directory, shown, storage_of(options));
}

Result<void> atomic_write_at(int directory, const fs::path& name, const fs::path& shown, std::string_view bytes,
                             const AtomicWriteOptions& options) {
  return atomic_write_at(directory, name, shown, as_byte_span(bytes), options);
}

Result<void> atomic_write(const fs::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
  return atomic_write(target, as_byte_span(bytes), options);
}

Result<std::optional<fs::path>> atomic_create_new(const fs::path& directory, std::span<const std::byte> bytes,
                                                  const CandidateNames& names, const AtomicWriteOptions& options) {
  auto first = names(0);
  if (!first) return std::optional<fs::path>{};
  const mode_t mode = options.mode ? (*options.mode & 07777) : default_mode();
  auto folder = open_directory(directory);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const int at = folder->get();
  auto temp_name = write_temp_beside(at, directory, *first, bytes, mode, storage_of(options));
  if (!temp_name) return std::unexpected(std::move(temp_name.error()));

  for (std::size_t n = 0;; ++n) {
    auto name = n == 0 ? std::move(first) : names(n);
    if (!name) break;
    const fs::path target = directory.empty() ? fs::path(*name) : directory / *name;
    if (rename_into_place(at, *temp_name, *name, false) == 0) {
      // The caller learns no path from a failure, so the new file goes too.
      if (auto synced = sync_directory(at, target, storage_of(options)); !synced) {
        ::unlinkat(at, name->c_str(), 0);
        return std::unexpected(std::move(synced.error()));
      }
      return std::optional<fs::path>(target);
    }
    if (errno == EEXIST) continue;
    const int error = errno;
    ::unlinkat(at, temp_name->c_str(), 0);
    return std::unexpected(file_write("atomic rename to " + display_path(target), error));
  }
  ::unlinkat(at, temp_name->c_str(), 0);
  return std::optional<fs::path>{};
}

Result<std::optional<fs::path>> atomic_create_new(const fs::path& directory, std::string_view bytes,
                                                  const CandidateNames& names, const AtomicWriteOptions& options) {
  return atomic_create_new(directory, as_byte_span(bytes), names, options);
}

}  // namespace mw::security
