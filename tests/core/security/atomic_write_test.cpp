/*
 * Runs the atomic file writer against real files in a temporary directory and checks what a call
 * leaves behind: content, permission bits and the directory's listing. Comparing the full listing
 * with an exact list is what exposes a forgotten temporary. Several tests provoke their conditions
 * through process-wide state (the creation mask, the file-size limit, the working directory), held
 * by guards that put it back at the end of a scope, so these tests cannot share a process with
 * others running at the same time. The last test hands the writer a storage object whose flushes
 * fail. Error texts are compared word for word, with Linux error numbers.
 */
#include "core/security/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/special_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::security {
namespace {

using test::write_file;
using test::read_file;

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask 07777
// drops the file-type bits and keeps the permission, setuid, setgid and sticky bits. When lstat
// fails the test is marked failed but runs on with mode 0.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "no status for " << path;
  return status.st_mode & 07777;
}

// Sorted because directory iteration has no fixed order. Names that begin with a dot are included,
// so the writer's temporaries show up here.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The writer reads the mask once per process, so a change is announced.
class UmaskGuard {
 public:
  // The member initializer sets the new mask and saves the old one in a single call; the reread
  // has to follow it, or the writer would go on with the mask it had read before.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) { reread_creation_mask(); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() {
    ::umask(old_);
    // Without this second reread the writer would keep the test's mask after the guard is gone,
    // and later tests would see wrong default modes.
    reread_creation_mask();
  }

 private:
  mode_t old_;
};

// The parts of a temporary's name, kept apart so that a test can compare two names or build the
// one that comes next.
struct TempName {
  std::string prefix;  // "." + name + ".tmp." + pid + "."
  std::uint64_t thread = 0;
  std::uint64_t counter = 0;
};

// Splits "<prefix>ThreadId(<n>).<counter>"; nothing when the tail is not of
// that form.
std::optional<TempName> parse_temp_name(std::string_view name) {
  // The last occurrence counts, so a target whose own name contains "ThreadId(" still splits at
  // the writer's part.
  const std::size_t open = name.rfind("ThreadId(");
  if (open == std::string_view::npos) return std::nullopt;
  TempName parsed{std::string(name.substr(0, open))};
  // Skips the 9 characters of "ThreadId(".
  const char* begin = name.data() + open + 9;
  const char* end = name.data() + name.size();
  auto [after_thread, thread_error] = std::from_chars(begin, end, parsed.thread);
  // At least three characters must follow the thread number: ")", "." and one digit. In
  // "ThreadId(1).7" the rest is ").7", which just passes; "ThreadId().1" already fails because
  // from_chars finds no digit.
  if (thread_error != std::errc() || end - after_thread < 3 || after_thread[0] != ')' || after_thread[1] != '.') {
    return std::nullopt;
  }
  auto [after_counter, counter_error] = std::from_chars(after_thread + 2, end, parsed.counter);
  // The counter must reach the end of the name: a tail such as "7x" is refused.
  if (counter_error != std::errc() || after_counter != end) return std::nullopt;
  return parsed;
}

class SafeFileAtomicWriteTest : public ::testing::Test {
 protected:
  // Must stay declared before dir_, which is a reference bound to this object's path. GoogleTest
  // builds a new fixture for each test, so a test does not see another's files.
  test::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

// With no mode asked for, the expected mode is 0666 less the mask: 0666 with mask 027 gives 0640,
// and with 077 gives 0600.
TEST_F(SafeFileAtomicWriteTest, NewFileGetsTheDefaultModeUnlessOneIsAsked) {
  struct Case {
    mode_t umask;
    std::optional<mode_t> requested;
    mode_t expected;
  };
  const Case cases[] = {
      {022, std::nullopt, 0644},
      {027, std::nullopt, 0640},
      {077, std::nullopt, 0600},
      {022, 0600, 0600},
      // An asked-for mode is applied as given, not through the mask.
      {077, 0644, 0644},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
    // Lives for one turn of the loop, so the next case starts from the process's original mask.
    const UmaskGuard guard(c.umask);
    // A new name for each case, because an existing target would pass on its own permission bits
    // instead of getting the default.
    const fs::path path = dir_ / ("new-" + std::to_string(index++) + ".md");
    auto written = atomic_write(path, "fresh", {.mode = c.requested});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(path), "fresh");
    EXPECT_EQ(mode_of(path), c.expected);
  }
}

