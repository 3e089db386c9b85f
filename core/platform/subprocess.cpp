#include "core/platform/subprocess.hpp"

#include "core/security/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <tuple>
#include <utility>

#include "core/error/os_error.hpp"

namespace mw::platform {
namespace {

using security::UniqueFd;

using SteadyClock = std::chrono::steady_clock;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Error os_failure(std::string_view what, int errnum) {
  return Error::io(fmt::format("{}: {}", what, os_error_message(errnum)));
}

// A pipe end on 0, 1 or 2 (possible when the caller runs with those closed)
// would be overwritten by the child's own dup2 onto that number.
Result<void> lift_above_standard(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return std::unexpected(os_failure("failed to create pipe", errno));
  fd.reset(moved);
  return {};
}

Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    return std::unexpected(os_failure("failed to create pipe", errno));
  }
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (auto lifted = lift_above_standard(pipe.read_end); !lifted) return std::unexpected(std::move(lifted.error()));
  if (auto lifted = lift_above_standard(pipe.write_end); !lifted) return std::unexpected(std::move(lifted.error()));
  return pipe;
}

Result<void> set_nonblocking(const UniqueFd& fd) {
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return std::unexpected(os_failure("failed to create pipe", errno));
  }
  return {};
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Result<void> validate(const Command& command) {
  if (command.program.empty()) return std::unexpected(Error::validation("program name is empty"));
  if (has_nul(command.program)) {
    return std::unexpected(Error::validation("program name contains a NUL byte"));
  }
  for (const auto& word : command.arguments) {
    if (has_nul(word)) {
      return std::unexpected(
          Error::validation(fmt::format("argument for {} contains a NUL byte", display_lossy(command.program))));
    }
  }
  for (const auto& [name, value] : command.environment) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name)) {
      return std::unexpected(
          Error::validation(fmt::format("environment variable name is not valid: {}", display_lossy(name))));
    }
    if (has_nul(value)) {
      return std::unexpected(
          Error::validation(fmt::format("environment variable {} contains a NUL byte", display_lossy(name))));
    }
  }
  return {};
}

// The caller's environment with the command's variables added or replaced.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    if (command.environment.find(name) == command.environment.end()) entries.emplace_back(text);
  }
  for (const auto& [name, value] : command.environment) entries.push_back(name + "=" + value);
  return entries;
}

std::string search_path(const std::vector<std::string>& environment) {
  for (const auto& entry : environment) {
    if (entry.starts_with("PATH=")) return entry.substr(5);
  }
  std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string value(size, '\0');
  ::confstr(_CS_PATH, value.data(), size);
  value.resize(size - 1);
  return value;
}

enum class Candidate { missing, not_executable, runnable };

Candidate examine(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Candidate::missing;
  if (!S_ISREG(status.st_mode)) return Candidate::not_executable;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Candidate::not_executable;
  return Candidate::runnable;
}

// Resolved in the parent, to an absolute path, so that the child's change of
// directory cannot change which file runs, and so that a missing program is
// told apart from every other failure to start.
Result<std::string> resolve_program(const Command& command, const std::vector<std::string>& environment) {
  const std::string& program = command.program;
  Candidate best = Candidate::missing;
  std::string found;
  if (program.find('/') != std::string::npos) {
    found = program;
    if (!program.starts_with('/')) {
      std::error_code ec;
      auto absolute = std::filesystem::absolute(program, ec);
      if (ec) return std::unexpected(os_failure("failed to start " + display_lossy(program), ec.value()));
      found = absolute.string();
    }
    best = examine(found);
  } else {
    const std::string path_value = search_path(environment);
    std::string_view directories = path_value;
    while (best != Candidate::runnable) {
      std::size_t colon = directories.find(':');
      std::string_view directory = directories.substr(0, colon);
      if (directory.starts_with('/')) {
        std::string candidate(directory);
        if (!candidate.ends_with('/')) candidate += '/';
        candidate += program;
        Candidate seen = examine(candidate);
        if (seen == Candidate::runnable) found = std::move(candidate);
        best = std::max(best, seen);
      }
      if (colon == std::string_view::npos) break;
      directories.remove_prefix(colon + 1);
    }
  }
  switch (best) {
    case Candidate::missing:
      return std::unexpected(Error::io("program not found: " + display_lossy(program)));
    case Candidate::not_executable:
      return std::unexpected(Error::io("program not executable: " + display_lossy(program)));
    case Candidate::runnable:
      break;
  }
  return found;
}

