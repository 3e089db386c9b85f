// The tty back end on a pseudo-terminal: raw mode with exactly its flags,
// the alternate screen, the way back (once, also from crashes and signals),
// and standard error held while the screen is up.

#include "tui/toolkit/tty_backend.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/tui/support/pty.hpp"
#include "tui/toolkit/signals.hpp"

namespace mw::tui {
namespace {

// The alternate screen, the key reports asked for (kitty's disambiguate
// flag, modifyOtherKeys 2) and bracketed paste, and all of it undone.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[>1u\x1b[>4;2m\x1b[?2004h";
constexpr std::string_view kLeave = "\x1b[?2004l\x1b[<u\x1b[>4m\x1b[0m\x1b[?25h\x1b[?1049l";

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TtyOptions on(const test::Pty& pty, bool capture_stderr = false) {
  return {.input_fd = pty.slave(), .output_fd = pty.slave(), .capture_stderr = capture_stderr};
}

TEST(TtyBackend, RawModeTurnsOffExactlyItsFlagsAndRestoreBringsEverythingBack) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = pty.settings();
  auto backend = TtyBackend::open(on(pty));
  ASSERT_TRUE(backend) << backend.error().display();

  const termios raw = pty.settings();
  EXPECT_EQ(raw.c_lflag, before.c_lflag & ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_EQ(raw.c_iflag, before.c_iflag & ~tcflag_t(IXON | ICRNL));
  EXPECT_EQ(raw.c_oflag, before.c_oflag & ~tcflag_t(OPOST));
  EXPECT_EQ(raw.c_cflag, before.c_cflag);
  EXPECT_EQ(pty.read_to_marker(), kEnter);

  ASSERT_TRUE((*backend)->restore());
  EXPECT_TRUE(same_settings(pty.settings(), before));
  EXPECT_EQ(pty.read_to_marker(), kLeave);

  // Once: neither a second call nor the destructor writes again.
  ASSERT_TRUE((*backend)->restore());
  backend->reset();
  EXPECT_EQ(pty.read_to_marker(), "");
}

TEST(TtyBackend, TheDestructorRestoresAndSizeComesFromTheWindow) {
  test::Pty pty(100, 30);
  ASSERT_TRUE(pty.ok());
  const termios before = pty.settings();
  {
    auto backend = TtyBackend::open(on(pty));
    ASSERT_TRUE(backend);
    const auto size = (*backend)->size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (Size{100, 30}));
    ASSERT_TRUE((*backend)->write("abc"));
  }
  EXPECT_TRUE(same_settings(pty.settings(), before));
  EXPECT_EQ(pty.read_to_marker(), std::string(kEnter) + "abc" + std::string(kLeave));
}

TEST(TtyBackend, RefusesWhatIsNoTerminalAndASecondOpenHandle) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  auto not_a_tty = TtyBackend::open({.input_fd = pipe_fds[0], .output_fd = pipe_fds[1], .capture_stderr = false});
  EXPECT_FALSE(not_a_tty);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  test::Pty pty;
  auto first = TtyBackend::open(on(pty));
  ASSERT_TRUE(first);
  const termios raw = pty.settings();
  auto second = TtyBackend::open(on(pty));
  EXPECT_FALSE(second);
  EXPECT_TRUE(same_settings(pty.settings(), raw));
  first->reset();
  // Once the first is gone, the terminal can be taken again.
  EXPECT_TRUE(TtyBackend::open(on(pty)));
}

// Stray writes to fd 2 would land on the alternate screen among the cells;
// they are held and come after the restore, on the main screen.
TEST(TtyBackend, StandardErrorIsHeldWhileTheScreenIsUpAndPlayedBackAfterTheRestore) {
  test::Pty pty;
  test::StderrRedirect to_the_terminal(pty.slave());
  auto backend = TtyBackend::open(on(pty, true));
  ASSERT_TRUE(backend);
  std::fputs("warning from a library\n", stderr);
  EXPECT_EQ(pty.read_to_marker(), kEnter);

  ASSERT_TRUE((*backend)->restore());
  // Back in cooked mode, so the line feed comes as CR LF.
  EXPECT_EQ(pty.read_to_marker(), std::string(kLeave) + "warning from a library\r\n");
  std::fputs("after\n", stderr);
  EXPECT_EQ(pty.read_to_marker(), "after\r\n");
}

