/*
 * Holds the maker of conflict copies and the recogniser of their names to the same pattern. Copies
 * are made from real files in a temporary folder and their names fed to the recogniser, then near
 * misses are fed to it directly. A change to the naming on one side must be made on the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/metadata/conflict_copy_name.hpp"
#include "core/notefiles/cleanup.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::cleanup {
namespace {

namespace fs = std::filesystem;
using metadata::is_conflict_copy_name;

// Every name the copies are given is known as a copy's, whatever the file
// was called.
TEST(ConflictCopyName, EveryNameACopyIsGivenIsKnownAsOne) {
  test::TempDir folder;
  for (const std::string name : {"notes.md", "README", "archive.tar.gz", "file.", ".notes", "a.conflict.md"}) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 3; ++round) {
      test::write_file(folder / name, "text\n");
      auto copy = save_conflict_copy(folder / name);
      ASSERT_TRUE(copy.has_value()) << copy.error();
      EXPECT_TRUE(is_conflict_copy_name(copy->filename().string())) << *copy;
    }
  }
  test::write_file(folder / "x.md", "text\n");
  // Takes x.conflict.md and numbers 1 to 11, so the next free name is x.conflict.12.md, with two
  // digits.
  for (int n = 0; n < 12; ++n) test::write_file(folder / (n == 0 ? "x.conflict.md" : "x.conflict." + std::to_string(n) + ".md"), "");
  auto twelfth = save_conflict_copy(folder / "x.md");
  ASSERT_TRUE(twelfth.has_value()) << twelfth.error();
  EXPECT_EQ(twelfth->filename(), "x.conflict.12.md");
  EXPECT_TRUE(is_conflict_copy_name("x.conflict.9999.md"));
}

TEST(ConflictCopyName, NoOtherNameIsOne) {
  // The number runs from 1 to 9999 without leading zeros, and something must stand before
  // ".conflict".
  for (const std::string name :
       {"notes.md", "notes.conflict", "conflict.md", ".conflict.md", ".conflict.1.md", "notes.conflicts.md",
        "notes.conflict.0.md", "notes.conflict.01.md", "notes.conflict.10000.md", "notes.conflict.x.md",
        "notes.conflict.-1.md", "notes.conflict..md", "notesconflict.md", "conflict", ""}) {
    EXPECT_FALSE(is_conflict_copy_name(name)) << name;
  }
}

}  // namespace
}  // namespace mw::cleanup
