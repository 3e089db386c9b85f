#include "core/local/store/db_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/path.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using security::UniqueFd;

constexpr std::string_view lock_file_name = "db.lock";

// Each retry means another process released and re-created the file within
// our few system calls; a handful of them in a row means something is
// churning the file on purpose.
constexpr int max_attempts = 8;

// Long enough for a loaded machine, short enough that a hung "ps" never
// stalls opening the database for long.
constexpr std::chrono::seconds ps_timeout{5};

constexpr const char* holder_attribute = "user.marblewick.holder";

// Unset until the front end names itself.
std::atomic<int> process_holder{-1};

constexpr std::array<std::pair<LockHolder, std::string_view>, 5> holder_words{{
    {LockHolder::Desktop, "desktop"},
    {LockHolder::TerminalUi, "tui"},
    {LockHolder::McpServer, "mcp"},
    {LockHolder::Daemon, "daemon"},
    {LockHolder::ProxyServer, "server"},
}};

std::string_view holder_words_for_user(LockHolder holder) {
  switch (holder) {
    case LockHolder::Desktop:
      return "the Marblewick app";
    case LockHolder::TerminalUi:
      return "the terminal";
    case LockHolder::McpServer:
      return "the MCP server";
    case LockHolder::Daemon:
      return "the sync daemon";
    case LockHolder::ProxyServer:
      return "the proxy server";
  }
  return "the terminal";
}

constexpr std::string_view generic_message =
    "Another Marblewick instance is already running. Close it first to continue.";

Error backend(std::string_view what, int errnum) {
  return Error::backend_error(fmt::format("{}: {}", what, os_error_message(errnum)));
}

