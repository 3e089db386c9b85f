/*
 * Places the daemon's small per-user files, reads and writes their contents, and uses a lock on
 * the PID file to tell whether a daemon runs and to stop it. PidFile::acquire holds that lock
 * through an open descriptor; is_running tests it from a descriptor of its own, and stop and
 * status combine that test with the number PidFile::read finds. The note counts and the session
 * record are only hints for display, so a failed write is logged at debug level and a failed read
 * gives zero or none. Signals merely set two flags for the daemon's loops to act on.
 */
#include "core/daemon/daemon_files.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <string>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

// With 100 ms between probes, stop tests the lock about 50 times before it gives up.
constexpr auto stop_timeout = std::chrono::seconds(5);
constexpr auto stop_poll = std::chrono::milliseconds(100);

// A directory of this user that is not a link, created 0700 when missing.
bool own_directory(const fs::path& dir) {
  // EEXIST does not say what bears the name, so the entry is judged below; lstat, unlike stat,
  // shows a link as a link, even one that leads to a directory of this user.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info{};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Missing, or a regular file of this user that is not a link.
bool own_file_or_missing(const fs::path& file) {
  struct stat info{};
  // Only ENOENT counts as missing; after any other failure the entry is unknown and the caller
  // gets no path.
  if (::lstat(file.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// The home path is returned without looking at the file. Only the fallback is tested, because
// other users can create entries in /tmp too.
std::optional<fs::path> home_file(const platform::UserPaths& paths, const char* name, const char* fallback) {
  if (auto data = paths.home_data_dir()) return *data / name;
  if (own_file_or_missing(fallback)) return fs::path(fallback);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> config_dir(const platform::UserPaths& paths) {
  // A configured directory is returned as it stands, neither created nor checked, so callers
  // cannot count on its existence; the fallback does exist once it is returned.
  if (paths.config_dir) return paths.config_dir;
  const fs::path fallback = "/tmp/marblewick";
  if (own_directory(fallback)) return fallback;
  return std::nullopt;
}

std::optional<fs::path> pid_file_path(const platform::UserPaths& paths) {
  return home_file(paths, "daemon.pid", "/tmp/marblewick-daemon.pid");
}

std::optional<fs::path> log_file_path(const platform::UserPaths& paths) {
  return home_file(paths, "daemon.log", "/tmp/marblewick-daemon.log");
}

std::optional<fs::path> catch_up_file_path(const platform::UserPaths& paths) {
  return home_file(paths, "daemon.catch-up", "/tmp/marblewick-daemon.catch-up");
}

std::optional<fs::path> key_waits_file_path(const platform::UserPaths& paths) {
  return home_file(paths, "daemon.key-waits", "/tmp/marblewick-daemon.key-waits");
}

std::optional<fs::path> session_file_path(const platform::UserPaths& paths) {
  return home_file(paths, "daemon.session", "/tmp/marblewick-daemon.session");
}

namespace {

// The count is told as a pass goes, note by note, and means nothing after a
// crash (the next start takes it back): it is not worth a flush each time.
class UnflushedCount final : public security::StableStorage {
 public:
  int flush_file(int) const override { return 0; }
  int flush_directory(int) const override { return 0; }
};

}  // namespace

void record_note_count(const fs::path& path, std::uint64_t count) {
  // Zero is kept as the absence of the file, which read_note_count reads as 0 again; a repeated 0
  // finds nothing to remove, hence ENOENT is no failure.
  if (count == 0) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      spdlog::debug("Failed to remove {}: {}", display_path(path), os_error_message(errno));
    }
    return;
  }
  static const UnflushedCount unflushed;
  if (auto written = security::atomic_write(path, std::to_string(count) + "\n", {.storage = &unflushed}); !written) {
    spdlog::debug("Failed to record a note count in {}: {}", display_path(path), written.error().display());
  }
}

std::uint64_t read_note_count(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return 0;
  std::string_view digits(*text);
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.remove_suffix(1);
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // from_chars stops at the first non-digit without an error, so the end must be checked too:
  // "12\n" gives 12, while "12x", "-3", an empty file and a number beyond 64 bits give 0.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return 0;
  return count;
}

namespace {

// These words are the file format between record_daemon_session and read_daemon_session; a file
// holding a word that was since changed reads as no session.
constexpr std::string_view signed_in_word = "signed-in";
constexpr std::string_view signed_out_word = "signed-out";
constexpr std::string_view refused_word = "refused";

}  // namespace

void record_daemon_session(const fs::path& path, const std::optional<DaemonSession>& session) {
  if (!session) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      spdlog::debug("Failed to remove {}: {}", display_path(path), os_error_message(errno));
    }
    return;
  }
  std::string text;
  switch (session->state) {
    // Only this state has a second line: "signed-in\na@b\n". The others are one word and a
    // newline.
    case DaemonSession::State::SignedIn: text = std::string(signed_in_word) + "\n" + session->email; break;
    case DaemonSession::State::SignedOut: text = signed_out_word; break;
    case DaemonSession::State::Refused: text = refused_word; break;
  }
  text += "\n";
  if (auto written = security::atomic_write(path, text, {.mode = 0600}); !written) {
    spdlog::debug("Failed to record the session in {}: {}", display_path(path), written.error().display());
  }
}

std::optional<DaemonSession> read_daemon_session(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  // Takes the next line off rest. Without a newline it hands out the remainder and leaves rest
  // empty, so a record that ends after the first word gives an empty e-mail, not an error.
  const auto line = [&rest] {
    const auto end = rest.find('\n');
    const std::string_view head = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return head;
  };
  const std::string_view word = line();
  if (word == signed_in_word) return DaemonSession{.state = DaemonSession::State::SignedIn, .email = std::string(line())};
  if (word == signed_out_word) return DaemonSession{.state = DaemonSession::State::SignedOut};
  if (word == refused_word) return DaemonSession{.state = DaemonSession::State::Refused};
  return std::nullopt;
}

std::string daemon_session_words(const DaemonSession& session) {
  constexpr std::string_view how =
      "sign in again (Ctrl+A in the terminal UI, the desktop's Account tab, or `marblewick mcp auth`); notes stay "
      "on this device until then";
  switch (session.state) {
    case DaemonSession::State::SignedIn: return "Cloud sync: signed in as " + session.email;
    case DaemonSession::State::SignedOut: return "Cloud sync: signed out: " + std::string(how);
    case DaemonSession::State::Refused:
      return "Cloud sync: signed out: the cloud refused the stored session; " + std::string(how);
  }
  return {};
}

std::optional<pid_t> parse_pid(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  // In " 4711\n" first is 1 and the last non-blank is 4, so 4 - 1 + 1 = 4 characters remain.
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Only one '+' was taken off, so "++5" fails here, as do "-1" and "47 11". With digits alone
  // left, from_chars can fail only on range.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Tested while the value is still unsigned: 2147483648 parses without error but would turn
  // negative in the cast.
  if (value == 0 || value > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  return static_cast<pid_t>(value);
}

Result<PidFile> PidFile::acquire(const fs::path& path) {
  // No O_TRUNC, since the lock is not held yet. O_CLOEXEC keeps programs started later from
  // inheriting the descriptor, which would hold the lock beyond this process's life.
  security::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.is_open()) {
    return std::unexpected(
        Error::daemon("failed to open PID file " + display_path(path) + ": " + os_error_message(errno)));
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::unexpected(Error::daemon_already_running());
    return std::unexpected(Error::daemon("failed to lock PID file: " + os_error_message(errno)));
  }
  const std::string text = std::to_string(::getpid());
  // From here on an early return closes fd and so gives up the lock, but leaves the file, perhaps
  // empty; parse_pid reads that as no PID.
  if (::ftruncate(fd.get(), 0) != 0 ||
      ::pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return std::unexpected(Error::daemon("failed to write PID file: " + os_error_message(errno)));
  }
  int synced = 0;
  do {
    synced = ::fsync(fd.get());
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return std::unexpected(Error::daemon("failed to sync PID file: " + os_error_message(errno)));
  return PidFile(path, std::move(fd));
}

Result<std::optional<pid_t>> PidFile::read(const fs::path& path) {
  // Reading takes no lock: between ftruncate and pwrite in acquire a reader meets an empty file
  // and gets no PID.
  auto text = security::read_to_string_no_follow(path);
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) return std::optional<pid_t>{};
    return std::unexpected(Error::daemon("failed to read PID file: " + text.error().display()));
  }
  return parse_pid(*text);
}

