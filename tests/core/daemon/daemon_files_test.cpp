// The daemon's PID file, the liveness test, stop and status, against a
// helper process that holds the PID file as a running daemon does.

#include "core/daemon/daemon_files.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_deadline.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DaemonFiles : public ::testing::Test {
 protected:
  fs::path pid_path() const { return temp_ / "daemon.pid"; }
  void write_pid_file(const std::string& text) const { std::ofstream(pid_path(), std::ios::binary) << text; }
  // Starts a separate process that takes the PID file. The mode picks how it answers a stop:
  // cooperative ends, stubborn ignores the signal.
  test::HolderProcess holder(const char* mode) const { return test::HolderProcess({MW_PID_HOLDER, pid_path().string(), mode}); }

  test::TempDir temp_;
};

TEST_F(DaemonFiles, PathsFollowTheHomeAndTheOverride) {
  const auto paths = test::user_paths(temp_ / "home", "/srv/notes");
  // The override moves the configuration directory alone; the PID and log files stay under the
  // home.
  EXPECT_EQ(config_dir(paths), fs::path("/srv/notes"));
  EXPECT_EQ(pid_file_path(paths), temp_ / "home/.marblewick/daemon.pid");
  EXPECT_EQ(log_file_path(paths), temp_ / "home/.marblewick/daemon.log");
}

TEST_F(DaemonFiles, PidTexts) {
  // Values beyond pid_t must not be narrowed: 4294967295 would turn into -1 and 4294967296 into 0.
  // Text that is no positive PID reads as no PID, not as an error.
  struct Case {
    std::string text;
    std::optional<pid_t> pid;
  } const cases[] = {
      {" 4711\n", 4711}, {"+12", 12},    {"2147483647", 2147483647},
      // kill() reads 0 as our own group and -1 as every process of the user.
      {"0", std::nullopt}, {"4294967295", std::nullopt}, {"2147483648", std::nullopt},
      {"4294967296", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"12 13", std::nullopt}, {"++12", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    write_pid_file(c.text);
    auto read = PidFile::read(pid_path());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.pid);
  }
  fs::remove(pid_path());
  EXPECT_EQ(PidFile::read(pid_path()).value(), std::nullopt) << "a missing file names no PID";
}

TEST_F(DaemonFiles, ALinkedPidFileIsAnErrorForReadAndStatus) {
  // The target holds a valid number, so the refusal is due to the link and not to the content.
  std::ofstream(temp_ / "target") << "4711";
  fs::create_symlink(temp_ / "target", pid_path());
  auto read = PidFile::read(pid_path());
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().display().starts_with("daemon error: failed to read PID file: security: path is a symbolic link"))
      << read.error();
  EXPECT_EQ(daemon::status(pid_path()).error().display(), read.error().display());
}

TEST_F(DaemonFiles, AStaleFileNobodyLocksIsNotARunningDaemon) {
  // Our own live PID, left behind without a lock: the number alone does not
  // make a daemon.
  write_pid_file(std::to_string(::getpid()));
  EXPECT_FALSE(is_running(pid_path()));
  test::LogCapture log;
  auto answer = daemon::status(pid_path());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display(), "daemon error: daemon not running");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info Daemon not running"});
  test::ManualClock clock;
  test::ManualSleeper sleeper(clock);
  // The file names this very process, so a stop that went by the number would send the signal to
  // the test itself. With no lock held it succeeds at once, without a wait.
  EXPECT_TRUE(stop(pid_path(), clock, sleeper));
  EXPECT_TRUE(sleeper.waits().empty());
  EXPECT_TRUE(fs::exists(pid_path())) << "stop leaves a file that no daemon holds";
}

TEST_F(DaemonFiles, AcquireRefusesASecondHolderAndDestructionRemovesTheFile) {
  {
    auto first = PidFile::acquire(pid_path());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(PidFile::read(pid_path()).value(), ::getpid());
    EXPECT_TRUE(is_running(pid_path()));
    // Tried from the same process, where classic fcntl record locks do not conflict, so the
    // refusal cannot rest on those.
    auto second = PidFile::acquire(pid_path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), ErrorKind::DaemonAlreadyRunning);
  }
  // Leaving the block destroyed the holder, which takes the file away and ends the lock.
  EXPECT_FALSE(fs::exists(pid_path()));
  EXPECT_FALSE(is_running(pid_path()));
}

