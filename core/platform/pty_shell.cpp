/*
 * Starts a program on a new pseudo-terminal and hands back an object holding the master end and
 * the child's pid. The parent prepares all vectors and descriptors, forks, and then reads a
 * close-on-exec pipe: end of file means the exec succeeded, while bytes are the errno of the
 * child's failed step. Afterwards the object alone answers for the child. Its teardown runs once,
 * from the read that finds the terminal closed or from the destructor, and a flag keeps a second
 * run from signalling a pid that may by then belong to another process.
 */
#include "core/platform/pty_shell.hpp"

#include "core/error/os_error.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace mw::platform {

namespace {

using security::UniqueFd;

constexpr std::size_t kMaxReadBytes = 2'147'483'646;
constexpr int kLingerMilliseconds = 1000;

PtyError failure(PtyErrorKind kind, int errnum) { return {kind, os_error_message(errnum)}; }

// The descriptor made close-on-exec and moved above the standard streams,
// so the child's dup2 onto 0, 1 and 2 never lands on it.
bool prepare(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) {
    const int flags = ::fcntl(fd.get(), F_GETFD);
    return flags >= 0 && ::fcntl(fd.get(), F_SETFD, flags | FD_CLOEXEC) == 0;
  }
  // The kernel hands out the lowest free number, so a parent running with its standard input
  // closed can get 0 here. The duplicate gets the first free number from 3 up and replaces it.
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// Blocks until `pid` has ended or `milliseconds` have passed; false when it
// still runs (or cannot be watched).
bool wait_for_exit(pid_t pid, int milliseconds) {
  // A pidfd turns readable when the process ends but does not reap it, so the caller still has to
  // call waitpid. A poll result of 0 means the time ran out.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  UniqueFd owned(pidfd);
  pollfd watch{.fd = pidfd, .events = POLLIN, .revents = 0};
  int rc = 0;
  do {
    rc = ::poll(&watch, 1, milliseconds);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

bool reap_now(pid_t pid) {
  int status = 0;
  pid_t rc = 0;
  do {
    // With WNOHANG the answer is 0 while the child still runs, which makes this function return
    // false.
    rc = ::waitpid(pid, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  // ECHILD: someone else reaped it already; nothing is left either way.
  return rc == pid || (rc < 0 && errno == ECHILD);
}

void reap_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Runs in the forked child: only async-signal-safe calls.
[[noreturn]] void exec_shell(int slave, int error_pipe, long max_fd, char* const* argv, char* const* envp) {
  // The signal mask and ignored signals survive exec. If the parent blocked or ignored SIGINT, the
  // shell would start out doing the same.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigaction(sig, &fallback, nullptr) == 0 || sig == SIGKILL || sig == SIGSTOP) continue;
    // The C library keeps a few signals for itself and refuses them, yet an
    // ignored one would reach the shell through exec: the kernel is told
    // directly (its record: handler, flags, restorer, mask).
    struct {
      void (*handler)(int);
      unsigned long flags;
      void (*restorer)();
      // The kernel rejects the call unless the size passed with it matches its own signal set, so
      // the size is taken from this mask field and not from the C library's larger sigset_t.
      unsigned long mask;
    } kernel_default{SIG_DFL, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, sig, &kernel_default, nullptr, sizeof kernel_default.mask);
  }

  // The order matters: only a session leader without a controlling terminal can take one, and
  // setsid makes the child exactly that. Each later step runs only if the one before succeeded, so
  // errno still tells of the first failure.
  bool ready = ::setsid() >= 0 && ::ioctl(slave, TIOCSCTTY, 0) == 0;
  // dup2 leaves close-on-exec off on the copies, so 0, 1 and 2 stay open through the exec although
  // the slave descriptor itself is marked.
  for (int stream = 0; ready && stream <= 2; ++stream) ready = ::dup2(slave, stream) == stream;
  if (ready) {
    const auto keep = static_cast<unsigned>(error_pipe);  // at least 3
    // Everything from 3 up is closed around the error pipe. With the pipe at 5, this closes 3 to 4
    // and the next call closes 6 and up. With the pipe at 3 the lower range would be 3 to 2, which
    // the kernel refuses, so it is skipped. Where close_range fails, the loop closes descriptors
    // one by one up to max_fd.
    const bool below = keep == 3 || ::close_range(3, keep - 1, 0) == 0;
    if (!below || ::close_range(keep + 1, ~0U, 0) != 0) {
      for (long fd = 3; fd < max_fd; ++fd) {
        if (fd != error_pipe) ::close(static_cast<int>(fd));
      }
    }
    ::execve(argv[0], argv, envp);
  }
  // Reached only when a step above or execve failed. The value is saved before write can change
  // errno, and the parent reports it as the spawn error.
  const int err = errno;
  [[maybe_unused]] const auto written = ::write(error_pipe, &err, sizeof err);
  ::_exit(127);
}

class LinuxPtyShell final : public PtyShell {
 public:
  LinuxPtyShell(UniqueFd master, pid_t pid) : master_(std::move(master)), pid_(pid) {}
  LinuxPtyShell(const LinuxPtyShell&) = delete;
  LinuxPtyShell& operator=(const LinuxPtyShell&) = delete;
  ~LinuxPtyShell() override { end(); }

  PtyResult<PtyRead> read(std::span<char> buffer) override {
    if (reaped_) return PtyRead{PtyRead::Kind::Ended, 0};
    pollfd ready{.fd = master_.get(), .events = POLLIN, .revents = 0};
    // The master is a blocking descriptor, so a poll with no wait decides whether read may be
    // called. A hang-up also counts as ready, which lets the read below find the end.
    const int polled = ::poll(&ready, 1, 0);
    if (polled < 0) {
      if (errno == EINTR) return PtyRead{};
      return std::unexpected(failure(PtyErrorKind::Read, errno));
    }
    if (polled == 0) return PtyRead{};
    const ssize_t n = ::read(master_.get(), buffer.data(), std::min(buffer.size(), kMaxReadBytes));
    if (n > 0) return PtyRead{PtyRead::Kind::Data, static_cast<std::size_t>(n)};
    // Linux answers EIO on the master once no process holds the slave.
    if (n == 0 || errno == EIO) {
      end();
      return PtyRead{PtyRead::Kind::Ended, 0};
    }
    if (errno == EAGAIN || errno == EINTR) return PtyRead{};
    return std::unexpected(failure(PtyErrorKind::Read, errno));
  }

  PtyResult<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_.get(), bytes.data(), std::min<std::size_t>(bytes.size(), SSIZE_MAX));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(failure(PtyErrorKind::Write, errno));
      }
      if (n == 0) return std::unexpected(PtyError{PtyErrorKind::Write, "failed to write whole buffer"});
      // After a short write only the rest is offered again: if 4 of 10 bytes went, the next call
      // gets 6. On an error, the bytes already written stay written and their count is not
      // reported.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Non-blocking for this one write only, as the reads are: other writers
  // of the master find it blocking.
  PtyResult<std::size_t> write_some(std::string_view bytes) override {
    if (bytes.empty()) return 0;
    const int fd = master_.get();
    // O_NONBLOCK belongs to the open file and not to the descriptor, so every duplicate sees it
    // until the old flags are put back below.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      return std::unexpected(failure(PtyErrorKind::Write, errno));
    }
    ssize_t n = 0;
    do {
      n = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), SSIZE_MAX));
    } while (n < 0 && errno == EINTR);
    // Saved because the fcntl that restores the flags may overwrite errno, which the lines after
    // it still need.
    const int written_errno = errno;
    (void)::fcntl(fd, F_SETFL, flags);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (written_errno == EAGAIN || written_errno == EWOULDBLOCK) return 0;
    return std::unexpected(failure(PtyErrorKind::Write, written_errno));
  }

  PtyResult<void> resize(std::uint16_t rows, std::uint16_t columns) override {
    // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground process
    // group, which is how running programs learn to redraw.
    winsize size{.ws_row = rows, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) {
      return std::unexpected(failure(PtyErrorKind::Resize, errno));
    }
    return {};
  }

  pid_t pid() const noexcept override { return pid_; }

 private:
  // Closing the master hangs the terminal up; a shell that outlives that
  // and a SIGHUP by a second is killed. Reaped by its pid in every case.
  void end() {
    if (reaped_) return;
    master_.reset();
    reaped_ = true;
    // A false answer means the child has not been waited for, so its pid cannot have been reused
    // and the signals below reach the right process. If the wait cannot watch the child at all,
    // SIGKILL follows without the second's grace. A caller can therefore block here for about a
    // second.
    if (reap_now(pid_)) return;
    ::kill(pid_, SIGHUP);
    if (wait_for_exit(pid_, kLingerMilliseconds) && reap_now(pid_)) return;
    ::kill(pid_, SIGKILL);
    reap_blocking(pid_);
  }

  UniqueFd master_;
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace

