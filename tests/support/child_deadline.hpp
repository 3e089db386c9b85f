#pragma once

// Runs a piece of a test in a child process under a deadline, so that code
// which hangs fails its test instead of stopping the suite.

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace mw::test {

// Runs `work` in a forked child. Answers nothing when it returned within
// `deadline`; otherwise how it failed (a crash, an exit status other than
// 0, or still running at the deadline, when the child is killed). `work`
// reports a failed check by returning false.
inline std::string failure_within(std::chrono::milliseconds deadline, const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Work that loops while allocating stops at this bound (the sanitizers
    // reserve address space of their own and keep no such bound).
    const rlimit memory{4ull << 30, 4ull << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    _exit(work() ? 0 : 1);
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd ready{.fd = pidfd, .events = POLLIN, .revents = 0};
  const bool done = pidfd >= 0 && poll(&ready, 1, static_cast<int>(deadline.count())) == 1;
  if (pidfd >= 0) close(pidfd);
  if (!done) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!done) return "still running after the deadline";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
  return {};
}

}  // namespace mw::test