TEST_F(DaemonFiles, ALosingStartLeavesTheRunningDaemonsPidInItsFile) {
  auto daemon = holder("cooperative");
  const std::string before = std::to_string(daemon.pid());
  std::ifstream in(pid_path());
  std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(recorded, before);
  auto late = PidFile::acquire(pid_path());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind(), ErrorKind::DaemonAlreadyRunning);
  // Opened anew, since the first stream has already reached its end. An acquire that truncated the
  // file before it had the lock would leave it empty here.
  std::ifstream again(pid_path());
  std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before) << "the refused start emptied the file";
}

// A child the daemon starts (git, systemctl) must not keep the lock, or
// is_running stays true after the daemon died.
TEST_F(DaemonFiles, ThePidFileIsNotInheritedByChildren) {
  auto held = PidFile::acquire(pid_path());
  ASSERT_TRUE(held) << held.error();
  bool found = false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code code;
    // Each entry of /proc/self/fd links to an open file, so this finds the descriptor that PidFile
    // keeps to itself. The kernel reports paths with links resolved, hence canonical(); an entry
    // that cannot be read is passed over.
    if (fs::read_symlink(entry.path(), code) != fs::canonical(pid_path())) continue;
    found = true;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Without this the test would pass when no descriptor matched.
  EXPECT_TRUE(found);
}

TEST_F(DaemonFiles, ACooperativeDaemonIsReportedAndStopped) {
  auto daemon = holder("cooperative");
  EXPECT_TRUE(is_running(pid_path()));
  test::LogCapture log;
  auto answer = daemon::status(pid_path());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, daemon.pid());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info Daemon running (PID: " + std::to_string(daemon.pid()) + ")"});

  // A real process has to react, so the machine's clock and sleeper are used. By the time stop
  // returns, the file must be gone.
  ASSERT_TRUE(stop(pid_path(), platform::machine_clock(), platform::machine_sleeper()));
  EXPECT_FALSE(fs::exists(pid_path()));
  // Collects the exit status. Death by the signal itself would fail WIFEXITED, so the daemon must
  // have ended by a normal exit.
  const auto ended = daemon.reap(10s);
  ASSERT_TRUE(ended) << "the daemon did not end";
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
  // The one line is that of status above; stop added nothing.
  EXPECT_EQ(log.lines().size(), 1u) << "no warning";
}

TEST_F(DaemonFiles, ADaemonIgnoringTheSignalOutlastsStopWithAWarning) {
  auto daemon = holder("stubborn");
  test::ManualClock clock;
  test::ManualSleeper sleeper(clock);
  test::LogCapture log;
  // Running out of time is a warning, not an error: stop still succeeds.
  ASSERT_TRUE(stop(pid_path(), clock, sleeper));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"warning Daemon did not stop within 5s timeout - it may still be shutting down"});
  // 50 waits of 100 ms make up the 5 s named in the warning.
  EXPECT_EQ(sleeper.waits(), std::vector<std::chrono::nanoseconds>(50, 100ms));
  EXPECT_TRUE(fs::exists(pid_path()));
  EXPECT_TRUE(is_running(pid_path()));
}

TEST(ShutdownFlags, TerminationSignalsSetBothFlags) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The flags belong to the whole process, and the check that both start clear would fail for
    // the second signal if the runs shared one, so each signal needs a fresh process.
    EXPECT_EQ(test::failure_within(10s,
                                   [signal] {
                                     // Installed before the raise, because by default each of
                                     // these signals ends the process.
                                     setup_signal_handlers();
                                     if (shutdown_requested || shutdown_in_progress) return false;
                                     ::raise(signal);
                                     ::raise(signal);  // a second one changes nothing
                                     // raise() returns only after the handler has run, so the
                                     // flags can be read at once.
                                     return shutdown_requested.load() && shutdown_in_progress.load();
                                   }),
              "");
  }
}

}  // namespace
}  // namespace mw::daemon
