// The scan of a root that a changed configuration adds, and the check of the
// configuration's entries that name nothing.

#include "core/index/root_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::index {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> scanned(const fs::path& root, std::vector<std::string> extensions = {"md", "mdx"}) {
  std::vector<FileSystemEvent> out;
  auto scan = scan_directory_recursive(root, extensions, out);
  EXPECT_TRUE(scan) << scan.error();
  std::vector<std::string> paths;
  for (const FileSystemEvent& event : out) {
    const auto* discovered = std::get_if<FileSystemEvent::Discovered>(&event.value);
    EXPECT_NE(discovered, nullptr);
    if (discovered) paths.push_back(discovered->path.lexically_relative(root).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(RootScan, FindsNoteFilesAndSkipsToolDirectories) {
  test::TempDir dir;
  for (const char* name : {"a.md", "NOTES.MD", "b.mdx", "c.txt", ".md", "sub/d.md", ".git/e.md", "target/f.md",
                           "node_modules/g.md", ".hidden/h.md", "sub/target/i.md"}) {
    fs::create_directories((dir / name).parent_path());
    test::write_file(dir / name, "x");
  }
  EXPECT_EQ(scanned(dir.path()), (std::vector<std::string>{"NOTES.MD", "a.md", "b.mdx", "sub/d.md"}));
  EXPECT_EQ(scanned(dir.path(), {"MD"}), (std::vector<std::string>{"NOTES.MD", "a.md", "sub/d.md"}));
}

TEST(RootScan, SkipsAnotherNotebooksDataDirectory) {
  for (const char* marker : {"db.lock", "data.redb"}) {
    SCOPED_TRACE(marker);
    test::TempDir dir;
    for (const std::string& name : std::vector<std::string>{"a.md", "inner/notes/n.md", "inner/versions/x/1.md",
                                                             std::string("inner/") + marker}) {
      fs::create_directories((dir / name).parent_path());
      test::write_file(dir / name, "x");
    }
    EXPECT_EQ(scanned(dir.path()), (std::vector<std::string>{"a.md"}));
  }
}

TEST(RootScan, ARootThatIsAFileGivesThatFileAlone) {
  test::TempDir dir;
  for (const char* name : {"a.md", "b.md", "c.txt"}) test::write_file(dir / name, "x");
  const std::vector<std::string> extensions = {"md"};
  std::vector<FileSystemEvent> out;
  ASSERT_TRUE(scan_directory_recursive(dir / "a.md", extensions, out));
  ASSERT_TRUE(scan_directory_recursive(dir / "c.txt", extensions, out));
  EXPECT_EQ(out, std::vector<FileSystemEvent>{FileSystemEvent::Discovered{dir / "a.md"}});
}

TEST(RootScan, FollowsLinksButNotRoundALoop) {
  test::TempDir dir;
  fs::create_directories(dir / "notes" / "deep");
  test::write_file(dir / "notes" / "deep" / "n.md", "x");
  fs::create_directory_symlink(dir / "notes", dir / "notes" / "deep" / "back");
  fs::create_directories(dir / "elsewhere");
  test::write_file(dir / "elsewhere" / "e.md", "x");
  fs::create_directory_symlink(dir / "elsewhere", dir / "notes" / "linked");
  fs::create_symlink(dir / "elsewhere" / "e.md", dir / "notes" / "alias.md");

  EXPECT_EQ(scanned(dir / "notes"), (std::vector<std::string>{"alias.md", "deep/n.md", "linked/e.md"}));
}

TEST(RootScan, AnUnlistableRootFails) {
  test::TempDir dir;
  std::vector<FileSystemEvent> out;
  auto scan = scan_directory_recursive(dir / "missing", std::vector<std::string>{"md"}, out);
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error().display(), "index: failed to read directory " + (dir / "missing").string() +
                                        ": No such file or directory (os error 2)");
}

TEST(OrphanedPaths, EntriesThatNameNothingInListOrder) {
  test::TempDir dir;
  const platform::UserPaths paths = platform::UserPaths::at_home(dir / "home");
  fs::create_directories(dir / "home" / "kept");
  fs::create_directories(dir / "p" / "docs");
  test::write_file(dir / "p" / "here.md", "x");
  const fs::path config = dir / "p" / "marblewick.toml";
  test::write_file(config,
                   "version = 1\n[settings]\n"
                   "files = [\"./gone.md\", \"./here.md\", 7]\n"
                   "roots = [\"./docs\", \"~/missing\", \"~/kept\"]\n"
                   "tracked_directories = [\"/nowhere/at/all\"]\n");

  const std::vector<OrphanedPath> expected = {
      {dir / "home" / "missing", config, OrphanedPathKind::Root},
      {dir / "p" / "./gone.md", config, OrphanedPathKind::File},
      {"/nowhere/at/all", config, OrphanedPathKind::TrackedDirectory},
  };
  EXPECT_EQ(find_orphaned_paths(config, dir / "p", paths), expected);

  test::write_file(config, "version = [\n");
  EXPECT_TRUE(find_orphaned_paths(config, dir / "p", paths).empty());
  EXPECT_TRUE(find_orphaned_paths(dir / "p" / "absent.toml", dir / "p", paths).empty());
}

}  // namespace
}  // namespace mw::index