TEST(TtyBackend, AFailedRestoreIsReportedOnStandardError) {
  test::Pty pty;
  test::TempDir dir;
  const auto log_path = dir.path() / "stderr";
  std::FILE* log = std::fopen(log_path.c_str(), "w+");
  ASSERT_NE(log, nullptr);
  {
    test::StderrRedirect to_the_log(::fileno(log));
    const int tty = ::dup(pty.slave());
    auto backend = TtyBackend::open({.input_fd = tty, .output_fd = tty, .capture_stderr = false});
    ASSERT_TRUE(backend);
    ::close(tty);
  }
  std::fflush(stderr);
  std::rewind(log);
  char text[256] = {};
  std::fgets(text, sizeof text, log);
  std::fclose(log);
  EXPECT_STREQ(text, "Failed to restore terminal: io error: write: Bad file descriptor (os error 9)\n");
}

TEST(TtyBackend, WindowChangesAndTerminatingSignalsBecomeNotices) {
  test::Pty pty;
  auto backend = TtyBackend::open(on(pty));
  ASSERT_TRUE(backend);
  const int fd = signal_notice_fd();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(drain_signal_notices().empty());

  ::raise(SIGWINCH);
  ::raise(SIGWINCH);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_EQ(drain_signal_notices(), std::vector{SignalNotice::Resize});
  EXPECT_EQ(::poll(&p, 1, 0), 0);

  ::raise(SIGTERM);
  EXPECT_EQ(drain_signal_notices(), std::vector{SignalNotice::Terminate});
  EXPECT_TRUE(drain_signal_notices().empty());
  backend->reset();

  // The handlers leave with the terminal.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  EXPECT_EQ(signal_notice_fd(), fd);
}

// ---- crashes: each in a child process, which must die as it would have,
// leaving the terminal as it found it and standard error after the screen.

class CrashRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    before_ = pty_.settings();
  }

  // In the child: the terminal taken, a line to standard error, then `crash`.
  // The crash signals start at their defaults (a sanitizer build installs
  // its own reports there), so dying of the signal shows the handler before
  // ours was called.
  template <class Crash>
  void take_terminal_then(Crash crash) {
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, SIG_DFL);
    ::dup2(pty_.slave(), 2);
    auto backend = TtyBackend::open(on(pty_, true));
    if (!backend) std::_Exit(90);
    std::fputs("held line\n", stderr);
    crash();
    std::_Exit(91);
  }

  void expect_restored() {
    EXPECT_TRUE(same_settings(pty_.settings(), before_));
    EXPECT_EQ(pty_.read_to_marker(), std::string(kEnter) + std::string(kLeave) + "held line\r\n");
  }

  test::Pty pty_;
  termios before_{};
};

class CrashSignal : public CrashRestore, public ::testing::WithParamInterface<int> {};

TEST_P(CrashSignal, RestoresThenDiesOfTheSignal) {
  const int signal = GetParam();
  EXPECT_EXIT(take_terminal_then([signal] { ::raise(signal); }), ::testing::KilledBySignal(signal), "");
  expect_restored();
}

INSTANTIATE_TEST_SUITE_P(EachCrashSignal, CrashSignal, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(CrashRestore, ARealInvalidAccessRestores) {
  EXPECT_EXIT(take_terminal_then([] {
                // A page that allows nothing, rather than a null pointer a
                // sanitizer build stops before it faults.
                void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (page == MAP_FAILED) std::_Exit(93);
                *static_cast<volatile int*>(page) = 1;
              }),
              ::testing::KilledBySignal(SIGSEGV), "");
  expect_restored();
}

TEST_F(CrashRestore, AnAbortRestores) {
  EXPECT_EXIT(take_terminal_then([] { std::abort(); }), ::testing::KilledBySignal(SIGABRT), "");
  expect_restored();
}

TEST_F(CrashRestore, TerminateRestoresThenCallsTheHandlerBeforeIt) {
  EXPECT_EXIT(
      {
        std::set_terminate([] {
          std::fputs("previous handler\n", stderr);
          std::_Exit(7);
        });
        take_terminal_then([] { std::terminate(); });
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_TRUE(same_settings(pty_.settings(), before_));
  EXPECT_EQ(pty_.read_to_marker(),
            std::string(kEnter) + std::string(kLeave) + "held line\r\nprevious handler\r\n");
}

// A library that calls exit() while the screen is up.
TEST_F(CrashRestore, ExitRestores) {
  EXPECT_EXIT(take_terminal_then([] { std::exit(4); }), ::testing::ExitedWithCode(4), "");
  expect_restored();
}

TEST_F(CrashRestore, ASecondTerminatingSignalRestoresAndEndsTheProcess) {
  EXPECT_EXIT(take_terminal_then([] {
                ::raise(SIGTERM);
                if (drain_signal_notices() != std::vector{SignalNotice::Terminate}) std::_Exit(92);
                ::raise(SIGINT);
              }),
              ::testing::KilledBySignal(SIGINT), "");
  expect_restored();
}

}  // namespace
}  // namespace mw::tui
