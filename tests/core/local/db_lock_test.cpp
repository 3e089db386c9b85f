/*
 * Checks the db.lock file that lets one owner at a time use a data directory. Ownership is an
 * flock on that file and its content is the owner's pid, so a refused opener can read the pid and
 * name the holder. Helper processes play the other instances: they are released, killed, or
 * started under other program names or with a kind. A callback given to acquire runs between its
 * open and its lock, which lets the tests replay races step by step. Throughout, a refusal must
 * leave the file exactly as it was.
 */
#include "core/local/store/db_lock.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fallback, expected when neither a recorded kind nor the process name says which program
// holds the lock.
constexpr std::string_view generic_message =
    "Another Marblewick instance is already running. Close it first to continue.";
constexpr std::string_view terminal_message =
    "Marblewick is already open in the terminal. Close it first or use that instance instead.";

// None means the file could not be opened, which keeps a missing file apart from an empty one.
std::optional<std::string> read_file_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates the existing file and does not replace it, so a lock that another process holds on it
// stays in force at the same path.
void overwrite_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The lock holder helper on `directory`, standing for the program `kind`
// names when given.
class Holder : public test::HolderProcess {
 public:
  // The kind is left off the command line when empty, so the helper sees no third argument at all.
  // The tests try the lock straight after construction and rely on the helper holding it by then.
  Holder(const fs::path& program, const fs::path& directory, std::string_view kind = {})
      : HolderProcess(kind.empty() ? std::vector<std::string>{program.string(), directory.string()}
                                   : std::vector<std::string>{program.string(), directory.string(), std::string(kind)}) {}
};

class DbLockTest : public ::testing::Test {
 protected:
  fs::path lock_path() const { return temp_ / "db.lock"; }

  test::TempDir temp_;
};

// The refusal of an acquire that must fail with DatabaseLocked.
const error_fields::DatabaseLocked* refused(const Result<DbLock>& result) {
  // The pointer leads into `result`, so callers keep the result in a variable for as long as they
  // use it. An acquire that wrongly succeeded gives null, which callers check before reading the
  // fields.
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return nullptr;
  EXPECT_EQ(result.error().kind(), ErrorKind::DatabaseLocked) << result.error();
  return result.error().fields<error_fields::DatabaseLocked>();
}

TEST_F(DbLockTest, AnotherProcessIsRefusedWithTheHoldersPidAndName) {
  // The same helper under a name without "marblewick" stands for an
  // executable installed under another name.
  const fs::path renamed = temp_ / "notes-holder";
  // The helper's own file name contains "marblewick", so a copy under a name without it is needed
  // to reach the generic message.
  fs::copy_file(MW_LOCK_HOLDER, renamed);
  struct Case {
    fs::path program;
    std::string_view message;
  } const cases[] = {
      {MW_LOCK_HOLDER, terminal_message},
      {renamed, generic_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.filename().string());
    Holder holder(c.program, temp_.path());

    // Tried while the helper holds the lock: the pid and message come from the holder, not from
    // this process.
    auto second = DbLock::acquire(temp_.path());
    const auto* locked = refused(second);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->pid, holder.pid());
    EXPECT_EQ(locked->message, c.message);
    EXPECT_EQ(second.error().display(), fmt::format("database locked by process {}: {}", holder.pid(), c.message));
    EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(holder.pid())) << "the refused opener changed the file";

    // Ends the helper in the normal way and gives its wait status, or none if it did not end. Exit
    // code 0 then shows that the helper itself saw no failure.
    const auto status = holder.release();
    ASSERT_TRUE(status.has_value()) << "the holder did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(fs::exists(lock_path())) << "a clean release leaves no lock file";

    // This lock lasts until the end of the loop body, so the directory is free again for the next
    // case's helper.
    auto after = DbLock::acquire(temp_.path());
    EXPECT_TRUE(after.has_value()) << after.error();
  }
}

// With "the terminal" this gives the same text as terminal_message.
std::string open_in(std::string_view holder) {
  return fmt::format("Marblewick is already open in {}. Close it first or use that instance instead.", holder);
}

