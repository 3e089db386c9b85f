/*
 * Checks how a note's name becomes a file name and how that name is claimed in the notes folder.
 * The pure naming functions are tested first, on tables of awkward names; the folder tests then
 * use real files and links in a temporary directory. A creation tries the plain candidate, then
 * the numbered names from 2 upward, and takes the first that no entry holds. The folder has to
 * exist before a file is created in it, which is what ensure_notes_folder provides.
 */
#include "core/notefiles/notes_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::notes_folder {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// `times` counts pieces, not bytes: 67 of a three-byte character make 201 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NotesFolderNames, FollowTheNoteNameWithUnsafeCharactersReplacedAndTheStemCut) {
  struct Case {
    std::string name;
    std::string candidate;
    std::string second;
  };
  // The plain candidate appends .md even to a name that ends in it, while the numbered form first
  // drops such an ending in either case: "Plan.md" gives "Plan.md.md", then "Plan-2.md". The
  // string of unsafe characters is built with its length, 10, because it begins with a NUL that
  // would otherwise end it.
  const std::vector<Case> cases = {
      {"a/b:c", "a_b_c.md", "a_b_c-2.md"},
      {std::string("\0\"*/:<>?|\\", 10), "__________.md", "__________-2.md"},
      {"Plan.md", "Plan.md.md", "Plan-2.md"},
      {"Plan.MD", "Plan.MD.md", "Plan-2.md"},
      {"", ".md", "-2.md"},
      // Controls (C0, DEL, C1) never reach a file name; other characters of
      // the same bytes' neighbourhood do.
      {"two words. and\nlines", "two words. and_lines.md", "two words. and_lines-2.md"},
      {"\x1b]0;title\x07\tx\x7fy", "_]0;title__x_y.md", "_]0;title__x_y-2.md"},
      {"next\xC2\x85line\xC2\xA0kept", "next_line\xC2\xA0kept.md", "next_line\xC2\xA0kept-2.md"},
      {"Ärger über Ölpreise", "Ärger über Ölpreise.md", "Ärger über Ölpreise-2.md"},
      {std::string(300, 'a'), std::string(200, 'a') + ".md", std::string(200, 'a') + "-2.md"},
      {std::string(200, 'b'), std::string(200, 'b') + ".md", std::string(200, 'b') + "-2.md"},
      // 67 three-byte characters are 201 bytes: the last one does not fit.
      {repeated("€", 67), repeated("€", 66) + ".md", repeated("€", 66) + "-2.md"},
      // One byte, then four-byte characters: 1 + 4 * 49 = 197 bytes fit.
      {"x" + repeated("😀", 60), "x" + repeated("😀", 49) + ".md", "x" + repeated("😀", 49) + "-2.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(candidate_file_name(c.name), c.candidate) << c.name;
    EXPECT_EQ(numbered_file_name(c.name, 2), c.second) << c.name;
    // The limit is in bytes and covers the stem alone; number and ending come on top, so 300
    // letters give 203 bytes with ".md" and 205 with "-2.md".
    EXPECT_LE(file_stem(c.name).size(), max_stem_bytes) << c.name;
  }
  EXPECT_EQ(numbered_file_name("Plan.md", 999), "Plan-999.md");
}