void PidFile::release() noexcept {
  // An open descriptor marks ownership, so a second call does nothing.
  if (!fd_.is_open()) return;
  if (!removed_) {
    std::error_code ignored;
    // Removed while the lock is still held; closing first would let another daemon lock the file
    // and write its PID, only to lose it here.
    fs::remove(path_, ignored);
  }
  fd_.reset();
}

std::error_code PidFile::remove_file() {
  std::error_code code;
  fs::remove(path_, code);
  // Set even when the removal failed, so release does not try again. The lock stays held until the
  // object goes.
  removed_ = true;
  return code;
}

PidFile& PidFile::operator=(PidFile&& other) noexcept {
  if (this != &other) {
    // Gives up the file held so far while path_ and removed_ still describe it.
    release();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    removed_ = other.removed_;
  }
  return *this;
}

PidFile::~PidFile() { release(); }

bool is_running(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to.
  const security::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) return false;
  // Granted: nobody holds the exclusive lock; ours goes with the descriptor.
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0;
}

Result<void> stop(const fs::path& path, const platform::Clock& clock, platform::Sleeper& sleeper) {
  // Probing before the number is used keeps SIGTERM from a process that merely inherited a dead
  // daemon's PID.
  if (!is_running(path)) return {};
  auto pid = PidFile::read(path);
  if (!pid) return std::unexpected(std::move(pid.error()));
  if (!*pid) return {};
  (void)::kill(**pid, SIGTERM);
  const auto signalled = clock.monotonic_now();
  for (;;) {
    // Monotonic time keeps a change of the wall clock from stretching or cutting the wait. Giving
    // up is still a success for the caller; only the log tells the difference.
    if (clock.monotonic_now() - signalled >= stop_timeout) {
      spdlog::warn("Daemon did not stop within {}s timeout - it may still be shutting down", stop_timeout.count());
      return {};
    }
    if (!is_running(path)) break;
    (void)sleeper.sleep_for(stop_poll, {});
  }
  std::error_code ignored;
  // PidFile removes its file itself; this is for a daemon that died without doing so, whose lock
  // the kernel released.
  fs::remove(path, ignored);
  return {};
}

Result<pid_t> status(const fs::path& path) {
  auto pid = PidFile::read(path);
  if (!pid) return std::unexpected(std::move(pid.error()));
  // A number left behind by a daemon that died may name another process by
  // now: only a held lock says that a daemon runs.
  if (*pid && is_running(path) && ::kill(**pid, 0) == 0) {
    spdlog::info("Daemon running (PID: {})", **pid);
    return **pid;
  }
  spdlog::info("Daemon not running");
  return std::unexpected(Error::daemon("daemon not running"));
}

void handle_signal(int /*signal*/) noexcept {
  // A handler may touch little more than lock-free atomics, so logging and cleanup belong in the
  // code that reads the flags.
  shutdown_requested.exchange(true);
  shutdown_in_progress.exchange(true);
}

void setup_signal_handlers() {
  struct sigaction action{};
  action.sa_handler = handle_signal;
  ::sigemptyset(&action.sa_mask);
  // Interrupted calls such as read resume instead of failing with EINTR, so a loop blocked in one
  // sees the flags only after it returns; calls that are not restarted, such as poll, still return
  // early.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // The terminal or ssh session it was started from closing.
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace mw::daemon