// Each front end records its kind with the lock and is named by it, while
// the file itself holds the pid alone, as readers that know only the pid
// expect.
TEST_F(DbLockTest, TheHolderIsNamedByTheKindItRecorded) {
  // The same program runs in each case, and by its name alone it would be called the terminal. The
  // other four names can therefore come only from the recorded kind.
  struct Case {
    std::string_view kind;
    std::string message;
  } const cases[] = {
      {"desktop", open_in("the Marblewick app")}, {"tui", open_in("the terminal")},
      {"mcp", open_in("the MCP server")},         {"daemon", open_in("the sync daemon")},
      {"server", open_in("the proxy server")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Holder holder(MW_LOCK_HOLDER, temp_.path(), c.kind);
    auto second = DbLock::acquire(temp_.path());
    const auto* locked = refused(second);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->pid, holder.pid());
    EXPECT_EQ(locked->message, c.message);
    EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(holder.pid()));
    // The cases share one directory, so this helper has to be gone before the next one can take
    // the lock.
    ASSERT_TRUE(holder.release().has_value());
  }
}

// Without a recorded kind the process name tells.
TEST_F(DbLockTest, WithoutARecordedKindTheHolderIsNamedByItsProcessName) {
  // The suffix is what tells the app from the terminal program: the same binary under its usual
  // name gives the terminal message.
  const fs::path desktop = temp_ / "marblewick-desktop";
  fs::copy_file(MW_LOCK_HOLDER, desktop);
  const fs::path notebook = temp_ / "notebook";
  fs::create_directories(notebook);
  struct Case {
    fs::path program;
    std::string message;
  } const cases[] = {
      {desktop, open_in("the Marblewick app")},
      {MW_LOCK_HOLDER, open_in("the terminal")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.filename().string());
    Holder holder(c.program, notebook);
    auto second = DbLock::acquire(notebook);
    const auto* locked = refused(second);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->message, c.message);
    ASSERT_TRUE(holder.release().has_value());
  }
  // The rule without any process: a recorded kind wins over the process name, an unknown name
  // counts for nothing, and with neither the message is generic.
  EXPECT_EQ(lock_holder_message(std::nullopt, std::nullopt), generic_message);
  EXPECT_EQ(lock_holder_message(std::nullopt, "notes-holder"), generic_message);
  EXPECT_EQ(lock_holder_message(LockHolder::McpServer, "notes-holder"), open_in("the MCP server"));
}

// A kind recorded by an owner that crashed is not that of the next owner
// when it writes only its pid (as owners that record no kind do).
TEST_F(DbLockTest, AKindRecordedForAnotherPidIsNotTheHolders) {
  {
    // Killed outright, the helper cannot clean up, so the file stays behind with what it recorded.
    Holder crashed(MW_LOCK_HOLDER, temp_.path(), "mcp");
    ASSERT_TRUE(crashed.kill_hard().has_value());
  }
  // Opened without O_CREAT, so this fails unless the crashed owner's file is still there. The lock
  // is then taken by hand, because DbLock would not stand for an owner that writes only its pid.
  const int fd = ::open(lock_path().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string own = std::to_string(::getpid());
  // Emptied first because the old pid may have more digits: writing 678 over 12345 would leave
  // 67845.
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  ASSERT_EQ(::pwrite(fd, own.data(), own.size(), 0), static_cast<ssize_t>(own.size()));

  // An flock belongs to the open file and not to the process, so acquire, which opens the path
  // anew, conflicts with `fd` although both are ours.
  auto second = DbLock::acquire(temp_.path());
  const auto* locked = refused(second);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->pid, ::getpid());
  // This test's own name has no "marblewick" in it.
  EXPECT_EQ(locked->message, generic_message);
  ::close(fd);
}

TEST_F(DbLockTest, HoldsAgainstThisProcessTooUntilReleased) {
  std::optional<DbLock> kept;
  {
    // The inner scope destroys the moved-from object while `kept` lives on. If its destructor
    // still released, the file checked next would be gone.
    auto first = DbLock::acquire(temp_.path());
    ASSERT_TRUE(first.has_value()) << first.error();
    kept.emplace(std::move(*first));
  }  // The moved-from lock goes here and must release nothing.
  EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(::getpid()));
  // lstat looks at the path itself, so a link there would not pass for the lock file.
  struct stat info {};
  ASSERT_EQ(::lstat(lock_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto second = DbLock::acquire(temp_.path());
  const auto* locked = refused(second);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->pid, ::getpid());
  EXPECT_EQ(locked->message, generic_message) << "core_tests is no marblewick program";
  EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(::getpid()));

  // Destroying the owner releases the lock and removes the file, after which the same process can
  // acquire again.
  kept.reset();
  EXPECT_FALSE(fs::exists(lock_path()));
  auto again = DbLock::acquire(temp_.path());
  EXPECT_TRUE(again.has_value()) << again.error();
}

