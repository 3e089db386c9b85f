#pragma once

// Where the sync daemon keeps its files, how any program learns whether a
// daemon runs, and how one is told to stop.
//
// A running daemon holds an exclusive flock on its PID file for its whole
// life: the lock says that a daemon runs, the file's number says which
// process it is.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::daemon {

// The daemon's data directory: the configuration directory of `paths`
// (MARBLEWICK_CONFIG_DIR, else ".marblewick" in the home directory).
// Without either, "/tmp/marblewick", created 0700 when missing and used
// only when it is a directory of this user and not a link; none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> config_dir(const platform::UserPaths& paths);

// ".marblewick/daemon.pid" and ".marblewick/daemon.log" in the home
// directory, whatever MARBLEWICK_CONFIG_DIR says. Without a home directory,
// "/tmp/marblewick-daemon.pid" and "/tmp/marblewick-daemon.log" when they
// are missing or regular files of this user; none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> pid_file_path(const platform::UserPaths& paths);
[[nodiscard]] std::optional<std::filesystem::path> log_file_path(const platform::UserPaths& paths);

// The PID text as the daemon writes it ("4711"), read leniently: blanks
// around it and a leading '+' are accepted. Only 1..INT32_MAX is a PID:
// kill() reads 0 as our own process group and -1 (what 4294967295 becomes)
// as every process we may signal.
[[nodiscard]] std::optional<pid_t> parse_pid(std::string_view text);

// ".marblewick/daemon.catch-up" beside the PID file (the same fallbacks, in
// "/tmp/marblewick-daemon.catch-up"): how many cloud notes the running
// daemon's catch-up has still to place, so that `--status` can say so.
[[nodiscard]] std::optional<std::filesystem::path> catch_up_file_path(const platform::UserPaths& paths);
// ".marblewick/daemon.key-waits" beside it (fallback
// "/tmp/marblewick-daemon.key-waits"): how many notes of this machine wait
// in their files for the encryption key, for `--status`.
[[nodiscard]] std::optional<std::filesystem::path> key_waits_file_path(const platform::UserPaths& paths);
// ".marblewick/daemon.session" beside it (fallback
// "/tmp/marblewick-daemon.session"): whom the running daemon syncs as, or
// that it was signed out, for `--status`.
[[nodiscard]] std::optional<std::filesystem::path> session_file_path(const platform::UserPaths& paths);

struct DaemonSession {
  enum class State : std::uint8_t {
    SignedIn,   // syncing as `email`
    SignedOut,  // the token store holds no session
    Refused,    // the cloud refused the stored session: signed out
  };
  State state = State::SignedOut;
  std::string email;

  bool operator==(const DaemonSession&) const = default;
};
// Records the session (none removes the file); failures are logged.
void record_daemon_session(const std::filesystem::path& path, const std::optional<DaemonSession>& session);
// What is recorded; none when the file is missing or unreadable.
[[nodiscard]] std::optional<DaemonSession> read_daemon_session(const std::filesystem::path& path);
// The line `--status` prints for it ("Cloud sync: signed in as a@b",
// "Cloud sync: signed out: sign in again ...").
[[nodiscard]] std::string daemon_session_words(const DaemonSession& session);

// Records `count` in one of these files (0600); 0 removes the file.
// Failures are logged.
void record_note_count(const std::filesystem::path& path, std::uint64_t count);
// The count recorded there; 0 when the file is missing or unreadable.
[[nodiscard]] std::uint64_t read_note_count(const std::filesystem::path& path);

// A running daemon's hold on its PID file. Destruction removes the file,
// then closes it, which releases the lock.
class PidFile {
 public:
  // Creates or opens `path` (never through a final link, mode 0600), takes
  // the exclusive lock without waiting, and only then empties the file,
  // writes this process's id and flushes it to the disk, so a start that
  // loses the race never empties a running daemon's file.
  // DaemonAlreadyRunning when another process holds the lock; Daemon
  // "failed to write PID file: ..." or "failed to sync PID file: ...".
  [[nodiscard]] static Result<PidFile> acquire(const std::filesystem::path& path);

  // The PID the file at `path` records; none when it is missing or holds
  // no valid PID. Daemon "failed to read PID file: ..." when it is a link,
  // not UTF-8 or unreadable.
  [[nodiscard]] static Result<std::optional<pid_t>> read(const std::filesystem::path& path);

  PidFile(PidFile&&) noexcept = default;
  PidFile& operator=(PidFile&&) noexcept;
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;
  ~PidFile();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

  // Removes the file now (a missing file is no error); destruction then
  // only closes it, so it never removes a file another daemon made since.
  [[nodiscard]] std::error_code remove_file();

 private:
  PidFile(std::filesystem::path path, security::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  void release() noexcept;

  std::filesystem::path path_;
  security::UniqueFd fd_;
  bool removed_ = false;
};

// True while some process holds the exclusive lock on the PID file at
// `path` (also when the lock cannot be tested); false when the file cannot
// be opened or nobody locks it.
[[nodiscard]] bool is_running(const std::filesystem::path& path);

// Sends SIGTERM to the daemon holding the lock and waits, in steps of
// 100 ms on `sleeper`, until it lets go (the file is then removed) or 5
// seconds of `clock` have passed (a warning is logged and the file stays).
// Succeeds at once when no daemon runs or the file names no PID.
[[nodiscard]] Result<void> stop(const std::filesystem::path& path, const platform::Clock& clock,
                                platform::Sleeper& sleeper);

// The PID of the running daemon: a process holds the file's lock and the
// recorded process exists. Otherwise Daemon "daemon not running". Both
// answers are logged at level info.
[[nodiscard]] Result<pid_t> status(const std::filesystem::path& path);

// Set by the termination handler, read by the daemon's loops.
inline std::atomic<bool> shutdown_requested{false};
inline std::atomic<bool> shutdown_in_progress{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// SIGTERM, SIGINT and SIGHUP set both shutdown flags and do nothing else.
void setup_signal_handlers();
void handle_signal(int signal) noexcept;

}  // namespace mw::daemon
