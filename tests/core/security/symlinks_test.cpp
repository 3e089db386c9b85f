#include "core/security/symlinks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace mw::security {
namespace {

namespace fs = std::filesystem;

class SymlinkTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(SymlinkTest, MissingPathsAndPlainFilesPass) {
  EXPECT_TRUE(validate_no_symlinks(dir_ / "missing.md"));
  std::ofstream(dir_ / "note.md") << "x";
  EXPECT_TRUE(validate_no_symlinks(dir_ / "note.md"));
}

TEST_F(SymlinkTest, LinksFailEvenWhenDangling) {
  std::ofstream(dir_ / "target.md") << "x";
  fs::create_symlink(dir_ / "target.md", dir_ / "link.md");
  fs::create_symlink(dir_ / "nowhere.md", dir_ / "dangling.md");
  for (const char* name : {"link.md", "dangling.md"}) {
    auto result = validate_no_symlinks(dir_ / name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().display(), "security: path is a symbolic link: " + (dir_ / name).string());
  }
}

TEST_F(SymlinkTest, LinkedParentDirectoriesAreNotExamined) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "note.md") << "x";
  fs::create_directory_symlink(dir_ / "real", dir_ / "alias");
  EXPECT_TRUE(validate_no_symlinks(dir_ / "alias" / "note.md"));
}

// Below an open folder every directory on the way is opened without
// following a link: a link planted there, or a way out by "..", leads
// nowhere.
TEST_F(SymlinkTest, BelowAnOpenFolderNoLinkNorParentIsPassedThrough) {
  fs::create_directories(dir_ / "notes" / "a" / "b");
  fs::create_directories(dir_ / "outside" / "b");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "notes" / "link");
  const UniqueFd notes(::open((dir_ / "notes").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(notes.is_open());
  const fs::path shown = dir_ / "notes";

  auto plain = open_parent_beneath(notes.get(), shown, "a/b/x.md");
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(*plain);
  struct stat opened {};
  struct stat expected {};
  ASSERT_EQ(::fstat((*plain)->get(), &opened), 0);
  ASSERT_EQ(::stat((dir_ / "notes" / "a" / "b").c_str(), &expected), 0);
  EXPECT_EQ(opened.st_ino, expected.st_ino);
  auto missing = open_parent_beneath(notes.get(), shown, "a/none/x.md");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(*missing);

  auto linked = open_parent_beneath(notes.get(), shown, "link/b/x.md");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(), "security: path is a symbolic link: " + (shown / "link").string());
  for (const char* way_out : {"../outside/b/x.md", "a/../../outside/b/x.md", "/etc/x.md", "", "a/"}) {
    SCOPED_TRACE(way_out);
    auto refused = open_parent_beneath(notes.get(), shown, way_out);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Security);
  }
}

}  // namespace
}  // namespace mw::security