// Written through the folder's descriptor: a link that replaces the folder
// after it was opened is never written through.
TEST_F(SafeFileAtomicWriteTest, AWriteAtAnOpenFolderStaysInThatFolder) {
  fs::create_directories(dir_ / "notes");
  fs::create_directories(dir_ / "outside");
  write_file(dir_ / "outside" / "x.md", "the user's");
  // The descriptor refers to the folder itself and not to its name, so it still leads to the same
  // folder after the rename below.
  const int folder = ::open((dir_ / "notes").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  fs::rename(dir_ / "notes", dir_ / "moved");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "notes");
  // By now the path given as third argument resolves to outside/x.md, while the descriptor leads
  // to "moved". Writing by path would overwrite the user's file, which the next checks rule out.
  const auto written = atomic_write_at(folder, "x.md", dir_ / "notes" / "x.md", std::string_view("mine"));
  ::close(folder);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(dir_ / "moved" / "x.md"), "mine");
  EXPECT_EQ(read_file(dir_ / "outside" / "x.md"), "the user's");
  EXPECT_EQ(entries(dir_ / "moved"), (std::vector<std::string>{"x.md"}));

  // A link at the name itself is refused, naming the path shown.
  fs::create_symlink(dir_ / "outside" / "x.md", dir_ / "moved" / "y.md");
  const int again = ::open((dir_ / "moved").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const auto refused = atomic_write_at(again, "y.md", dir_ / "shown" / "y.md", std::string_view("mine"));
  ::close(again);
  ASSERT_FALSE(refused);
  // No folder named "shown" exists, so this path can only come from the argument: it serves the
  // message, and the descriptor serves the file access.
  EXPECT_EQ(refused.error().display(), "security: path is a symbolic link: " + (dir_ / "shown" / "y.md").string());
  EXPECT_EQ(read_file(dir_ / "outside" / "x.md"), "the user's");
}

TEST_F(SafeFileAtomicWriteTest, TemporariesOfAProcessThatIsGoneAreRemovedByTheNextWriteThere) {
  // A process number that no process has once its child is reaped.
  const pid_t gone = ::fork();
  // _exit ends the child without running the exit handlers or flushing the output buffers it
  // copied from the test process.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is reaped, the ended child remains as a zombie and its number still counts as a
  // process, so the wait must come before the writer looks for leftovers.
  int status = 0;
  ::waitpid(gone, &status, 0);
  const std::string of_gone = ".note.md.tmp." + std::to_string(gone) + ".ThreadId(1).7";
  // Left over from another target: the cleanup covers the whole directory, not only temporaries of
  // the file being written.
  const std::string other_gone = ".other.md.tmp." + std::to_string(gone) + ".ThreadId(3).0";
  // Process 1 runs as long as the system does; our own number is ours.
  const std::string of_live = ".note.md.tmp.1.ThreadId(1).8";
  const std::string of_ours = ".note.md.tmp." + std::to_string(::getpid()) + ".ThreadId(1).9";
  // Near misses that must survive: one without a process number, one without the leading dot, and
  // one without a thread number. The last two even carry the number of the process that is gone.
  const std::vector<std::string> not_ours = {".note.md.tmp.x", "note.md.tmp." + std::to_string(gone) + ".ThreadId(1).1",
                                             ".note.md.tmp." + std::to_string(gone) + ".ThreadId().1"};
  for (const std::string& name : {of_gone, other_gone, of_live, of_ours}) write_file(dir_ / name, "half");
  for (const std::string& name : not_ours) write_file(dir_ / name, "user's");

  ASSERT_TRUE(atomic_write(dir_ / "note.md", std::string_view("text")).has_value());
  std::vector<std::string> expected = {of_live, of_ours, "note.md"};
  expected.insert(expected.end(), not_ours.begin(), not_ours.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir_), expected);

  // Once per directory and process: a later leftover waits for the next process.
  write_file(dir_ / of_gone, "half");
  ASSERT_TRUE(atomic_write(dir_ / "note.md", std::string_view("again")).has_value());
  EXPECT_TRUE(fs::exists(dir_ / of_gone));
}

