// Who holds a file open for writing, as the process table tells: an answer
// of "no one" is known only where every process that could write the file
// can be seen.

#include "core/platform/file_system.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::platform {
namespace {

namespace fs = std::filesystem;

struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status;
}

TEST(OpenForWriting, AWriterOfThisProcessIsSeen) {
  test::TempDir dir;
  const fs::path file = dir / "n.md";
  test::write_file(file, "text\n");
  const int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const OpenForWriting held = system_file_system().open_for_writing(status_of(file));
  EXPECT_TRUE(held.held);
  EXPECT_TRUE(held.known);
  ::close(writer);
  EXPECT_FALSE(system_file_system().open_for_writing(status_of(file)).held);
}

// A server in a PID namespace of its own (and a /proc of its own) sees
// none of the processes outside it: "no one holds it" is never known
// there, though a writer outside holds the file.
TEST(OpenForWriting, FromAPidNamespaceOfItsOwnNoAnswerIsKnown) {
  test::TempDir dir;
  const fs::path file = dir / "n.md";
  test::write_file(file, "text\n");
  // A writer outside the namespace, holding the file all along.
  const int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const struct stat status = status_of(file);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(writer);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(77);
    const pid_t inside = ::fork();
    if (inside < 0) ::_exit(3);
    if (inside == 0) {
      // A /proc of the namespace's own, as a container mounts it: it shows
      // this process alone.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
        ::_exit(77);
      }
      const OpenForWriting found = system_file_system().open_for_writing(status);
      ::_exit(found.held || found.known ? 1 : 0);
    }
    int code = 0;
    if (::waitpid(inside, &code, 0) != inside || !WIFEXITED(code)) ::_exit(4);
    ::_exit(WEXITSTATUS(code));
  }
  int code = 0;
  ASSERT_EQ(::waitpid(parent, &code, 0), parent);
  ::close(writer);
  ASSERT_TRUE(WIFEXITED(code));
  if (WEXITSTATUS(code) == 77) GTEST_SKIP() << "no PID namespace can be made here (it needs root)";
  EXPECT_EQ(WEXITSTATUS(code), 0) << "a scan from a namespace of its own answered as if it saw every process";
}

}  // namespace
}  // namespace mw::platform