TEST_F(DbLockTest, MoveAssignmentReleasesTheLockItHeld) {
  // A second directory has a second lock file, so one process can hold both locks at once.
  const fs::path other = temp_ / "other";
  fs::create_directory(other);
  auto target = DbLock::acquire(temp_.path());
  auto source = DbLock::acquire(other);
  ASSERT_TRUE(target.has_value() && source.has_value());

  *target = std::move(*source);
  // The target's old lock must be given up on assignment; merely overwriting it would leave the
  // first directory locked with no object to release it.
  EXPECT_FALSE(fs::exists(lock_path()));
  // The lock taken here is a temporary and is released at the end of the line.
  EXPECT_TRUE(DbLock::acquire(temp_.path()).has_value());
  EXPECT_FALSE(DbLock::acquire(other).has_value()) << "the moved lock is still held";
}

// An opener that locked a file no longer at the path would own a lock that
// nobody else sees: here the holder releases (removing the file) just after
// our open, and another process makes and locks a new file at once.
TEST_F(DbLockTest, ALockTakenOnAReplacedFileIsNotKept) {
  // Also tells the callback whether it has run: acquire may call it again on its next attempt, and
  // by then the helper's file must be left alone.
  std::optional<Holder> other;
  auto locked = DbLock::acquire(temp_.path(), [&] {
    if (other) return;
    // Our open file loses its name here, and the helper then creates and locks a new one at the
    // path. Locking the nameless file would still succeed, so acquire has to compare what it
    // locked with what the path now holds.
    ASSERT_EQ(::unlink(lock_path().c_str()), 0);
    other.emplace(MW_LOCK_HOLDER, temp_.path());
  });
  // An ASSERT inside the callback leaves only the callback, so the helper's start is checked again
  // here before it is used.
  ASSERT_TRUE(other);
  const auto* refusal = refused(locked);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->pid, other->pid());
  EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(other->pid()));
}

// A file removed between our open and our lock, with nobody taking its
// place: the next attempt makes a new one, and that is the one held.
TEST_F(DbLockTest, ALockFileRemovedWhileLockingIsMadeAgain) {
  {
    // The first attempt loses its file and the second is left alone, so the callback runs exactly
    // twice. The block then releases the lock before the next case.
    int attempts = 0;
    auto locked = DbLock::acquire(temp_.path(), [&] {
      if (attempts++ == 0) {
        ASSERT_EQ(::unlink(lock_path().c_str()), 0);
      }
    });
    ASSERT_TRUE(locked) << locked.error();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(::getpid()));
  }

  // Replaced in every attempt: given up after a few, holding nothing.
  auto churned = DbLock::acquire(temp_.path(), [&] { ::unlink(lock_path().c_str()); });
  // The error is a backend error and not DatabaseLocked: no holder exists whose pid could be
  // named.
  ASSERT_FALSE(churned);
  EXPECT_EQ(churned.error().display(),
            "backend: failed to lock lock file: it was replaced by another process while locking");
}

TEST_F(DbLockTest, TakesOverTheFileOfAKilledHolder) {
  Holder holder(MW_LOCK_HOLDER, temp_.path());
  const std::string stale = std::to_string(holder.pid());
  // The system drops an flock when its process dies but leaves the file. So the lock decides who
  // owns the directory, and an old pid in the file does not.
  ASSERT_TRUE(holder.kill_hard().has_value());
  ASSERT_EQ(read_file_if_present(lock_path()), stale);

  auto lock = DbLock::acquire(temp_.path());
  ASSERT_TRUE(lock.has_value()) << lock.error();
  EXPECT_EQ(read_file_if_present(lock_path()), std::to_string(::getpid()));
}