TEST_F(SafeFileAtomicWriteTest, ReplacedFileKeepsItsPermissionBits) {
  struct Case {
    mode_t before;
    std::optional<mode_t> requested;
    mode_t expected;
  };
  const Case cases[] = {
      {0600, std::nullopt, 0600},
      {0644, std::nullopt, 0644},
      {0755, std::nullopt, 0755},
      // A secret's writer narrows a file that was more open.
      {0644, 0600, 0600},
  };
  // Under this mask a new file would get 0644, so the cases that end with 0600 and 0755 show that
  // the bits come from the replaced file.
  const UmaskGuard guard(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.before);
    const fs::path path = dir_ / "note.md";
    write_file(path, "old content");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    auto written = atomic_write(path, "new content", {.mode = c.requested});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(path), "new content");
    EXPECT_EQ(mode_of(path), c.expected);
    // The path is reused by the next case, and the listing shows that replacing leaves just the
    // one file.
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"note.md"});
  }
}

TEST_F(SafeFileAtomicWriteTest, SymlinkTargetIsRefusedAndLeftAsItWas) {
  write_file(dir_ / "target.md", "original");
  fs::create_symlink(dir_ / "target.md", dir_ / "link.md");
  // A check that follows links would report this one as a missing file and go on to write, so the
  // link itself has to be examined.
  fs::create_symlink(dir_ / "nowhere.md", dir_ / "dangling.md");
  for (const char* name : {"link.md", "dangling.md"}) {
    SCOPED_TRACE(name);
    auto written = atomic_write(dir_ / name, "replacement");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Security);
    EXPECT_EQ(*written.error().text(), "path is a symbolic link: " + (dir_ / name).string());
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.md"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link.md"), dir_ / "target.md");
  EXPECT_EQ(read_file(dir_ / "target.md"), "original");
  // The absence of nowhere.md shows that nothing was created through the dangling link.
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"dangling.md", "link.md", "target.md"}));
}

TEST_F(SafeFileAtomicWriteTest, WithoutReplacingAnExistingTargetIsLeftAsItWas) {
  const fs::path target = dir_ / "keys.enc";
  const AtomicWriteOptions no_replace{.mode = 0600, .replace_existing = false};
  ASSERT_TRUE(atomic_write(target, "first", no_replace));
  EXPECT_EQ(read_file(target), "first");
  EXPECT_EQ(mode_of(target), 0600u);

  auto second = atomic_write(target, "second", no_replace);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), ErrorKind::FileWrite);
  // The message names the rename step, so the refusal comes after the temporary was written; the
  // listing below shows that it was removed again.
  EXPECT_EQ(*second.error().text(), "atomic rename to " + target.string() + ": File exists (os error 17)");
  EXPECT_EQ(read_file(target), "first");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"keys.enc"});

  // A dangling link is refused as a link, before anything is written.
  fs::create_symlink(dir_ / "nowhere", dir_ / "link");
  EXPECT_FALSE(atomic_write(dir_ / "link", "x", no_replace));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(SafeFileAtomicWriteTest, DirectoryTargetFailsAndLeavesNoTemporaryFile) {
  fs::create_directories(dir_ / "folder");
  write_file(dir_ / "folder" / "inside.md", "kept");
  auto written = atomic_write(dir_ / "folder", "replacement");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
  // A directory is turned down by the rename itself, unlike a link, a FIFO or a socket, which get
  // messages of their own. The temporary exists by then and has to be cleaned up.
  EXPECT_EQ(*written.error().text(),
            "atomic rename to " + (dir_ / "folder").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"folder"});
  EXPECT_EQ(read_file(dir_ / "folder" / "inside.md"), "kept");
}

