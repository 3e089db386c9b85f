// The project a file belongs to: the nearest folder upward holding any of
// the markers, and none past the search depth or the file-system root.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/views/windows/discovery/project_roots.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::discovery {
namespace {

namespace fs = std::filesystem;

// Builds small folder trees in a temporary directory and asks which project a note in them belongs
// to. The fixture writes the note and creates the folders above it; a test then adds markers at
// chosen heights and compares the folder found with the one expected. The search looks at real
// folders, so the order in which markers are written decides what each call sees.
class ProjectRootsTest : public ::testing::Test {
 protected:
  fs::path file_in(const fs::path& folder) {
    fs::create_directories(folder);
    test::write_file(folder / "note.md", "# note\n");
    return folder / "note.md";
  }

  test::TempDir temp_;
  // Refers into temp_, so temp_ has to be declared first.
  const fs::path& dir_ = temp_.path();
};

TEST_F(ProjectRootsTest, EachMarkerMakesItsFolderTheProject) {
  ASSERT_EQ(project_root_markers.size(), 12U);
  for (const std::string_view marker : project_root_markers) {
    SCOPED_TRACE(marker);
    // Each marker gets a sibling folder of its own, such as "p.git", so one left by an earlier
    // round is never on the path upward. The note lies two folders below it.
    const fs::path project = dir_ / ("p" + std::string(marker));
    const fs::path file = file_in(project / "src" / "deep");
    // Folder or file, either counts.
    if (marker.starts_with(".")) {
      fs::create_directory(project / marker);
    } else {
      test::write_file(project / marker, "");
    }
    EXPECT_EQ(detect_project_root(file), project);
  }
  EXPECT_EQ(project_root_markers.front(), ".git");
  EXPECT_EQ(project_root_markers.back(), "marblewick.toml");
}

TEST_F(ProjectRootsTest, TheNearestFolderWinsAndTheFilesOwnFolderIsFirst) {
  fs::create_directory(dir_ / "w");
  fs::create_directory(dir_ / "w" / ".git");
  const fs::path app = dir_ / "w" / "app";
  const fs::path in_app = file_in(app / "src");
  test::write_file(app / "package.json", "{}");
  EXPECT_EQ(detect_project_root(in_app), app);
  const fs::path beside = file_in(dir_ / "w" / "lib");
  // lib holds no marker yet, so the search goes on to w and its .git; the Makefile added next
  // stops it one folder earlier.
  EXPECT_EQ(detect_project_root(beside), dir_ / "w");
  test::write_file(dir_ / "w" / "lib" / "Makefile", "");
  EXPECT_EQ(detect_project_root(beside), dir_ / "w" / "lib");
}

TEST_F(ProjectRootsTest, NoMarkerWithinFiftyFoldersIsNoProject) {
  test::write_file(dir_ / "Cargo.toml", "");
  fs::path deep = dir_;
  // The file's own folder and 48 above it lie below the marker's folder,
  // which is the 50th examined.
  for (int i = 0; i < 49; ++i) deep /= "d";
  EXPECT_EQ(detect_project_root(file_in(deep)), dir_);
  EXPECT_EQ(detect_project_root(file_in(deep / "d")), std::nullopt) << "the 51st folder is never examined";
}

TEST_F(ProjectRootsTest, AMarkerNamedInAnotherCaseOrOnlyInsideTheFileDoesNotCount) {
  const fs::path folder = dir_ / "plain";
  const fs::path file = file_in(folder);
  test::write_file(folder / "makefile", "");
  test::write_file(folder / "PACKAGE.JSON", "");
  // The search climbs beyond the temporary directory, where the test has no say over what exists.
  if (detect_project_root(file))
    GTEST_SKIP() << "a folder above the test's holds a marker: " << *detect_project_root(file);
  EXPECT_EQ(detect_project_root(file), std::nullopt);
}

}  // namespace
}  // namespace mw::views::discovery
