// Finding the configuration file a path belongs to, or where a new one
// goes.

#include "core/config/project_root.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::config::project_root {
namespace {

using test::write_file;

namespace fs = std::filesystem;

// The walk goes past the test's directory up to "/"; a marker or a
// configuration file up there would answer for it.
bool clear_above(const fs::path& dir) {
  for (fs::path level = dir.parent_path();; level = level.parent_path()) {
    if (fs::exists(level / "marblewick.toml")) return false;
    for (std::string_view marker : project_markers) {
      if (fs::exists(level / marker)) return false;
    }
    if (level == level.parent_path()) return true;
  }
}

class ProjectRoot : public testing::Test {
 protected:
  void SetUp() override {
    if (!clear_above(dir_.path())) GTEST_SKIP() << "a directory above " << dir_.path() << " marks a project";
    fs::create_directories(sub_);
    write_file(file_, "# note\n");
  }

  test::TempDir dir_;
  fs::path project_ = dir_ / "p";
  fs::path sub_ = project_ / "sub";
  fs::path file_ = sub_ / "file.md";
};

TEST_F(ProjectRoot, AnExistingConfigurationAnswersFirst) {
  write_file(project_ / ".git", "");
  write_file(sub_ / "marblewick.toml", "version = 1\n");
  EXPECT_EQ(find_or_suggest_config_path(file_), sub_ / "marblewick.toml");
  // Found by walking up, past the marker's level.
  write_file(dir_ / "marblewick.toml", "version = 1\n");
  fs::remove(sub_ / "marblewick.toml");
  EXPECT_EQ(find_or_suggest_config_path(file_), dir_ / "marblewick.toml");
}

TEST_F(ProjectRoot, TheNearestMarkerOtherwise) {
  fs::create_directory(project_ / ".git");
  EXPECT_EQ(find_or_suggest_config_path(file_), project_ / "marblewick.toml");
  write_file(sub_ / "CMakeLists.txt", "");
  EXPECT_EQ(find_or_suggest_config_path(file_), sub_ / "marblewick.toml");
}

TEST_F(ProjectRoot, AConfigurationThatFailsToReadCountsAsNone) {
  write_file(project_ / "package.json", "{}");
  write_file(sub_ / "marblewick.toml", "not toml [\n");
  EXPECT_EQ(find_or_suggest_config_path(file_), project_ / "marblewick.toml");
}

TEST_F(ProjectRoot, TheStartDirectoryWhenNothingMarksAProject) {
  EXPECT_EQ(find_or_suggest_config_path(file_), sub_ / "marblewick.toml");
}

TEST_F(ProjectRoot, ADirectoryIsItsOwnStart) {
  EXPECT_EQ(find_or_suggest_config_path(sub_), sub_ / "marblewick.toml");
  // A marker inside the directory counts at its own level.
  write_file(sub_ / "go.mod", "");
  EXPECT_EQ(find_or_suggest_config_path(sub_), sub_ / "marblewick.toml");
  write_file(project_ / "Makefile", "");
  EXPECT_EQ(find_or_suggest_config_path(file_), sub_ / "marblewick.toml");
  // A missing path is taken as a directory too.
  EXPECT_EQ(find_or_suggest_config_path(sub_ / "gone"), sub_ / "marblewick.toml");
  fs::remove(sub_ / "go.mod");
  EXPECT_EQ(find_or_suggest_config_path(sub_ / "gone"), project_ / "marblewick.toml");
}

TEST_F(ProjectRoot, MarkersAreFollowedThroughLinks) {
  write_file(dir_ / "real.toml", "");
  fs::create_symlink(dir_ / "real.toml", project_ / "pyproject.toml");
  EXPECT_EQ(find_or_suggest_config_path(file_), project_ / "marblewick.toml");
  fs::remove(dir_ / "real.toml");
  EXPECT_EQ(find_or_suggest_config_path(file_), sub_ / "marblewick.toml");
}

}  // namespace
}  // namespace mw::config::project_root
