// The shell on a pseudo-terminal: a real /bin/bash (and /bin/sh for what
// bash itself would change), typed into and read back, its environment,
// what it inherits, its window size and its end.

#include "core/platform/pty_shell.hpp"

#include <sys/syscall.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "tests/support/eventually.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::platform {
namespace {

// Reads until `done(output)` holds, the shell ends or ten seconds pass.
template <class Done>
std::string read_until(PtyShell& shell, Done done, bool* ended = nullptr) {
  std::string output;
  bool gone = false;
  std::array<char, 4096> buffer{};
  // Returning true ends the wait. A read that brings neither data nor the end leaves `output` as
  // it was, and the shell is asked again until the time is up.
  mw::test::eventually([&] {
    const auto read = shell.read(buffer);
    EXPECT_TRUE(read) << (read ? "" : read.error().message);
    // A failed read also ends the wait, with `gone` still false, so a caller that asked can tell
    // an error from the shell's end.
    if (!read) return true;
    if (read->kind == PtyRead::Kind::Data) output.append(buffer.data(), read->size);
    gone = read->kind == PtyRead::Kind::Ended;
    return gone || done(output);
  });
  if (ended != nullptr) *ended = gone;
  return output;
}

// Returns all that was read, with or without `needle`: running out of time is no failure here, so
// a caller that needs the text must look for it in the result.
std::string read_until_text(PtyShell& shell, std::string_view needle) {
  return read_until(shell, [&](const std::string& out) { return out.find(needle) != std::string::npos; });
}

// Whether `pid` is gone with nothing left to reap.
bool reaped(pid_t pid) {
  // With WNOHANG a running child gives 0 and a zombie gives its pid, so ECHILD is the one answer
  // that means it was already collected. A zombie met here is reaped by this very call.
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

// HOME points into the temporary directory, so the startup files in the user's own home stay out
// of the way. `home_` must stand before `home_env_`, which reads its path while the members are
// built in order.
class PtyShellTest : public ::testing::Test {
 protected:
  mw::test::TempDir home_;
  mw::test::ScopedEnv home_env_{"HOME", home_.path().string()};
  mw::test::ScopedEnv token_{"MARBLEWICK_SERVER_TOKEN", "secret-token"};

  // A failed start is recorded as a test failure and gives null, so callers check the pointer
  // before using it.
  std::unique_ptr<PtyShell> start(PtyShellOptions options = {}) {
    auto shell = start_pty_shell(options);
    EXPECT_TRUE(shell) << (shell ? "" : shell.error().message);
    return shell ? std::move(*shell) : nullptr;
  }
};

TEST_F(PtyShellTest, BashRunsWithTheTerminalTypeAndWithoutTheServerToken) {
  auto shell = start();
  ASSERT_TRUE(shell);
  // The terminal echoes the typed line with its variables unexpanded, so the text waited for can
  // come from the command's output alone. The line ends in a carriage return, as the Enter key
  // sends it.
  ASSERT_TRUE(shell->write_all("echo \"[${MARBLEWICK_SERVER_TOKEN:-none}|$TERM]\"\r"));
  const auto output = read_until_text(*shell, "[none|xterm-256color]");
  EXPECT_NE(output.find("[none|xterm-256color]"), std::string::npos) << output;
  EXPECT_EQ(output.find("secret-token"), std::string::npos);
}

TEST_F(PtyShellTest, ExitEndsTheReadsAndReapsTheShell) {
  auto shell = start();
  ASSERT_TRUE(shell);
  const pid_t pid = shell->pid();
  ASSERT_TRUE(shell->write_all("exit\r"));
  bool ended = false;
  // The predicate never holds, so this reads on until the shell ends, a read fails or the time
  // runs out.
  read_until(
      *shell, [](const std::string&) { return false; }, &ended);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(reaped(pid));
  // Further reads keep saying so, without an error.
  std::array<char, 16> buffer{};
  const auto again = shell->read(buffer);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, PtyRead::Kind::Ended);
}

TEST_F(PtyShellTest, DroppingARunningShellReapsIt) {
  auto shell = start();
  ASSERT_TRUE(shell);
  const pid_t pid = shell->pid();
  // A shell that shrugs off the hang-up is killed.
  ASSERT_TRUE(shell->write_all("trap '' HUP; echo ready\r"));
  read_until_text(*shell, "ready\r\n");
  // The next line looks once and does not poll, so the child must have been waited for by the time
  // the destructor returns.
  shell.reset();
  EXPECT_TRUE(reaped(pid));
}

TEST_F(PtyShellTest, TheWindowSizeIsTheShellsAndFollowsResizes) {
  auto shell = start({.rows = 30, .columns = 100});
  ASSERT_TRUE(shell);
  // stty prints rows before columns, so 30 rows and 100 columns read "30 100". The echoed command
  // holds no digits and cannot match by itself.
  ASSERT_TRUE(shell->write_all("stty size\r"));
  EXPECT_NE(read_until_text(*shell, "30 100").find("30 100"), std::string::npos);
  ASSERT_TRUE(shell->resize(12, 40));
  ASSERT_TRUE(shell->write_all("stty size\r"));
  EXPECT_NE(read_until_text(*shell, "12 40").find("12 40"), std::string::npos);
}

TEST_F(PtyShellTest, TheChildStartsWithDefaultSignalsAndOnlyItsStandardStreams) {
  // A blocked mask and ignored signals both survive fork and exec, so whatever is set here would
  // show in the child if it were not reset on the way.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_usr2 {};
  ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &old_usr2), 0);
  const int stray = ::open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GE(stray, 3);
  // The signals the C library keeps for itself, ignored as a parent may
  // leave them; only the kernel takes them.
  struct KernelAction {
    // The raw system call reads this memory directly, so the order and the types of the members
    // matter.
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  };
  KernelAction kernel_ignore{SIG_IGN, 0, nullptr, 0};
  std::array<KernelAction, 2> kept{};
  for (int i = 0; i < 2; ++i) {
    // The last argument is the size of the kernel's signal mask, 8 bytes here, and not that of the
    // C library's larger sigset_t. The old actions land in `kept` to be put back later.
    ASSERT_EQ(::syscall(SYS_rt_sigaction, 32 + i, &kernel_ignore, &kept[i], sizeof kernel_ignore.mask), 0);
  }

  auto shell =
      start({.program = "/bin/sh",
             .arguments = {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status; ls -1 /proc/self/fd; echo done"}});
  ::close(stray);
  for (int i = 0; i < 2; ++i) ::syscall(SYS_rt_sigaction, 32 + i, &kept[i], nullptr, sizeof kernel_ignore.mask);
  ::sigaction(SIGUSR2, &old_usr2, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Checked after the signal state is restored, because a failing ASSERT leaves the test at once
  // and would skip the restoring.
  ASSERT_TRUE(shell);
  const auto output = read_until_text(*shell, "done\r\n");
  EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << output;
  EXPECT_NE(output.find("SigIgn:\t0000000000000000"), std::string::npos) << output;
  // ls's own directory descriptor is 3; nothing else came along.
  EXPECT_NE(output.find("0\r\n1\r\n2\r\n3\r\ndone"), std::string::npos) << output;
}

TEST_F(PtyShellTest, TheMasterIsCloseOnExec) {
  // `read line` keeps the shell waiting for input, so it is still alive while the descriptors are
  // examined.
  auto shell = start({.program = "/bin/sh", .arguments = {"-c", "read line"}});
  ASSERT_TRUE(shell);
  std::size_t masters = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A link that cannot be read gives an empty path, which differs from the master's name and is
    // passed over.
    if (std::filesystem::read_symlink(entry.path(), error) != "/dev/ptmx") continue;
    ++masters;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  }
  // Without the count the loop would also pass if it had found no master to check.
  EXPECT_EQ(masters, 1u);
}

TEST_F(PtyShellTest, AProgramThatCannotRunIsASpawnFailure) {
  const auto shell = start_pty_shell({.program = (home_.path() / "missing").string()});
  ASSERT_FALSE(shell);
  EXPECT_EQ(shell.error(), (PtyError{PtyErrorKind::Spawn, "No such file or directory (os error 2)"}));
}

// Names are matched whole: removing MARBLEWICK_SERVER_TOKEN leaves MARBLEWICK_SERVER_TOKENS alone.
// The inherited TERM=dumb is dropped and the new value comes last, while a variable with an empty
// value is kept.
TEST(PtyShellEnvironment, TermIsSetAndRemovedNamesGo) {
  const std::array<const char*, 5> inherited{"PATH=/usr/bin", "TERM=dumb", "MARBLEWICK_SERVER_TOKEN=t",
                                             "MARBLEWICK_SERVER_TOKENS=keep", "EMPTY="};
  const std::array<std::string, 1> removed{"MARBLEWICK_SERVER_TOKEN"};
  EXPECT_EQ(
      pty_shell_environment(inherited, removed),
      (std::vector<std::string>{"PATH=/usr/bin", "MARBLEWICK_SERVER_TOKENS=keep", "EMPTY=", "TERM=xterm-256color"}));
}

}  // namespace
}  // namespace mw::platform
