// One instance: the notebook lock's holder as the application reads it, and
// the local socket through which a later launch hands over to the first.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "desktop/app/database_lock.hpp"
#include "desktop/app/single_instance.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::shell {
namespace {

namespace fs = std::filesystem;

// An upper limit, not a delay: a wait ends as soon as its signal comes, so only a failing test
// takes this long.
constexpr int signal_wait_ms = 30000;

// ---- the notebook's lock ----

class NotebookLock : public test::CoreHome {
 protected:
  [[nodiscard]] fs::path lock_file() const { return config_dir() / "db.lock"; }
  // The directory is made first, because an ofstream doesn't create one and would fail without a
  // word.
  void write_lock_file(const std::string& content) const {
    fs::create_directories(config_dir());
    std::ofstream(lock_file(), std::ios::binary) << content;
  }
  // Gives a new object on each call, so every check in a test looks at the disk afresh.
  [[nodiscard]] DatabaseLock lock() const { return DatabaseLock(paths()); }
};

// A copy of this very process (forked, never exec'd: the same executable)
// holding the notebook's lock as the core does: an exclusive flock, its pid
// in the file. It lets go when its pipe closes.
class ForkedLockHolder {
 public:
  // Returns once the child has reported that it holds the lock and has written its pid, so a test
  // can check both at once. One pipe carries that report; the other keeps the child alive.
  explicit ForkedLockHolder(const fs::path& file) {
    // Converted before the fork, since building a string may allocate, which the child must not
    // do.
    const std::string path = file.string();
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      ::close(ready[0]);
      ::close(hold[1]);
      // Opened in the child, after the fork. A flock belongs to the open file description, so the
      // parent has no share in this lock.
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      // The file is emptied only once the lock is held. Otherwise a longer pid left there would
      // keep its last digits behind the new ones.
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) ::_exit(1);
      char digits[16];
      int at = sizeof digits;
      // Writes the digits from the end of the buffer backwards, as std::to_string might allocate.
      // For 4242 they fill places 15 down to 12, so at ends at 12 and 16 - 12 = 4 bytes are
      // written.
      for (pid_t left = ::getpid(); left > 0; left /= 10) digits[--at] = static_cast<char>('0' + left % 10);
      if (::write(fd, digits + at, sizeof digits - static_cast<std::size_t>(at)) < 0) ::_exit(1);
      if (::write(ready[1], "k", 1) != 1) ::_exit(1);
      char byte;
      // Blocks until the parent closes its end of the pipe. The read sees that end only because
      // the child closed its own copy of hold[1] above.
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char byte = 0;
    // A child that exits early closes the last write end, so the read returns 0 and the
    // expectation fails. Had the parent kept its copy of ready[1] open, the read would hang
    // instead.
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the copy did not take the lock";
    ::close(ready[0]);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  ForkedLockHolder(const ForkedLockHolder&) = delete;
  ForkedLockHolder& operator=(const ForkedLockHolder&) = delete;
  ~ForkedLockHolder() {
    // The pipe must be closed before the wait: the child leaves only when its read ends, so the
    // other order would block forever.
    if (hold_ >= 0) ::close(hold_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  // Both stay at -1 when the pipes can't be made, and the destructor then skips them.
  pid_t pid_ = -1;
  int hold_ = -1;
};

// An empty pid means that the content must be refused.
struct PidCase {
  const char* content;
  std::optional<pid_t> pid;
};

class LockFilePid : public NotebookLock, public ::testing::WithParamInterface<PidCase> {};

TEST_P(LockFilePid, IsReadByTheDaemonsPidRules) {
  write_lock_file(GetParam().content);
  EXPECT_EQ(lock().holder_pid(), GetParam().pid) << '"' << GetParam().content << '"';
}

// Blanks around the number and a plus sign are accepted; zero, negative numbers and a second
// number are not. 2147483647 is the largest 32-bit pid and 2147483648 is one too many. 4294967296
// is 2^32, which would become 0 if it were cut to 32 bits before the range check.
INSTANTIATE_TEST_SUITE_P(Contents, LockFilePid,
                         ::testing::Values(PidCase{" 4242 \n", 4242}, PidCase{"4242", 4242}, PidCase{"+17", 17},
                                           PidCase{"2147483647", 2147483647}, PidCase{"0", std::nullopt},
                                           PidCase{"-1", std::nullopt}, PidCase{"abc", std::nullopt},
                                           PidCase{"", std::nullopt}, PidCase{" \n", std::nullopt},
                                           PidCase{"2147483648", std::nullopt}, PidCase{"42 43", std::nullopt},
                                           PidCase{"4294967296", std::nullopt}));

TEST_F(NotebookLock, IsTheFileTheCoreLocksInTheConfigurationDirectory) {
  EXPECT_EQ(lock().file(), lock_file());
  // Without a configuration directory there is no lock file, and the questions about its holder
  // still get an answer.
  EXPECT_FALSE(DatabaseLock(platform::UserPaths{}).file());
  EXPECT_FALSE(DatabaseLock(platform::UserPaths{}).is_held_by_another_process());
  EXPECT_FALSE(DatabaseLock(platform::UserPaths{}).holder_pid());
}

// Asking must leave no trace on disk. This is checked first without the directory, then with the
// directory but no file.
TEST_F(NotebookLock, AMissingFileIsNotHeldAndIsNotCreated) {
  EXPECT_FALSE(lock().is_held_by_another_process());
  EXPECT_FALSE(lock().holder_pid());
  EXPECT_FALSE(lock().held_by_another_instance());
  EXPECT_FALSE(fs::exists(config_dir()));

  fs::create_directories(config_dir());
  EXPECT_FALSE(lock().is_held_by_another_process());
  EXPECT_FALSE(fs::exists(lock_file()));
}

// The pid in the file doesn't decide whether it is held; the flock does. The content must also
// survive the question unchanged.
TEST_F(NotebookLock, AFileLeftByAProcessGoneIsNotHeldAndStaysAsItWas) {
  write_lock_file("4242\n");
  EXPECT_FALSE(lock().is_held_by_another_process());
  EXPECT_FALSE(lock().held_by_another_instance());
  std::ifstream in(lock_file(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "4242\n");
}

TEST_F(NotebookLock, ALinkIsNotFollowed) {
  fs::create_directories(config_dir());
  // The target holds a pid that would be accepted in a plain file, so the missing result can only
  // come from the link.
  const fs::path target = home() / "elsewhere";
  std::ofstream(target) << "4242";
  fs::create_symlink(target, lock_file());
  EXPECT_FALSE(lock().holder_pid());
  EXPECT_FALSE(lock().is_held_by_another_process());
}

TEST_F(NotebookLock, AnotherProgramHoldingItIsNotThisApplication) {
  fs::create_directories(config_dir());
  // A separate executable takes the lock, so it is held and its pid is readable, yet its holder
  // isn't this application.
  test::HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  EXPECT_TRUE(lock().is_held_by_another_process());
  EXPECT_EQ(lock().holder_pid(), holder.pid());
  EXPECT_FALSE(DatabaseLock::holder_is_this_application(holder.pid()));
  EXPECT_FALSE(lock().held_by_another_instance());
}

TEST_F(NotebookLock, AnotherCopyOfThisApplicationIsRecognised) {
  fs::create_directories(config_dir());
  // The forked child runs the same executable under another pid, and both are needed to count as
  // another instance.
  ForkedLockHolder holder(lock_file());
  EXPECT_TRUE(lock().is_held_by_another_process());
  EXPECT_EQ(lock().holder_pid(), holder.pid());
  EXPECT_TRUE(DatabaseLock::holder_is_this_application(holder.pid()));
  EXPECT_TRUE(lock().held_by_another_instance());
}

TEST_F(NotebookLock, ThisProcesssOwnCoreIsNoOtherInstance) {
  open_notebook();
  // True even though the holder is this very process: a flock taken through one open file
  // conflicts with a try through another. Only held_by_another_instance tells the process's own
  // pid apart.
  EXPECT_TRUE(lock().is_held_by_another_process());
  EXPECT_EQ(lock().holder_pid(), ::getpid());
  EXPECT_TRUE(DatabaseLock::holder_is_this_application(::getpid()));
  EXPECT_FALSE(lock().held_by_another_instance());
}

TEST(HolderRecognition, RefusesPidsThatNameNoProcessOfOurs) {
  EXPECT_FALSE(DatabaseLock::holder_is_this_application(0));
  EXPECT_FALSE(DatabaseLock::holder_is_this_application(-1));
  EXPECT_FALSE(DatabaseLock::holder_is_this_application(1));  // init: another program, another user
  // A pid no process has: beyond the kernel's limit.
  EXPECT_FALSE(DatabaseLock::holder_is_this_application(2147483647));
}

// ---- the instance socket ----

class InstanceSocket : public ::testing::Test {
 protected:
  [[nodiscard]] platform::UserPaths paths_of(const std::string& name) const {
    return test::user_paths(home_ / name, home_ / name / "config");
  }
  // The lambda looks the variable up when it is called, so later changes to environment_ are seen.
  // It holds this, so an instance must not outlive the fixture.
  [[nodiscard]] SingleInstanceOptions options(const std::string& name = "home") {
    return {.paths = paths_of(name), .environment = [this](const char* variable) { return lookup(variable); }};
  }
  std::optional<std::string> lookup(const char* name) const {
    const auto found = environment_.find(name);
    if (found == environment_.end()) return std::nullopt;
    return found->second;
  }
  [[nodiscard]] fs::path runtime_dir() const { return home_ / "run"; }

  // A raw client, as any program of this user could connect.
  static void send_raw(const QString& path, const QByteArray& bytes) {
    QLocalSocket client;
    client.connectToServer(path);
    // An ASSERT in a helper leaves only the helper; the calling test runs on to its own checks.
    ASSERT_TRUE(client.waitForConnected(signal_wait_ms));
    client.write(bytes);
    while (client.bytesToWrite() > 0) ASSERT_TRUE(client.waitForBytesWritten(signal_wait_ms));
    client.disconnectFromServer();
  }

  // A later launch hands `url` over, and the listener hears it.
  void hand_over_url(QSignalSpy& opened, const QString& url) {
    SingleInstance later(options());
    EXPECT_TRUE(later.try_hand_off(SingleInstance::open_message(url)));
    // Listener and sender share this thread, so the message is handled in the event loop that wait
    // runs. wait counts only signals that arrive after it has begun.
    ASSERT_TRUE(opened.wait(signal_wait_ms));
    // Taking the entry out leaves the spy empty for the next use.
    EXPECT_EQ(opened.takeFirst().at(0).toString(), url);
  }

  // The parent directory is short because a socket address has room for only about a hundred bytes
  // of path.
  test::TempDir home_{test::short_temp_parent()};
  test::TempDir temp_{test::short_temp_parent()};
  // Declared after temp_, whose path it reads, and so undone before that directory is removed.
  test::ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
  std::map<std::string, std::string, std::less<>> environment_{{"XDG_RUNTIME_DIR", (home_ / "run").string()}};

  void SetUp() override { fs::create_directories(runtime_dir()); }
};

TEST_F(InstanceSocket, ALaterLaunchHandsOverToTheFirst) {
  SingleInstance first(options());
  ASSERT_TRUE(first.listen());
  QSignalSpy raised(&first, &SingleInstance::raiseRequested);
  QSignalSpy opened(&first, &SingleInstance::urlReceived);

  SingleInstance later(options());
  EXPECT_TRUE(later.try_hand_off(SingleInstance::raise_message()));
  ASSERT_TRUE(raised.wait(signal_wait_ms));

  hand_over_url(opened, QStringLiteral("marblewick://note/ABC"));
  // Still one: handing over a URL doesn't also send a raise signal.
  EXPECT_EQ(raised.count(), 1);
}

TEST_F(InstanceSocket, WithoutARunningInstanceThereIsNoHandOff) {
  SingleInstance alone(options());
  EXPECT_FALSE(alone.try_hand_off(SingleInstance::raise_message()));
  // The same object that found nobody to hand over to can go on to become the first instance.
  EXPECT_TRUE(alone.listen());
  EXPECT_TRUE(alone.is_listening());
}

TEST_F(InstanceSocket, ARunningInstancesSocketIsKept) {
  SingleInstance first(options());
  ASSERT_TRUE(first.listen());
  SingleInstance second(options());
  EXPECT_FALSE(second.listen());
  EXPECT_FALSE(second.is_listening());

  QSignalSpy raised(&first, &SingleInstance::raiseRequested);
  // That the first instance still hears the message shows that the refused listen left its socket
  // in place.
  EXPECT_TRUE(second.try_hand_off(SingleInstance::raise_message()));
  EXPECT_TRUE(raised.wait(signal_wait_ms));
}

TEST_F(InstanceSocket, ASocketLeftByAnInstanceGoneIsTakenOver) {
  SingleInstance instance(options());
  ASSERT_TRUE(instance.socket_path());
  // What a crash leaves: the socket's file, nobody listening on it.
  const std::string path = instance.socket_path()->toStdString();
  // Bound but never put to listen. Closing the descriptor doesn't remove the file, so the path
  // stays and connections to it are refused.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because the copy below also takes the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(path));

  // The dead socket must count as no instance, and listen must then replace the file, since
  // binding to an existing path fails.
  EXPECT_FALSE(instance.try_hand_off(SingleInstance::raise_message()));
  ASSERT_TRUE(instance.listen());
  QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
  SingleInstance later(options());
  EXPECT_TRUE(later.try_hand_off(SingleInstance::raise_message()));
  EXPECT_TRUE(raised.wait(signal_wait_ms));
}

// Both share one runtime directory, so the difference in path has to come from the home.
TEST_F(InstanceSocket, TwoHomesHaveTwoInstances) {
  SingleInstance first(options("one"));
  SingleInstance second(options("two"));
  ASSERT_TRUE(first.socket_path() && second.socket_path());
  EXPECT_NE(*first.socket_path(), *second.socket_path());
  EXPECT_TRUE(first.listen());
  EXPECT_TRUE(second.listen());
}

TEST_F(InstanceSocket, LivesInADirectoryOnlyThisUserMayEnter) {
  fs::create_directories(runtime_dir() / "marblewick");
  // The directory exists beforehand with wider rights, 0744. Ending at 0700 shows that an existing
  // directory is tightened too, not only a new one created that way.
  fs::permissions(runtime_dir() / "marblewick", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  SingleInstance instance(options());
  ASSERT_TRUE(instance.socket_path());
  EXPECT_EQ(fs::path(instance.socket_path()->toStdString()).parent_path(), runtime_dir() / "marblewick");
  EXPECT_EQ(fs::status(runtime_dir() / "marblewick").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(InstanceSocket, WithoutAUsableRuntimeDirectoryTheTemporaryOneServes) {
  // The user's id is part of the name, since a temporary directory may be shared between users.
  const fs::path fallback = temp_.path() / ("marblewick-" + std::to_string(::getuid()));
  environment_.clear();
  SingleInstance unset(options());
  ASSERT_TRUE(unset.socket_path());
  EXPECT_EQ(fs::path(unset.socket_path()->toStdString()).parent_path(), fallback);
  EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);

  // A link in the runtime directory is not entered.
  environment_["XDG_RUNTIME_DIR"] = runtime_dir().string();
  fs::create_directories(home_ / "elsewhere");
  // The link leads to a real directory, so it is passed over for being a link and not for leading
  // nowhere.
  fs::create_symlink(home_ / "elsewhere", runtime_dir() / "marblewick");
  SingleInstance linked(options());
  ASSERT_TRUE(linked.socket_path());
  EXPECT_EQ(fs::path(linked.socket_path()->toStdString()).parent_path(), fallback);
}

// A runtime directory so deep that no socket address holds a path below it
// is passed over, and two launches still find each other.
TEST_F(InstanceSocket, ARuntimeDirectoryTooLongForASocketIsPassedOver) {
  // 120 characters are too many for a socket address, which holds 108 bytes on Linux, but still
  // fit in a single directory name.
  const fs::path deep = home_ / std::string(120, 'r');
  fs::create_directories(deep);
  environment_["XDG_RUNTIME_DIR"] = deep.string();
  SingleInstance first(options());
  ASSERT_TRUE(first.socket_path());
  EXPECT_EQ(fs::path(first.socket_path()->toStdString()).parent_path(),
            temp_.path() / ("marblewick-" + std::to_string(::getuid())));
  // Both launches must arrive at the same fallback by themselves, or the later one would find
  // nobody.
  ASSERT_TRUE(first.listen());
  QSignalSpy raised(&first, &SingleInstance::raiseRequested);
  SingleInstance later(options());
  EXPECT_TRUE(later.try_hand_off(SingleInstance::raise_message()));
  EXPECT_TRUE(raised.wait(signal_wait_ms));
}

TEST_F(InstanceSocket, OnlyKnownLinesOfValidTextAreHeard) {
  SingleInstance instance(options());
  ASSERT_TRUE(instance.listen());
  QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
  QSignalSpy opened(&instance, &SingleInstance::urlReceived);

  // Refused are the unknown words, raise with something after it, the wrong case, open without a
  // URL, the invalid UTF-8 byte \xff and the last line, which has no newline. One raise and the
  // URL ending in X remain.
  send_raw(*instance.socket_path(),
           "hello\nraise now\nRAISE\nopen \nopen marblewick://note/\xff\nraise\nopen marblewick://note/X\n"
           "open marblewick://note/unfinished");
  // The accepted open comes after all the refused complete lines, so once it is heard those have
  // been dealt with.
  ASSERT_TRUE(opened.wait(signal_wait_ms));
  QCoreApplication::processEvents();
  EXPECT_EQ(raised.count(), 1);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("marblewick://note/X"));
}

TEST_F(InstanceSocket, AnOverlongLineEndsItsConnection) {
  SingleInstance instance(options());
  ASSERT_TRUE(instance.listen());
  QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
  QSignalSpy opened(&instance, &SingleInstance::urlReceived);

  // "open " takes 5 bytes, so the line is exactly max_message_bytes long. The newline isn't
  // counted.
  const QByteArray longest = "open " + QByteArray(SingleInstance::max_message_bytes - 5, 'a');
  send_raw(*instance.socket_path(), longest + "\n");
  ASSERT_TRUE(opened.wait(signal_wait_ms));
  EXPECT_EQ(opened.takeFirst().at(0).toString().size(), SingleInstance::max_message_bytes - 5);

  // One byte over the limit. The raise behind it is well formed but must be lost with its
  // connection.
  send_raw(*instance.socket_path(), longest + "a\nraise\n");
  // A new connection still gets through, so only the offending one was ended.
  hand_over_url(opened, QStringLiteral("after"));
  EXPECT_EQ(raised.count(), 0);
}

TEST_F(InstanceSocket, AMessageThatIsNoSingleShortLineIsNotSent) {
  SingleInstance instance(options());
  ASSERT_TRUE(instance.listen());
  QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
  SingleInstance later(options());
  // Sent as it stands, this would arrive as two commands, the second being a raise.
  EXPECT_FALSE(later.try_hand_off(QStringLiteral("open a\nraise")));
  // The URL alone fills the limit, so with "open " in front the message is 5 bytes too long.
  EXPECT_FALSE(later.try_hand_off(SingleInstance::open_message(QString(SingleInstance::max_message_bytes, u'a'))));
  EXPECT_TRUE(later.try_hand_off(SingleInstance::raise_message()));
  ASSERT_TRUE(raised.wait(signal_wait_ms));
  QCoreApplication::processEvents();
  // A second raise would mean that part of the refused message had been sent.
  EXPECT_EQ(raised.count(), 1);
}

TEST_F(InstanceSocket, AnotherUsersConnectionIsDropped) {
  SingleInstanceOptions strict = options();
  // Shifting the accepted id by one makes the test's own connection count as foreign, so no second
  // user is needed.
  strict.accepted_uid = ::getuid() + 1;
  SingleInstance instance(strict);
  ASSERT_TRUE(instance.listen());
  QSignalSpy raised(&instance, &SingleInstance::raiseRequested);

  QLocalSocket client;
  // Set up before connecting, so that an early hang-up isn't missed.
  QSignalSpy hung_up(&client, &QLocalSocket::disconnected);
  client.connectToServer(*instance.socket_path());
  ASSERT_TRUE(client.waitForConnected(signal_wait_ms));
  client.write("raise\n");
  client.flush();
  // The listener hangs up on a caller it does not know.
  EXPECT_TRUE(hung_up.wait(signal_wait_ms));
  QCoreApplication::processEvents();
  EXPECT_EQ(raised.count(), 0);
}

}  // namespace
}  // namespace mw::shell