// The rename would destroy a FIFO, a socket or a device standing at the
// target (as root even /dev/null): refused, left as it was.
TEST_F(SafeFileAtomicWriteTest, AFifoOrSocketTargetIsRefusedAndLeftAsItWas) {
  test::make_fifo(dir_ / "pipe.md");
  // Holds the socket's descriptor until the test ends.
  const security::UniqueFd socket = test::bind_socket(dir_ / "socket.md");
  for (const char* name : {"pipe.md", "socket.md"}) {
    SCOPED_TRACE(name);
    auto written = atomic_write(dir_ / name, "replacement");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
    EXPECT_EQ(*written.error().text(), "not a regular file: " + (dir_ / name).string());
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.md"));
  EXPECT_TRUE(fs::is_socket(dir_ / "socket.md"));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"pipe.md", "socket.md"}));
}

// Lowers the file-size limit so that writes past it fail with EFBIG, and
// ignores the signal that would otherwise end the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Ignored before the limit drops, so that no write can meet the lowered limit while the signal
    // would still end the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Undoes the steps in reverse: the limit goes back up first, then the signal gets its old
  // handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(SafeFileAtomicWriteTest, FailureMidwayKeepsTheOldContentAndNoTemporaryFile) {
  const fs::path path = dir_ / "note.md";
  write_file(path, "old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Declared outside the block so that the result outlives the limit, which is lifted before the
  // checks below can write any output.
  Result<void> written;
  {
    const FileSizeLimit limit(4096);
    // 65536 bytes against a limit of 4096: the start of the text fits and a later write fails with
    // EFBIG, so the temporary is partly filled when the writer gives up.
    written = atomic_write(path, std::string(64 * 1024, 'x'));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
  EXPECT_EQ(*written.error().text(), "write to temp file: File too large (os error 27)");
  EXPECT_EQ(read_file(path), "old content");
  EXPECT_EQ(mode_of(path), 0640);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"note.md"});
}

// The writer does not create missing parent folders; the empty listing confirms it.
TEST_F(SafeFileAtomicWriteTest, MissingDirectoryFailsToCreateTheTemporaryFile) {
  auto written = atomic_write(dir_ / "missing" / "note.md", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
  EXPECT_EQ(*written.error().text(), "create temp file: No such file or directory (os error 2)");
  EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(SafeFileAtomicWriteTest, ReadOnlyDirectoryLeavesTheTargetUntouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  fs::create_directories(dir_ / "locked");
  write_file(dir_ / "locked" / "note.md", "old content");
  // The note itself stays writable, but replacing it needs a new file beside it, and that takes
  // write permission on the directory.
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
  // The permissions are put back right after the call, before an ASSERT can leave the test, so
  // that the directory can still be emptied at the end.
  auto written = atomic_write(dir_ / "locked" / "note.md", "new content");
  ::chmod((dir_ / "locked").c_str(), 0755);
  ASSERT_FALSE(written);
  EXPECT_EQ(*written.error().text(), "create temp file: Permission denied (os error 13)");
  EXPECT_EQ(read_file(dir_ / "locked" / "note.md"), "old content");
  EXPECT_EQ(entries(dir_ / "locked"), std::vector<std::string>{"note.md"});
}

TEST_F(SafeFileAtomicWriteTest, TargetWithoutParentIsRefused) {
  // std::filesystem names "/" as the parent of "/", so asking only whether the parent path is
  // empty would let the root through.
  for (const char* target : {"", "/"}) {
    SCOPED_TRACE(target);
    auto written = atomic_write(target, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Security);
    EXPECT_EQ(*written.error().text(), "path has no parent");
  }
}

// Changes the directory of the whole process: while this object lives, every relative path
// resolves under the new one. The old path is saved before the change.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& path) : old_(fs::current_path()) { fs::current_path(path); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST_F(SafeFileAtomicWriteTest, BareFileNameIsWrittenInTheCurrentDirectory) {
  {
    const WorkingDirectory here(dir_);
    // The parent path of a bare name is empty and has to mean the current directory, unlike the
    // wholly empty target, which is refused.
    auto written = atomic_write("note.md", "here");
    ASSERT_TRUE(written) << written.error();
  }
  EXPECT_EQ(read_file(dir_ / "note.md"), "here");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"note.md"});
}