std::vector<std::string> pty_shell_environment(std::span<const char* const> environment,
                                               std::span<const std::string> removed_variables) {
  std::vector<std::string> out;
  out.reserve(environment.size() + 1);
  for (const char* entry : environment) {
    const std::string_view text(entry);
    // Whole names are compared, so "TERM=vt100" is dropped while "TERMINFO=/x" stays. An entry
    // without "=" is taken as a name in full.
    const auto name = text.substr(0, text.find('='));
    if (name == "TERM" || std::ranges::find(removed_variables, name) != removed_variables.end()) continue;
    out.emplace_back(text);
  }
  out.emplace_back("TERM=xterm-256color");
  return out;
}

PtyResult<std::unique_ptr<PtyShell>> start_pty_shell(const PtyShellOptions& options) {
  std::vector<const char*> inherited;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) inherited.push_back(*entry);
  auto environment = pty_shell_environment(inherited, options.removed_variables);
  // The program is both argv[0] and the path given to execve, which does not search PATH, so a
  // bare name such as "bash" would be looked for in the working directory.
  std::vector<std::string> words{options.program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  auto argv = exec_pointers(words);
  auto envp = exec_pointers(environment);
  const long max_fd = std::max(::sysconf(_SC_OPEN_MAX), 1024L);

  int master_fd = -1;
  int slave_fd = -1;
  if (::openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr) != 0) {
    return std::unexpected(failure(PtyErrorKind::Allocation, errno));
  }
  UniqueFd master(master_fd);
  UniqueFd slave(slave_fd);
  if (!prepare(master) || !prepare(slave)) {
    return std::unexpected(failure(PtyErrorKind::Allocation, errno));
  }
  // Set before the fork, so the shell finds the right size the first time it asks.
  winsize size{.ws_row = options.rows, .ws_col = options.columns, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return std::unexpected(failure(PtyErrorKind::Resize, errno));

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(failure(PtyErrorKind::Spawn, errno));
  UniqueFd error_read(pipe_fds[0]);
  UniqueFd error_write(pipe_fds[1]);
  if (!prepare(error_write)) return std::unexpected(failure(PtyErrorKind::Spawn, errno));

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(failure(PtyErrorKind::Spawn, errno));
  if (pid == 0) exec_shell(slave.get(), error_write.get(), max_fd, argv.data(), envp.data());

  // The parent must drop both of its copies. A slave left open here would keep the master from
  // reporting the shell's end, and an open write end would leave the read below waiting forever
  // after a successful exec.
  slave.reset();
  error_write.reset();
  int exec_errno = 0;
  ssize_t got = 0;
  do {
    got = ::read(error_read.get(), &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    // The child exits right after writing its errno, so this wait is short, and no zombie remains.
    reap_blocking(pid);
    return std::unexpected(failure(PtyErrorKind::Spawn, exec_errno));
  }
  return std::make_unique<LinuxPtyShell>(std::move(master), pid);
}

}  // namespace mw::platform