// Reads from the current offset to the end; nothing when a read fails.
std::optional<std::string> read_to_end(int fd) {
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

// The holder's pid as the lock file states it. Zero, a number that no
// process id can be (the error carries a signed 32-bit pid) and anything
// but digits with one optional "+" give none.
std::optional<std::int32_t> parse_pid(std::string_view content) {
  std::string_view digits = security::trim_white_space(content);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || error != std::errc{} || stop != end) return std::nullopt;
  if (value == 0 || value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::string> trimmed_name(std::string_view raw) {
  std::string text = display_lossy(raw);
  std::string name(security::trim_white_space(text));
  if (name.empty()) return std::nullopt;
  return name;
}

// /proc answers without starting a program; "ps" covers systems without it
// (or where it is hidden from us).
std::optional<std::string> command_name(std::int32_t pid) {
  const std::string comm = fmt::format("/proc/{}/comm", pid);
  if (UniqueFd proc(::open(comm.c_str(), O_RDONLY | O_CLOEXEC)); proc.is_open()) {
    if (auto content = read_to_end(proc.get())) return trimmed_name(*content);
  }
  platform::SystemProcessRunner runner;
  auto completed = runner.run({
      .program = "ps",
      .arguments = {"-p", std::to_string(pid), "-o", "comm="},
      .timeout = ps_timeout,
  });
  if (!completed || !completed->success()) return std::nullopt;
  return trimmed_name(completed->standard_output);
}

#ifdef __APPLE__
ssize_t get_attribute(int fd, char* buffer, std::size_t size) {
  return ::fgetxattr(fd, holder_attribute, buffer, size, 0, 0);
}
int set_attribute(int fd, const std::string& value) {
  return ::fsetxattr(fd, holder_attribute, value.data(), value.size(), 0, 0);
}
void remove_attribute(int fd) { (void)::fremovexattr(fd, holder_attribute, 0); }
#else
ssize_t get_attribute(int fd, char* buffer, std::size_t size) {
  return ::fgetxattr(fd, holder_attribute, buffer, size);
}
int set_attribute(int fd, const std::string& value) {
  return ::fsetxattr(fd, holder_attribute, value.data(), value.size(), 0);
}
void remove_attribute(int fd) { (void)::fremovexattr(fd, holder_attribute); }
#endif

// The kind the holder recorded, when the record is the holder's own: an
// older owner that wrote only its pid leaves a record with another pid.
std::optional<LockHolder> recorded_holder(int fd, std::int32_t pid) {
  char buffer[64];
  const ssize_t n = get_attribute(fd, buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  const std::string_view record(buffer, static_cast<std::size_t>(n));
  const auto space = record.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto recorded_pid = parse_pid(record.substr(0, space));
  if (!recorded_pid || *recorded_pid != pid) return std::nullopt;
  return lock_holder_from_word(record.substr(space + 1));
}

// Best effort: where attributes are not kept, the process name still tells.
void record_holder(int fd) {
  const int holder = process_holder.load(std::memory_order_relaxed);
  if (holder < 0) {
    remove_attribute(fd);
    return;
  }
  const std::string value =
      fmt::format("{} {}", ::getpid(), lock_holder_word(static_cast<LockHolder>(holder)));
  if (set_attribute(fd, value) != 0) remove_attribute(fd);
}

// Reads through our own descriptor, never the path, and never writes: the
// holder's file stays exactly as it was.
Error refusal(const UniqueFd& file) {
  auto content = read_to_end(file.get());
  const auto pid = content ? parse_pid(*content) : std::nullopt;
  if (!pid) return Error::database_locked(0, std::string(generic_message));
  const auto holder = recorded_holder(file.get(), *pid);
  return Error::database_locked(*pid, lock_holder_message(holder, holder ? std::nullopt : command_name(*pid)));
}

int take_lock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

Result<void> write_pid(int fd) {
  int rc;
  do {
    rc = ::ftruncate(fd, 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(backend("failed to truncate lock file", errno));

  const std::string pid = std::to_string(::getpid());
  std::size_t written = 0;
  while (written < pid.size()) {
    const ssize_t n = ::pwrite(fd, pid.data() + written, pid.size() - written, static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(backend("failed to write PID to lock file", n < 0 ? errno : EIO));
    written += static_cast<std::size_t>(n);
  }

  do {
#ifdef F_FULLFSYNC
    rc = ::fcntl(fd, F_FULLFSYNC);
#else
    rc = ::fsync(fd);
#endif
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(backend("failed to sync lock file", errno));
  return {};
}

}  // namespace

void set_lock_holder(LockHolder holder) noexcept {
  process_holder.store(static_cast<int>(holder), std::memory_order_relaxed);
}

std::string_view lock_holder_word(LockHolder holder) noexcept {
  for (const auto& [kind, word] : holder_words) {
    if (kind == holder) return word;
  }
  return {};
}

std::optional<LockHolder> lock_holder_from_word(std::string_view word) noexcept {
  for (const auto& [kind, known] : holder_words) {
    if (known == word) return kind;
  }
  return std::nullopt;
}

std::string lock_holder_message(std::optional<LockHolder> holder, const std::optional<std::string>& process_name) {
  if (!holder) {
    if (!process_name || process_name->find("marblewick") == std::string::npos) return std::string(generic_message);
    // The kernel keeps 15 bytes of a name: "marblewick-desktop" is seen as
    // "marblewick-desk".
    const bool app = process_name->find("Marblewick macOS") != std::string::npos ||
                     process_name->find("Marblewick iOS") != std::string::npos ||
                     process_name->starts_with("marblewick-desk");
    holder = app ? LockHolder::Desktop : LockHolder::TerminalUi;
  }
  return fmt::format("Marblewick is already open in {}. Close it first or use that instance instead.",
                     holder_words_for_user(*holder));
}

Result<DbLock> DbLock::acquire(const fs::path& directory) { return acquire(directory, {}); }

fs::path DbLock::file_in(const fs::path& directory) { return directory / lock_file_name; }

Result<DbLock> DbLock::acquire(const fs::path& directory, const BeforeLock& before_lock) {
  fs::path path = file_in(directory);
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    // O_NOFOLLOW: a link planted at the lock path must not make us create,
    // empty or overwrite whatever it points to.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.is_open()) return std::unexpected(backend("failed to create lock file", errno));

    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
      return std::unexpected(backend("failed to create lock file", errno));
    }
    if (!S_ISREG(opened.st_mode)) {
      return std::unexpected(Error::backend_error(
          fmt::format("failed to create lock file: {} is not a regular file", display_path(path))));
    }

    if (before_lock) before_lock();
    if (take_lock(file.get()) != 0) return std::unexpected(refusal(file));

    // The holder removes the file before it closes it, so we may have locked
    // a file that is no longer at the path while a third process created and
    // locked a new one there. Only the file at the path counts.
    struct stat current {};
    if (::lstat(path.c_str(), &current) != 0) {
      if (errno != ENOENT) return std::unexpected(backend("failed to lock lock file", errno));
      continue;
    }
    if (current.st_dev != opened.st_dev || current.st_ino != opened.st_ino) continue;

    if (auto written = write_pid(file.get()); !written) return std::unexpected(std::move(written.error()));
    record_holder(file.get());
    return DbLock(std::move(path), std::move(file));
  }
  return std::unexpected(
      Error::backend_error("failed to lock lock file: it was replaced by another process while locking"));
}

DbLock::DbLock(fs::path path, UniqueFd file) noexcept : path_(std::move(path)), file_(std::move(file)) {}

DbLock& DbLock::operator=(DbLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
  }
  return *this;
}

DbLock::~DbLock() { release(); }

void DbLock::release() noexcept {
  if (!file_.is_open()) return;
  // Removing first means the path never names an unlocked file of ours; a
  // process that opened it just before is caught by its own path check.
  ::unlink(path_.c_str());
  file_.reset();
}

}  // namespace mw::local
