#include "core/sync/allowed_roots.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

class AllowedRoots : public ::testing::Test {
 protected:
  AllowedRoots() {
    fs::create_directories(top / "notes" / "sub");
    fs::create_directories(top / "notes-old");
    fs::create_directories(top / "elsewhere");
    test::write_file(top / "notes" / "a.md", "a");
    test::write_file(top / "notes" / "sub" / "b.md", "b");
    test::write_file(top / "notes-old" / "x.md", "x");
    test::write_file(top / "elsewhere" / "secret.md", "s");
    fs::create_symlink(top / "elsewhere", top / "notes" / "out");
    fs::create_symlink(top / "elsewhere" / "secret.md", top / "notes" / "leak.md");
    fs::create_symlink(top / "notes" / "sub", top / "notes" / "inside");
    fs::create_symlink(top / "nothing-here", top / "notes" / "dangling");
    fs::create_symlink(top / "notes", top / "notes-link");
  }
  fs::path real(const fs::path& p) { return fs::canonical(top.path()) / p; }

  test::TempDir top;
};

TEST_F(AllowedRoots, AcceptsWhatLiesInsideAndAnswersItResolved) {
  const fs::path root = top / "notes";
  const struct {
    fs::path path;
    std::vector<fs::path> roots;
    fs::path expected;
  } cases[] = {
      {top / "notes", {root}, real("notes")},
      {top / "notes" / "a.md", {root}, real("notes/a.md")},
      {top / "notes" / "new" / "sub" / "note.md", {root}, real("notes/new/sub/note.md")},
      {top / "notes" / "sub" / ".." / "a.md", {root}, real("notes/a.md")},
      {top / "notes" / "." / "fresh.md", {root}, real("notes/fresh.md")},
      // An existing link that stays inside is followed.
      {top / "notes" / "inside" / "b.md", {root}, real("notes/sub/b.md")},
      // A root named through a link; a missing path below that name.
      {top / "notes-link" / "fresh.md", {top / "notes-link"}, real("notes/fresh.md")},
      // A first root that is gone gives way to the second.
      {top / "notes" / "a.md", {top / "deleted-root", root}, real("notes/a.md")},
  };
  for (const auto& c : cases) {
    auto accepted = validate_path_against_allowed_roots(c.path, c.roots);
    ASSERT_TRUE(accepted) << c.path << ": " << accepted.error().display();
    EXPECT_EQ(*accepted, c.expected) << c.path;
  }
}

TEST_F(AllowedRoots, RefusesWhatEscapesEveryRoot) {
  const std::vector<fs::path> roots{top / "notes"};
  const fs::path refused[] = {
      top / "notes-old" / "x.md",                    // a longer name is no child
      top / "notes-old" / "new.md",
      top / "notes" / "a" / ".." / ".." / "etc" / "x",  // climbs out while missing
      top / "notes" / "leak.md",                     // a link to a file outside
      top / "notes" / "out" / "secret.md",           // through a linked directory
      top / "notes" / "out" / "new.md",              // a link on the way to a new file
      top / "notes" / "inside" / "new.md",           // even one that stays inside
      top / "notes" / "dangling",                    // a link whose target is missing
      top / "notes" / "dangling" / "new.md",
      "relative/note.md",
      top / "elsewhere" / "secret.md",
  };
  for (const auto& path : refused) {
    auto answer = validate_path_against_allowed_roots(path, roots);
    ASSERT_FALSE(answer) << path << " was accepted as " << *answer;
    EXPECT_EQ(answer.error().display(), "security: path escapes all allowed roots: " + path.string());
    EXPECT_EQ(answer.error().user_message(), "Security check failed");
  }
}

TEST_F(AllowedRoots, NoRootsRefuseEveryPath) {
  auto answer = validate_path_against_allowed_roots(top / "notes" / "a.md", {});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display(), "security: no allowed roots configured for path validation");
}

}  // namespace
}  // namespace mw::sync