TEST_F(SafeFileAtomicWriteTest, LinkedParentAndUndecodableNamesAreWritten) {
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "alias");
  // Only a link at the last component is refused; one in the parent is followed, so the first file
  // lands in "real". The second name is not valid UTF-8, yet the target must keep its exact bytes.
  for (const fs::path& target : {dir_ / "alias" / "note.md", dir_ / "real" / "caf\xE9.md"}) {
    SCOPED_TRACE(target.string());
    auto written = atomic_write(target, "content");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(target), "content");
  }
  EXPECT_EQ(entries(dir_ / "real"), (std::vector<std::string>{"caf\xE9.md", "note.md"}));
}

TEST_F(SafeFileAtomicWriteTest, TakenTemporaryNameIsSkippedAndNotWrittenThrough) {
  write_file(dir_ / "victim", "keep");
  // This thread's next name differs from this one only in the counter.
  auto probe = parse_temp_name(generate_temp_name("note.md"));
  ASSERT_TRUE(probe);
  // If the probe ended in "ThreadId(1).7", this is the name ending in "ThreadId(1).8", which the
  // write below tries first. It holds only while nothing else in the process draws a name in
  // between.
  const std::string taken =
      probe->prefix + "ThreadId(" + std::to_string(probe->thread) + ")." + std::to_string(probe->counter + 1);
  fs::create_symlink(dir_ / "victim", dir_ / taken);

  auto written = atomic_write(dir_ / "note.md", "new");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(dir_ / "note.md"), "new");
  EXPECT_EQ(read_file(dir_ / "victim"), "keep");
  // The link is neither replaced nor cleaned up: it carries this process's own number, so it does
  // not count as a leftover.
  EXPECT_EQ(fs::read_symlink(dir_ / taken), dir_ / "victim");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{taken, "note.md", "victim"}));
}

TEST_F(SafeFileAtomicWriteTest, ConcurrentWritersAndReadersSeeOnlyWholeVersions) {
  const fs::path path = dir_ / "note.md";
  constexpr std::size_t size = 32 * 1024;
  write_file(path, std::string(size, '-'));
  std::atomic<int> writers_left{4};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    // The writer's number is captured by value because the loop changes it while the threads run.
    // The rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, w] {
      for (int round = 0; round < 25; ++round) {
        if (!atomic_write(path, std::string(size, static_cast<char>('a' + w)))) ++failures;
      }
      --writers_left;
    });
  }
  std::atomic<int> torn_reads{0};
  threads.emplace_back([&] {
    while (writers_left > 0) {
      const std::string seen = read_file(path);
      // A whole version is 32768 copies of one character, the initial "-" included. A shorter text
      // or a mix of two characters means that a reader saw a write in progress.
      if (seen.size() != size || seen.find_first_not_of(seen[0]) != std::string::npos) ++torn_reads;
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn_reads, 0);
  const std::string last = read_file(path);
  ASSERT_EQ(last.size(), size);
  // The last version must come from one of the four writers; a "-" here would mean that no write
  // took effect.
  EXPECT_NE(std::string("abcd").find(last[0]), std::string::npos);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"note.md"});
}

TEST(SafeFileTempNameTest, NameHasItsFormAndTheCounterGrowsByOne) {
  const std::string first = generate_temp_name("note.md");
  const std::string second = generate_temp_name("note.md");
  const std::string prefix = ".note.md.tmp." + std::to_string(::getpid()) + ".";
  auto a = parse_temp_name(first);
  auto b = parse_temp_name(second);
  ASSERT_TRUE(a) << first;
  ASSERT_TRUE(b) << second;
  EXPECT_EQ(a->prefix, prefix);
  EXPECT_EQ(b->prefix, prefix);
  EXPECT_EQ(a->thread, b->thread);
  EXPECT_EQ(b->counter, a->counter + 1);

  std::string other_first;
  std::string other_second;
  // Names drawn on a second thread carry another thread number but continue the same counter, so
  // two threads cannot arrive at the same name. Joining at once makes the strings readable here
  // and fixes the order of the draws.
  std::thread([&] {
    other_first = generate_temp_name("note.md");
    other_second = generate_temp_name("note.md");
  }).join();
  auto c = parse_temp_name(other_first);
  auto d = parse_temp_name(other_second);
  ASSERT_TRUE(c && d);
  EXPECT_NE(c->thread, a->thread);
  EXPECT_EQ(c->thread, d->thread);
  EXPECT_GT(c->counter, b->counter);
}