TEST(NotesFolderNames, KeepAnEndingOfTheirOwnOnlyWhenAsked) {
  struct Case {
    std::string name;
    std::string kept;
  };
  // An ending counts only as the very last characters, in any case, so a trailing space or "x"
  // after it gets a further ".md". In the last row 198 letters and ".md" are 201 bytes; the cut to
  // 200 leaves ".m", which no longer counts.
  const std::vector<Case> cases = {
      {"Readme.MD", "Readme.MD"},
      {"Plan.md", "Plan.md"},
      {"notes.Md", "notes.Md"},
      {"Plan", "Plan.md"},
      {".md", ".md"},
      {"Plan.mdx", "Plan.mdx.md"},
      {"Plan.md ", "Plan.md .md"},
      {"a/b.md", "a_b.md"},
      // The stem is cut first: an ending past the 200 bytes is gone.
      {std::string(198, 'a') + ".md", std::string(198, 'a') + ".m.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(candidate_file_name(c.name, MdEnding::kept), c.kept) << c.name;
    EXPECT_EQ(candidate_file_name(c.name), file_stem(c.name) + ".md") << c.name;
  }
}

class NotesFolder : public ::testing::Test {
 protected:
  // Only a path: the fixture does not make the folder, so each test decides whether it is there.
  fs::path folder() const { return dir_ / "notes"; }
  std::vector<std::string> names() const { return test::entry_names(folder()); }

  test::TempDir dir_;
};

TEST_F(NotesFolder, IsCreatedOwnerOnlyAndReusedOnceThere) {
  auto made = ensure_notes_folder(dir_.path());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, folder());
  struct stat status {};
  ASSERT_EQ(::stat(folder().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  write_file(folder() / "kept.md", "kept");
  ASSERT_TRUE(ensure_notes_folder(dir_.path()));
  EXPECT_EQ(read_file(folder() / "kept.md"), "kept");

  // Here a regular file holds the folder's name, which must be refused rather than replaced.
  const fs::path other = dir_ / "other";
  fs::create_directories(other);
  write_file(other / "notes", "a file");
  auto refused = ensure_notes_folder(other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "file write failed: notes folder is not a directory: " + (other / "notes").string());
}

TEST_F(NotesFolder, ANewFileNeverReplacesAnEntryUnderItsName) {
  fs::create_directories(folder());
  write_file(folder() / "Plan.md.md", "someone else's");
  // This link dangles, so a check that follows links would call the name free; the entry still
  // counts as taken.
  fs::create_symlink(folder() / "gone.md", folder() / "Plan-2.md");
  write_file(dir_ / "target.md", "pointed at");
  // Writing through this link would overwrite target.md, outside the folder, which is why its text
  // is checked below.
  fs::create_symlink(dir_ / "target.md", folder() / "Plan-3.md");

  auto created = create_note_file(folder(), "Plan.md", "---\nmarblewick:\n  id: x\n---\n");
  ASSERT_TRUE(created) << created.error();
  // The plain candidate is a file and numbers 2 and 3 are links, so 4 is the first free one.
  EXPECT_EQ(*created, folder() / "Plan-4.md");
  EXPECT_EQ(read_file(*created), "---\nmarblewick:\n  id: x\n---\n");
  EXPECT_EQ(read_file(folder() / "Plan.md.md"), "someone else's");
  EXPECT_EQ(read_file(dir_ / "target.md"), "pointed at");
  EXPECT_EQ(names(), (std::vector<std::string>{"Plan-2.md", "Plan-3.md", "Plan-4.md", "Plan.md.md"}));

  auto next = create_note_file(folder(), "a/b:c", "");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, folder() / "a_b_c.md");
  EXPECT_EQ(read_file(*next), "");
}

TEST_F(NotesFolder, TheFirstFreeNameIsTheOneACreationTakes) {
  fs::create_directories(folder());
  write_file(folder() / "Readme.MD", "taken");
  fs::create_symlink(folder() / "gone.md", folder() / "Readme-2.md");

  const auto predicted = first_free_name(folder(), "Readme.MD", MdEnding::kept);
  ASSERT_TRUE(predicted);
  EXPECT_EQ(*predicted, folder() / "Readme-3.md");
  auto created = create_note_file(folder(), "Readme.MD", "x", MdEnding::kept);
  ASSERT_TRUE(created) << created.error();
  // The prediction holds because nothing touched the folder between the two calls.
  EXPECT_EQ(*created, *predicted);

  EXPECT_EQ(first_free_name(folder(), "Readme.MD"), folder() / "Readme.MD.md");
  auto appended = create_note_file(folder(), "Readme.MD", "y");
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(*appended, folder() / "Readme.MD.md");
  EXPECT_EQ(read_file(folder() / "Readme.MD"), "taken");
}

TEST_F(NotesFolder, WhenEveryNameIsTakenNothingIsWritten) {
  fs::create_directories(folder());
  write_file(folder() / "Full.md", "1");
  // Numbers start at 2 because the plain name counts as the first attempt.
  for (std::size_t n = 2; n <= max_file_number; ++n) write_file(folder() / numbered_file_name("Full", n), "n");
  const std::size_t before = names().size();

  auto refused = create_note_file(folder(), "Full", "text");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "file write failed: could not find unique filename for 'Full.md' after 999 attempts");
  EXPECT_EQ(names().size(), before);

  // Freeing the highest number shows that the limit is inclusive: 999 itself can still be taken.
  fs::remove(folder() / "Full-999.md");
  auto last = create_note_file(folder(), "Full", "text");
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(*last, folder() / "Full-999.md");
  EXPECT_EQ(names().size(), before);
}

// Creating a file does not make the folder on the way, so a caller has to ensure it first.
TEST_F(NotesFolder, AMissingFolderIsAnErrorThatLeavesNothing) {
  auto refused = create_note_file(folder(), "x", "text");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::FileWrite);
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
}  // namespace mw::notes_folder
