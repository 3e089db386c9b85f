// The restore plan and the signal handlers around it. Everything a handler
// touches is a plain global written before the handlers go in, or a
// lock-free atomic; handlers call only async-signal-safe functions.

#include "tui/toolkit/terminal_restore.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "tui/toolkit/signals.hpp"

namespace mw::tui {
namespace {

enum State : int { kIdle, kArmed, kDone };

std::atomic<int> state{kIdle};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The plan, copied in by arm() before the state says armed.
int tty_fd = -1;
termios settings{};
int output_fd = -1;
char bytes[restore::max_bytes];
std::size_t byte_count = 0;
int saved_stderr_fd = -1;
int capture_fd = -1;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct Installed {
  int signal = 0;
  struct sigaction previous {};
};
// Crash, terminating and resize signals: at most ten.
Installed installed[std::size(kCrashSignals) + std::size(kTerminatingSignals) + 1];
std::size_t installed_count = 0;
std::terminate_handler previous_terminate = nullptr;

int notice_pipe[2] = {-1, -1};
std::atomic<bool> pending_terminate{false};
std::atomic<bool> pending_resize{false};
std::atomic<int> terminating_seen{0};

// A stack for the crash handlers, so a stack overflow still restores.
alignas(16) char alternate_stack[64 * 1024];
bool alternate_stack_ours = false;

// Copies what went to the captured standard error onto fd 2.
bool replay_capture() noexcept {
  if (::lseek(capture_fd, 0, SEEK_SET) < 0) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(capture_fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!restore::write_all(STDERR_FILENO, {chunk, static_cast<std::size_t>(n)})) return false;
  }
}

const struct sigaction* previous_action(int signal) noexcept {
  for (std::size_t i = 0; i < installed_count; ++i) {
    if (installed[i].signal == signal) return &installed[i].previous;
  }
  return nullptr;
}

// Ends the process the way `signal` would have without us: the handler
// that was there before goes back, and the signal, blocked while its
// handler runs, is delivered to it as soon as this handler returns.
void reraise(int signal) noexcept {
  if (const auto* previous = previous_action(signal)) ::sigaction(signal, previous, nullptr);
  ::raise(signal);
}

void wake() noexcept {
  const char byte = 0;
  // A full pipe already wakes the loop; the flags keep what happened.
  [[maybe_unused]] const ssize_t n = ::write(notice_pipe[1], &byte, 1);
}

void on_crash(int signal) {
  const int saved_errno = errno;
  restore::carry_out();
  reraise(signal);
  errno = saved_errno;
}

void on_terminating(int signal) {
  const int saved_errno = errno;
  if (terminating_seen.fetch_add(1) == 0) {
    pending_terminate.store(true);
    wake();
  } else {
    restore::carry_out();
    reraise(signal);
  }
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  pending_resize.store(true);
  wake();
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  restore::carry_out();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

// The pipe, and the restore at exit() for a process ended while the
// terminal is held (a library that exits): made once.
bool prepare_once() noexcept {
  if (notice_pipe[0] >= 0) return true;
  if (::pipe2(notice_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  std::atexit([] { restore::carry_out(); });
  return true;
}

void install(int signal, void (*handler)(int), int flags, bool keep_ignored) noexcept {
  struct sigaction previous {};
  if (::sigaction(signal, nullptr, &previous) != 0) return;
  // A program started with the signal ignored (nohup) wants it ignored.
  if (keep_ignored && previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // Nothing else of ours runs halfway through a handler.
  sigemptyset(&action.sa_mask);
  for (int s : kCrashSignals) sigaddset(&action.sa_mask, s);
  for (int s : kTerminatingSignals) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGWINCH);
  // Recorded first: the handler may run, and re-raise, at once.
  installed[installed_count++] = {signal, previous};
  if (::sigaction(signal, &action, nullptr) != 0) --installed_count;
}

void install_alternate_stack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t ours{};
  ours.ss_sp = alternate_stack;
  ours.ss_size = sizeof alternate_stack;
  alternate_stack_ours = ::sigaltstack(&ours, nullptr) == 0;
}

}  // namespace

namespace restore {

bool write_all(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor: wait a little for room, then give up.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
      errno = EAGAIN;
    }
    return false;
  }
  return true;
}

bool arm(const Plan& plan) noexcept {
  if (state.load() == kArmed || installed_count != 0) return false;
  if (plan.bytes.size() > max_bytes || !prepare_once()) return false;
  tty_fd = plan.tty_fd;
  settings = plan.settings;
  output_fd = plan.output_fd;
  std::memcpy(bytes, plan.bytes.data(), plan.bytes.size());
  byte_count = plan.bytes.size();
  saved_stderr_fd = plan.saved_stderr_fd;
  capture_fd = plan.capture_fd;
  pending_terminate.store(false);
  pending_resize.store(false);
  terminating_seen.store(0);
  state.store(kArmed);

  install_alternate_stack();
  for (int s : kCrashSignals) install(s, on_crash, SA_ONSTACK, false);
  for (int s : kTerminatingSignals) install(s, on_terminating, SA_RESTART, true);
  install(SIGWINCH, on_resize, SA_RESTART, false);
  previous_terminate = std::set_terminate(on_terminate);
  return true;
}

Outcome carry_out() noexcept {
  int expected = kArmed;
  if (!state.compare_exchange_strong(expected, kDone)) return {};
  Outcome outcome;
  auto failed = [&outcome](const char* step) noexcept {
    if (outcome.error == 0) outcome = {errno != 0 ? errno : EIO, step};
  };
  if (!write_all(output_fd, {bytes, byte_count})) failed("write");
  while (::tcsetattr(tty_fd, TCSANOW, &settings) != 0) {
    if (errno != EINTR) {
      failed("tcsetattr");
      break;
    }
  }
  // Standard error comes back last, so what was held reaches the main
  // screen in the shell's own mode.
  if (saved_stderr_fd >= 0) {
    int result;
    while ((result = ::dup2(saved_stderr_fd, STDERR_FILENO)) < 0 && errno == EINTR) {
    }
    if (result < 0 || !replay_capture()) failed("stderr");
    ::close(saved_stderr_fd);
    ::close(capture_fd);
  }
  return outcome;
}

void disarm() noexcept {
  // No handler of ours runs while the table it reads is taken apart.
  sigset_t ours;
  sigset_t before;
  sigemptyset(&ours);
  for (std::size_t i = 0; i < installed_count; ++i) sigaddset(&ours, installed[i].signal);
  ::pthread_sigmask(SIG_BLOCK, &ours, &before);
  for (std::size_t i = installed_count; i > 0; --i) {
    ::sigaction(installed[i - 1].signal, &installed[i - 1].previous, nullptr);
  }
  installed_count = 0;
  if (std::get_terminate() == on_terminate) std::set_terminate(previous_terminate);
  previous_terminate = nullptr;
  if (alternate_stack_ours) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    alternate_stack_ours = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace restore

int signal_notice_fd() noexcept { return notice_pipe[0]; }

std::vector<SignalNotice> drain_signal_notices() {
  std::vector<SignalNotice> notices;
  if (notice_pipe[0] < 0) return notices;
  char chunk[64];
  for (;;) {
    const ssize_t n = ::read(notice_pipe[0], chunk, sizeof chunk);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (pending_resize.exchange(false)) notices.push_back(SignalNotice::Resize);
  if (pending_terminate.exchange(false)) notices.push_back(SignalNotice::Terminate);
  return notices;
}

}  // namespace mw::tui