TEST(SafeFileTempNameTest, UnusableNamesBecomeFile) {
  for (std::string_view name :
       {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("caf\xE9.md")}) {
    SCOPED_TRACE(name);
    const std::string temp = generate_temp_name(name);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The thread number and the counter are left open.
    EXPECT_EQ(temp.rfind(".file.tmp." + std::to_string(::getpid()) + ".ThreadId(", 0), 0u) << temp;
  }
}

TEST_F(SafeFileAtomicWriteTest, WriteTempFileCreatesExclusivelyWithItsMode) {
  const fs::path fresh = dir_ / generate_temp_name("key");
  auto written = write_temp_file(fresh, "secret", {.mode = 0600});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(fresh), "secret");
  EXPECT_EQ(mode_of(fresh), 0600);

  write_file(dir_ / "victim", "keep");
  fs::create_symlink(dir_ / "victim", dir_ / "link");
  // Exclusive creation fails on any existing name, including a link, which is not followed; so
  // neither the first file nor the link's target is touched.
  for (const fs::path& existing : {fresh, dir_ / "link"}) {
    SCOPED_TRACE(existing.string());
    auto again = write_temp_file(existing, "overwritten");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), ErrorKind::FileWrite);
    EXPECT_EQ(*again.error().text(), "create temp file: File exists (os error 17)");
  }
  EXPECT_EQ(read_file(fresh), "secret");
  EXPECT_EQ(read_file(dir_ / "victim"), "keep");
}

}  // namespace
}  // namespace mw::security

namespace mw::security {
namespace {

// A disk whose file or directory flushes fail with one error.
class FailingFlushes final : public StableStorage {
 public:
  // Each flag picks one kind of flush to fail; the other kind still goes to the real
  // implementation in the base class.
  FailingFlushes(bool files, bool directories, int error) : files_(files), directories_(directories), error_(error) {}
  int flush_file(int fd) const override { return files_ ? fail() : StableStorage::flush_file(fd); }
  int flush_directory(int fd) const override { return directories_ ? fail() : StableStorage::flush_directory(fd); }

 private:
  // Fails the way a system call does, with -1 and errno set, and the number given here shows up
  // again in the writer's message, as 5 does for EIO.
  int fail() const {
    errno = error_;
    return -1;
  }
  bool files_;
  bool directories_;
  int error_;
};

// A failed flush of the data is no write at all; a failed flush of the
// directory comes after the rename, so the new text is there but may not
// survive a crash, and the caller hears of it. File systems that cannot
// flush a directory say so, and that is no failure.
TEST_F(SafeFileAtomicWriteTest, FailedFlushesAreReportedWithWhatTheyLeave) {
  struct Case {
    const char* name;
    FailingFlushes disk;
    std::optional<std::string> error;  // none: success
    std::string content_after;
  };
  // Declared ahead of the cases because one of the expected messages contains it.
  const fs::path path = dir_ / "note.md";
  const Case cases[] = {
      {"data flush fails", {true, false, EIO}, "sync temp file: Input/output error (os error 5)", "old"},
      {"directory flush fails", {false, true, EIO},
       "sync directory of " + path.string() + ": Input/output error (os error 5)", "new"},
      {"directory cannot be flushed here", {false, true, EINVAL}, std::nullopt, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back for each case, since a case whose rename went through leaves "new" behind.
    write_file(path, "old");
    // The writer gets only a pointer to the case's storage object, which lives in the array and so
    // outlasts the call.
    auto written = atomic_write(path, "new", {.storage = &c.disk});
    if (c.error) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
      EXPECT_EQ(*written.error().text(), *c.error);
    } else {
      EXPECT_TRUE(written) << written.error();
    }
    EXPECT_EQ(read_file(path), c.content_after);
    // Holds for all three outcomes: after a failed data flush the temporary is deleted, and
    // otherwise it has become the note.
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"note.md"});
  }
}

}  // namespace
}  // namespace mw::security