// Checked here because a failed change of directory inside the child comes
// back as a bare errno that reads like a missing program.
Result<void> check_working_directory(const Command& command) {
  if (!command.working_directory) return {};
  const auto& directory = *command.working_directory;
  struct stat status {};
  int errnum = 0;
  if (::stat(directory.c_str(), &status) != 0) {
    errnum = errno;
  } else if (!S_ISDIR(status.st_mode)) {
    errnum = ENOTDIR;
  }
  if (errnum != 0) {
    return std::unexpected(os_failure("cannot use working directory " + display_path(directory), errnum));
  }
  return {};
}

// What the child does between fork and exec: only calls that are safe
// there, on what the parent prepared. Its failure, as an errno value, goes
// back through `report` (closed by a successful exec).
struct ChildSetup {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_directory = nullptr;  // null: the caller's
  int stdin_fd = -1;                        // -1: /dev/null
  int stdout_fd = -1;
  int stderr_fd = -1;
  int report = -1;
  pid_t parent = 0;
  unsigned open_limit = 0;
};

[[noreturn]] void fail_in_child(int report, int errnum) noexcept {
  const ssize_t ignored = ::write(report, &errnum, sizeof errnum);
  (void)ignored;
  ::_exit(127);
}

void close_from(unsigned first, unsigned last, unsigned open_limit) noexcept {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0U) == 0) return;
  for (unsigned fd = first; fd <= last && fd < open_limit; ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void become_child(const ChildSetup& setup) noexcept {
  // It ends with the thread that started it, which waits for it (a killed
  // parent included): SIGTERM lets git take its lock files away. A parent
  // gone before this line was missed, so the child ends itself.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail_in_child(setup.report, errno);
  if (::getppid() != setup.parent) ::_exit(127);
  if (::setpgid(0, 0) != 0) fail_in_child(setup.report, errno);
  for (const auto& [fd, target, flags] : {std::tuple{setup.stdin_fd, STDIN_FILENO, O_RDONLY},
                                          std::tuple{setup.stdout_fd, STDOUT_FILENO, O_WRONLY},
                                          std::tuple{setup.stderr_fd, STDERR_FILENO, O_WRONLY}}) {
    int from = fd;
    if (from < 0) {
      from = ::open("/dev/null", flags);
      if (from < 0) fail_in_child(setup.report, errno);
    }
    if (::dup2(from, target) < 0) fail_in_child(setup.report, errno);
  }
  // O_CLOEXEC covers our own descriptors; this also covers those that
  // libraries or the embedding program opened without it.
  const auto report = static_cast<unsigned>(setup.report);
  close_from(STDERR_FILENO + 1, report - 1, setup.open_limit);
  close_from(report + 1, ~0U, setup.open_limit);
  if (setup.working_directory != nullptr && ::chdir(setup.working_directory) != 0) {
    fail_in_child(setup.report, errno);
  }
  // Ignored signals (SIGPIPE above all) and blocked ones survive exec; the
  // child must start as a fresh program would. The parent blocked them
  // all around the fork, so no handler of its ran here.
  struct sigaction fresh {};
  fresh.sa_handler = SIG_DFL;
  ::sigemptyset(&fresh.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &fresh, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(setup.path, setup.argv, setup.envp);
  fail_in_child(setup.report, errno);
}

// Forks and execs; the pid of the started child, or an errno value with
// nothing left running.
std::pair<pid_t, int> start_child(ChildSetup setup) {
  std::array<int, 2> report{};
  if (::pipe2(report.data(), O_CLOEXEC) != 0) return {0, errno};
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);
  // On 0, 1 or 2 it would be overwritten by the child's own dup2.
  if (!lift_above_standard(report_write)) return {0, errno != 0 ? errno : EMFILE};
  setup.report = report_write.get();
  setup.parent = ::getpid();
  struct rlimit limit {};
  setup.open_limit = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                         ? static_cast<unsigned>(limit.rlim_cur)
                         : 65536U;
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) become_child(setup);
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return {0, fork_errno};
  report_write.reset();
  int errnum = 0;
  std::size_t got = 0;
  while (got < sizeof errnum) {
    const ssize_t n = ::read(report_read.get(), reinterpret_cast<char*>(&errnum) + got, sizeof errnum - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got == 0) return {pid, 0};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {0, got == sizeof errnum && errnum != 0 ? errnum : ECHILD};
}

// Owns a started child until it is reaped: on every early return the whole
// group is ended and the child reaped, so no failure leaves a zombie or a
// stray process behind.
class Child {
 public:
  explicit Child(pid_t pid) noexcept : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      end_group(default_end_grace);
      int ignored = 0;
      (void)wait(ignored);
    }
  }

  // SIGTERM first, so that a program that keeps lock files (git) takes
  // them away as it goes; SIGKILL for what is left once the leader has
  // ended or `grace` has passed. The group id is the child's pid; it stays
  // reserved until the child is reaped, since a zombie leader keeps it, so
  // this never hits a stranger.
  void end_group(std::chrono::milliseconds grace) const noexcept {
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    const int exit_watch = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    const auto until = SteadyClock::now() + std::max(grace, std::chrono::milliseconds::zero());
    while (!has_exited()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left <= std::chrono::milliseconds::zero()) break;
      // Without a pidfd the end is looked for now and then.
      pollfd exited{exit_watch, POLLIN, 0};
      const auto step = exit_watch >= 0 ? left : std::min(left, std::chrono::milliseconds(20));
      if (::poll(&exited, exit_watch >= 0 ? 1 : 0, static_cast<int>(std::min<std::int64_t>(step.count(), INT_MAX))) <
              0 &&
          errno != EINTR) {
        break;
      }
    }
    if (exit_watch >= 0) ::close(exit_watch);
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  // Blocks until the child ends and reaps it; 0 or an errno value.
  int wait(int& status) noexcept {
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        int errnum = errno;
        pid_ = -1;
        return errnum;
      }
    }
    pid_ = -1;
    return 0;
  }

  // Without reaping, so the group id stays reserved for end_group.
  bool has_exited() const noexcept {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  pid_t pid() const noexcept { return pid_; }

 private:
  pid_t pid_;
};

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end
// this whole process; it is blocked for the write, and one that the write
// raised is taken off the pending set before the mask comes back.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) noexcept {
  sigset_t pipe_only;
  sigset_t previous;
  sigset_t pending;
  ::sigemptyset(&pipe_only);
  ::sigaddset(&pipe_only, SIGPIPE);
  ::sigpending(&pending);
  bool was_pending = ::sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  ssize_t written = ::write(fd, data, size);
  int errnum = errno;
  if (written < 0 && errnum == EPIPE && !was_pending) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = errnum;
  return written;
}