// The helper keeps its lock while the test rewrites the content, so each acquire is refused and
// only the reported pid and message vary.
TEST_F(DbLockTest, ReadsTheHoldersPidFromTheFileContent) {
  Holder holder(MW_LOCK_HOLDER, temp_.path());
  const std::int32_t pid = holder.pid();
  // A usable pid may have blanks around it and a single plus sign. Anything else is reported as
  // pid 0 with the generic message, since no process can be looked up. 4294967296 is 2 to the 32nd
  // and would wrap to 0 in 32 bits; 3000000000 would fit there unsigned but exceeds 2147483647,
  // the largest signed value.
  struct Case {
    std::string content;
    std::int32_t pid;
    std::string_view message;
  } const cases[] = {
      {"", 0, generic_message},
      {" \n", 0, generic_message},
      {"abc", 0, generic_message},
      {"0", 0, generic_message},
      {"-7", 0, generic_message},
      {fmt::format("{}x", pid), 0, generic_message},
      {fmt::format("++{}", pid), 0, generic_message},
      {"4294967296", 0, generic_message},  // beyond 32 bits
      {"3000000000", 0, generic_message},  // beyond any process id
      {fmt::format(" \t{}\n", pid), pid, terminal_message},
      {fmt::format("+{}", pid), pid, terminal_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("content \"{}\"", c.content));
    overwrite_file(lock_path(), c.content);

    auto result = DbLock::acquire(temp_.path());
    const auto* locked = refused(result);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->pid, c.pid);
    EXPECT_EQ(locked->message, c.message);
    // Even unreadable content is left as found: the file belongs to the holder.
    EXPECT_EQ(read_file_if_present(lock_path()), c.content);
  }
}

TEST_F(DbLockTest, MissingDirectoryFailsToCreateTheFile) {
  // Only the lock file is created by acquire, not the directory it goes in; the last check shows
  // that none was made on the way.
  auto result = DbLock::acquire(temp_ / "missing");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::BackendError);
  ASSERT_NE(result.error().text(), nullptr);
  EXPECT_EQ(*result.error().text(), "failed to create lock file: " + os_error_message(ENOENT));
  EXPECT_FALSE(fs::exists(temp_ / "missing"));
}

TEST_F(DbLockTest, RefusesALockPathThatIsNoRegularFile) {
  const fs::path target = temp_ / "target";
  // Each case puts something else at the lock path. `target` is used only by the two links: one
  // leads to a file with content that must survive, the other to nothing, where an open that
  // followed the link would create the target.
  struct Case {
    std::string_view name;
    void (*make)(const fs::path& lock, const fs::path& target);
  } const cases[] = {
      {"link to a file",
       [](const fs::path& lock, const fs::path& target) {
         overwrite_file(target, "keep");
         fs::create_symlink(target, lock);
       }},
      {"dangling link", [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); }},
      {"directory",
       [](const fs::path& lock, const fs::path&) {
         fs::create_directory(lock);
         overwrite_file(lock / "inside", "keep");
       }},
      {"fifo", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left. remove_all deletes a link itself and not what it leads to,
    // so the target needs a line of its own.
    fs::remove_all(lock_path());
    fs::remove_all(target);
    c.make(lock_path(), target);
    // symlink_status does not follow links, so the comparison at the end notices if a link was
    // replaced by a regular file.
    const auto type_before = fs::symlink_status(lock_path()).type();
    // None for the dangling link, and it must still be none afterwards.
    const auto target_before = read_file_if_present(target);

    auto result = DbLock::acquire(temp_.path());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::BackendError);
    ASSERT_NE(result.error().text(), nullptr);
    // Only the start is compared, because the system's reason differs between a link, a directory
    // and a fifo.
    EXPECT_TRUE(result.error().text()->starts_with("failed to create lock file: ")) << result.error();

    EXPECT_EQ(fs::symlink_status(lock_path()).type(), type_before);
    EXPECT_EQ(read_file_if_present(target), target_before) << "the link's target was touched";
    if (type_before == fs::file_type::directory) {
      EXPECT_EQ(read_file_if_present(lock_path() / "inside"), "keep");
    }
  }
}

}  // namespace
}  // namespace mw::local
