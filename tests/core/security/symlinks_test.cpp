#include "core/security/symlinks.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mw::security