SteadyClock::time_point deadline_after(std::chrono::milliseconds timeout) {
  auto now = SteadyClock::now();
  if (timeout <= std::chrono::milliseconds::zero()) return now;
  auto room = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::time_point::max() - now);
  if (timeout >= room) return SteadyClock::time_point::max();
  return now + timeout;
}

// Wakes the runner's poll when the command's stop is asked.
struct WakeOnStop {
  int fd;
  void operator()() const noexcept {
    const std::uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
  }
};

int poll_timeout_ms(SteadyClock::time_point deadline, bool have_pidfd) {
  // Without a pidfd the child's end is noticed by looking again now and then.
  constexpr auto look_again = std::chrono::milliseconds(20);
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  if (!have_pidfd) left = std::min(left, std::chrono::milliseconds(look_again));
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Reads what is there now; false once the pipe has reached its end. A
// writer faster than this reader must not keep it from the deadline, so one
// call takes at most a bounded amount.
Result<bool> drain(UniqueFd& fd, std::string& into, std::string_view program) {
  constexpr int reads_per_call = 16;
  std::array<char, 65536> buffer{};
  for (int reads = 0; reads < reads_per_call;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
      ++reads;
      continue;
    }
    if (got == 0) {
      fd.reset();
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return std::unexpected(os_failure("failed to read output of " + display_lossy(program), errno));
  }
  return true;
}

// Writes what the pipe takes now; the pipe is closed once all is written or
// the reader has gone.
Result<void> feed(UniqueFd& fd, std::string_view data, std::size_t& offset, std::string_view program) {
  while (offset < data.size()) {
    ssize_t put = write_without_sigpipe(fd.get(), data.data() + offset, data.size() - offset);
    if (put > 0) {
      offset += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    if (put < 0 && errno == EPIPE) break;
    return std::unexpected(os_failure("failed to write input of " + display_lossy(program), errno));
  }
  fd.reset();
  return {};
}

}  // namespace

Result<Completed> SystemProcessRunner::run(const Command& command) {
  if (auto valid = validate(command); !valid) return std::unexpected(std::move(valid.error()));
  std::vector<std::string> environment = child_environment(command);
  auto path = resolve_program(command, environment);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto directory = check_working_directory(command); !directory) {
    return std::unexpected(std::move(directory.error()));
  }
  const std::string shown = display_lossy(command.program);

  Pipe input;
  if (command.standard_input) {
    auto made = make_pipe();
    if (!made) return std::unexpected(std::move(made.error()));
    input = std::move(*made);
  }
  Pipe output;
  Pipe errors;
  if (!command.discard_output) {
    for (Pipe* pipe : {&output, &errors}) {
      auto made = make_pipe();
      if (!made) return std::unexpected(std::move(made.error()));
      *pipe = std::move(*made);
    }
  }

  auto write_end = [](const Pipe& pipe) { return pipe.write_end.is_open() ? pipe.write_end.get() : -1; };
  const int stdin_fd = input.read_end.is_open() ? input.read_end.get() : -1;

  std::vector<std::string> words;
  words.reserve(command.arguments.size() + 1);
  words.push_back(command.program);
  words.insert(words.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv = exec_pointers(words);
  std::vector<char*> envp = exec_pointers(environment);

  const auto [pid, rc] =
      start_child({.path = path->c_str(),
                   .argv = argv.data(),
                   .envp = envp.data(),
                   .working_directory = command.working_directory ? command.working_directory->c_str() : nullptr,
                   .stdin_fd = stdin_fd,
                   .stdout_fd = write_end(output),
                   .stderr_fd = write_end(errors)});
  if (rc != 0) {
    // Found and runnable by its mode bits, yet refused by exec: a file with
    // no known format, or one on a file system mounted noexec.
    if (rc == EACCES || rc == ENOEXEC) return std::unexpected(Error::io("program not executable: " + shown));
    return std::unexpected(os_failure("failed to start " + shown, rc));
  }
  Child child(pid);
  const auto deadline = deadline_after(command.timeout);
  const bool watch_silence = !command.discard_output && command.silence_limit != std::chrono::milliseconds::max();
  auto silent_until = watch_silence ? deadline_after(command.silence_limit) : SteadyClock::time_point::max();
  // Declared before the callback, which writes to it until it is gone.
  UniqueFd stop_wake(command.stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1);
  if (command.stop.stop_possible() && !stop_wake.is_open()) {
    return std::unexpected(os_failure("failed to wait for " + shown, errno));
  }
  std::optional<std::stop_callback<WakeOnStop>> on_stop;
  if (stop_wake.is_open()) on_stop.emplace(command.stop, WakeOnStop{stop_wake.get()});

  // The child holds its own copies; ours would keep the pipes from ending.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();

  UniqueFd& to_child = input.write_end;
  UniqueFd& from_stdout = output.read_end;
  UniqueFd& from_stderr = errors.read_end;
  for (UniqueFd* fd : {&to_child, &from_stdout, &from_stderr}) {
    if (!fd->is_open()) continue;
    if (auto set = set_nonblocking(*fd); !set) return std::unexpected(std::move(set.error()));
  }
  // Through syscall(): this glibc's <sys/pidfd.h> lacks C linkage for C++.
  UniqueFd exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  Completed completed;
  const std::string_view stdin_data = command.standard_input ? std::string_view(*command.standard_input) : "";
  std::size_t fed = 0;
  if (to_child.is_open() && stdin_data.empty()) to_child.reset();
  bool exited = false;

  while (to_child.is_open() || from_stdout.is_open() || from_stderr.is_open() || !exited) {
    if (command.stop.stop_requested()) {
      completed.stopped = true;
      break;
    }
    const auto now = SteadyClock::now();
    if (now >= deadline) {
      completed.timed_out = true;
      break;
    }
    if (now >= silent_until) {
      completed.went_silent = true;
      break;
    }
    std::array<pollfd, 5> polled{};
    std::size_t count = 0;
    auto watch = [&](const UniqueFd& fd, short events) {
      if (fd.is_open()) polled[count++] = pollfd{fd.get(), events, 0};
    };
    watch(to_child, POLLOUT);
    watch(from_stdout, POLLIN);
    watch(from_stderr, POLLIN);
    if (!exited) watch(exit_watch, POLLIN);
    watch(stop_wake, POLLIN);

    int ready = ::poll(polled.data(), count, poll_timeout_ms(std::min(deadline, silent_until), exit_watch.is_open()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_failure("failed to wait for " + shown, errno));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      int fd = polled[i].fd;
      if (fd == to_child.get()) {
        // Also on POLLERR: the write then fails with EPIPE, which closes it.
        if (auto fed_ok = feed(to_child, stdin_data, fed, shown); !fed_ok) {
          return std::unexpected(std::move(fed_ok.error()));
        }
      } else if (fd == from_stdout.get() || fd == from_stderr.get()) {
        bool is_stdout = fd == from_stdout.get();
        std::string& into = is_stdout ? completed.standard_output : completed.standard_error;
        const std::size_t before = into.size();
        auto more = drain(is_stdout ? from_stdout : from_stderr, into, shown);
        if (!more) return std::unexpected(std::move(more.error()));
        if (watch_silence && into.size() > before) silent_until = deadline_after(command.silence_limit);
      }
    }
    if (!exited) exited = child.has_exited();
  }

  if (completed.cut_short()) child.end_group(command.end_grace);
  int status = 0;
  if (int rc = child.wait(status); rc != 0) return std::unexpected(os_failure("failed to wait for " + shown, rc));
  if (completed.cut_short()) {
    // What was written before the kill is still in the pipes; keep it. A
    // descendant that left the group may still hold a pipe open, so only
    // what is there now is taken.
    if (from_stdout.is_open()) (void)drain(from_stdout, completed.standard_output, shown);
    if (from_stderr.is_open()) (void)drain(from_stderr, completed.standard_error, shown);
  }
  if (WIFEXITED(status)) {
    completed.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    completed.signal = WTERMSIG(status);
  }
  return completed;
}

bool looks_like_option(std::string_view word) noexcept { return word.starts_with('-'); }

std::vector<char*> exec_pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

Result<void> refuse_option_like(std::string_view what, std::string_view word) {
  if (!looks_like_option(word)) return {};
  return std::unexpected(Error::validation(fmt::format("{} must not begin with '-': {}", what, display_lossy(word))));
}

}  // namespace mw::platform
