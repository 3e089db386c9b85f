// A folder's spare file, made ahead on a thread, takes the next staged text,
// named in that folder only after it, once, and never another folder's.

#include "core/notefiles/staging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/notefiles/kept_aside.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::file_note {
namespace {

namespace fs = std::filesystem;
using security::SyncThreads;
using security::UniqueFd;

TEST(SpareFiles, AFoldersSpareIsMadeAheadAndTakesTheNextStagedTextOnce) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "notes");
  fs::create_directories(dir.path() / "other");
  const UniqueFd notes(::open((dir.path() / "notes").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueFd other(::open((dir.path() / "other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(notes.is_open() && other.is_open());
  {
    // Where the file system makes no unnamed files, or /proc cannot name
    // one, saves make their files as before.
    const UniqueFd probe(::openat(other.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!probe.is_open()) GTEST_SKIP() << "no unnamed files here";
    const std::string from = "/proc/self/fd/" + std::to_string(probe.get());
    if (::linkat(AT_FDCWD, from.c_str(), other.get(), "probe", AT_SYMLINK_FOLLOW) != 0) {
      GTEST_SKIP() << "an unnamed file cannot be named here";
    }
    ::unlinkat(other.get(), "probe", 0);
  }
  auto spares = std::make_shared<SpareFiles>(platform::system_file_system());
  {
    SyncThreads threads;
    EXPECT_FALSE(spares->take(notes.get(), threads).is_open()) << "none before one is made";
  }  // the threads joined: the folder's spare is made

  UniqueFd spare;
  {
    SyncThreads threads;
    EXPECT_FALSE(spares->take(other.get(), threads).is_open()) << "another folder's spare";
    spare = spares->take(notes.get(), threads);
  }  // and the next one
  ASSERT_TRUE(spare.is_open());
  struct stat made {};
  ASSERT_EQ(::fstat(spare.get(), &made), 0);
  EXPECT_EQ(fs::directory_iterator(dir.path() / "notes"), fs::directory_iterator()) << "the spare has no name";

  auto staged = stage_at(notes.get(), "n.md", "the text\n", 0640, std::move(spare), platform::system_file_system());
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(fs::directory_iterator(dir.path() / "notes"), fs::directory_iterator())
      << "the staged text is named only once it is synced";
  // A name taken meanwhile gives way to another.
  test::write_file(dir.path() / "notes" / staged->name, "someone's\n");
  const std::string taken = staged->name;
  ASSERT_TRUE(name_staged(notes.get(), *staged, "n.md", platform::system_file_system()));
  // A later process takes the staged text for one that was never put in
  // place, by its name.
  const auto read = read_kept_name(staged->name);
  ASSERT_TRUE(read) << staged->name;
  EXPECT_EQ(read->final_name, "n.md");
  EXPECT_EQ(read->mark, kept_mark("the text\n"));
  EXPECT_NE(staged->name, taken);
  EXPECT_EQ(test::read_file(dir.path() / "notes" / taken), "someone's\n");
  const fs::path named = dir.path() / "notes" / staged->name;
  struct stat now {};
  ASSERT_EQ(::stat(named.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, made.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(test::read_file(named), "the text\n");

  SyncThreads threads;
  const UniqueFd next = spares->take(notes.get(), threads);
  ASSERT_TRUE(next.is_open()) << "the next spare was made after the last was taken";
  struct stat again {};
  ASSERT_EQ(::fstat(next.get(), &again), 0);
  EXPECT_NE(again.st_ino, made.st_ino) << "a spare is taken once";
}

// A save that takes its spare first and has the next made only once its
// own syncs are handed over gets the same files as one that takes both at
// once.
TEST(SpareFiles, ASpareTakenAloneIsMadeAgainOnlyWhenRefilled) {
  test::TempDir dir;
  const UniqueFd notes(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(notes.is_open());
  if (!UniqueFd(::openat(notes.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)).is_open()) {
    GTEST_SKIP() << "no unnamed files here";
  }
  auto spares = std::make_shared<SpareFiles>(platform::system_file_system());
  EXPECT_FALSE(spares->take_only(notes.get()).is_open()) << "none before one is made";
  {
    SyncThreads threads;
    EXPECT_FALSE(spares->take_only(notes.get()).is_open()) << "taking alone makes none";
  }
  {
    SyncThreads threads;
    spares->refill(notes.get(), threads);
    spares->refill(notes.get(), threads);  // one is being made or there: no second
  }
  UniqueFd first = spares->take_only(notes.get());
  ASSERT_TRUE(first.is_open()) << "made on refill";
  EXPECT_FALSE(spares->take_only(notes.get()).is_open()) << "taken once, not made again";
  {
    SyncThreads threads;
    spares->refill(notes.get(), threads);
  }
  const UniqueFd second = spares->take_only(notes.get());
  ASSERT_TRUE(second.is_open());
  struct stat one {};
  struct stat two {};
  ASSERT_EQ(::fstat(first.get(), &one), 0);
  ASSERT_EQ(::fstat(second.get(), &two), 0);
  EXPECT_NE(one.st_ino, two.st_ino);
  EXPECT_EQ(fs::directory_iterator(dir.path()), fs::directory_iterator()) << "spares have no names";
}

}  // namespace
}  // namespace mw::file_note
