// The one place a note from the cloud gets its file: the rule each caller
// gives (which block names the note, how a ".md" name ends) decides
// between rewriting the note's own file and a new file beside another's.

#include "core/notefiles/cloud_note_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::notes_folder {
namespace {

namespace fs = std::filesystem;

// The id handed to the writer on each call; the file texts below carry the same id, so a match
// depends only on where and how the block spells it.
constexpr std::string_view kId = "01890a5d-ac96-774b-bcce-b302099a8057";

const std::string yaml_file = "---\nmarblewick:\n  enabled: true\n  id: " + std::string(kId) + "\n---\nold\n";
const std::string comment_file = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(kId) + "\"} -->\nold\n";
// The digits of kId with its letters in capitals, written out by hand: change both together, or
// the upper-case cases would test a foreign id instead of a differently spelled one.
const std::string upper_yaml_file =
    "---\nmarblewick:\n  enabled: true\n  id: 01890A5D-AC96-774B-BCCE-B302099A8057\n---\nold\n";

// What one call answered, with the paths each callback was given in call order, so a test can tell
// a new file (marked) from a rewrite (rewritten).
struct Written {
  Result<CloudNoteFile> file;
  std::vector<fs::path> marked;
  std::vector<fs::path> rewritten;
};

Written write(const fs::path& folder, std::string_view name, CloudFileRule rule, bool rewrite_fails = false) {
  // The result needs some value before the call, so it starts as an error that the answer then
  // replaces.
  Written out{.file = std::unexpected(Error::daemon("not run")), .marked = {}, .rewritten = {}};
  out.file = write_cloud_note_file(
      folder, kId, name, "new\n", rule, [&](const fs::path& path) { out.marked.push_back(path); },
      [&](const fs::path& path) -> Result<void> {
        // Recorded before the failure is answered, so a refused rewrite still shows which path was
        // tried.
        out.rewritten.push_back(path);
        if (rewrite_fails) return std::unexpected(Error::daemon("disk full"));
        // Differs from the "new\n" passed as the note's text, so the file's content alone tells
        // which of the two ways was taken.
        test::write_file(path, "rewritten\n");
        return {};
      });
  return out;
}

TEST(CloudNoteFile, TheRuleDecidesWhetherTheFileUnderTheNameIsTheNotesOwn) {
  const CloudFileRule daemon{};
  // Set against the default rule, this one takes neither an id in a comment block nor one in
  // capitals as the note's own, as the cases below show.
  const CloudFileRule abi{.ending = MdEnding::kept, .id_block = IdBlock::yaml_only};
  struct Case {
    const char* what;
    std::string existing;
    CloudFileRule rule;
    bool own;
  };
  const Case cases[] = {
      {"yaml id, daemon", yaml_file, daemon, true},
      {"yaml id, C ABI", yaml_file, abi, true},
      {"comment id, daemon", comment_file, daemon, true},
      {"comment id, C ABI", comment_file, abi, false},
      {"id in upper case, daemon", upper_yaml_file, daemon, true},
      {"id in upper case, C ABI", upper_yaml_file, abi, false},
      {"no metadata", "plain\n", daemon, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::write_file(dir.path() / "Plan.md", c.existing);
    const Written done = write(dir.path(), "Plan", c.rule);
    ASSERT_TRUE(done.file) << done.file.error().display();
    if (c.own) {
      EXPECT_EQ(done.file->path, dir.path() / "Plan.md");
      EXPECT_FALSE(done.file->created);
      EXPECT_EQ(done.rewritten, std::vector<fs::path>{dir.path() / "Plan.md"});
      EXPECT_TRUE(done.marked.empty());
      EXPECT_EQ(test::read_file(dir.path() / "Plan.md"), "rewritten\n");
    } else {
      // Plan.md is taken by a file that does not count as the note's, so the name moves on to
      // Plan-2.md and the first file keeps its bytes.
      EXPECT_EQ(done.file->path, dir.path() / "Plan-2.md");
      EXPECT_TRUE(done.file->created);
      EXPECT_TRUE(done.file->numbered);
      EXPECT_TRUE(done.rewritten.empty());
      EXPECT_EQ(done.marked, std::vector<fs::path>{dir.path() / "Plan-2.md"});
      EXPECT_EQ(test::read_file(dir.path() / "Plan.md"), c.existing);
      EXPECT_EQ(test::read_file(dir.path() / "Plan-2.md"), "new\n");
    }
  }
}

TEST(CloudNoteFile, ANameEndingInMdKeepsItOnlyWhereTheRuleSays) {
  for (const auto& [ending, expected] :
       {std::pair{MdEnding::appended, "Plan.md.md"}, std::pair{MdEnding::kept, "Plan.md"}}) {
    test::TempDir dir;
    // The folder is empty, so no existing block plays a part and only the ending rule can change
    // the path.
    const Written done = write(dir.path(), "Plan.md", {.ending = ending});
    ASSERT_TRUE(done.file);
    EXPECT_EQ(done.file->path, dir.path() / expected);
    EXPECT_FALSE(done.file->numbered);
    EXPECT_EQ(done.marked, std::vector<fs::path>{dir.path() / expected});
  }
}

TEST(CloudNoteFile, AFailedRewriteIsTheAnswerAndNoOtherFileIsMade) {
  test::TempDir dir;
  test::write_file(dir.path() / "Plan.md", yaml_file);
  const Written done = write(dir.path(), "Plan", {}, /*rewrite_fails=*/true);
  ASSERT_FALSE(done.file);
  EXPECT_EQ(done.file.error().display(), Error::daemon("disk full").display());
  // One entry means just the old Plan.md: the error does not fall back to a numbered file such as
  // Plan-2.md.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(test::read_file(dir.path() / "Plan.md"), yaml_file);
}

}  // namespace
}  // namespace mw::notes_folder
