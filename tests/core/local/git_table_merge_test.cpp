// Row-wise three-way merges of table files, as a pull of a git-repository
// storage makes them; end to end, with real git, in git_sync_test.cpp.

#include "core/local/store/git_table_merge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mw::local::git_tables {
namespace {

const std::string tag_layout =
    R"(["id UUID PRIMARY KEY NOT NULL","name TEXT NOT NULL","color TEXT NULL","updated_at TIMESTAMP NOT NULL"])";
const std::string link_layout = R"(["note_id UUID NOT NULL","tag_id UUID NOT NULL"])";

std::string file(const std::string& layout, const std::vector<std::string>& rows) {
  std::string out = layout + "\n";
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

std::string tag(const std::string& id, const std::string& name, const std::string& color, const std::string& time) {
  return R"([")" + id + R"(",")" + name + R"(",")" + color + R"(",")" + time + R"("])";
}

constexpr const char* t1 = "2025-01-01T00:00:01.000000000Z";
constexpr const char* t2 = "2025-01-01T00:00:02.000000000Z";
constexpr const char* t3 = "2025-01-01T00:00:03.000000000Z";

TEST(GitTableMerge, EachRowComesFromTheSideThatChangedItAndApartChangesConflict) {
  const std::string base = file(tag_layout, {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1)});
  struct Case {
    const char* name;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    std::vector<std::string> merged;  // when clean
    std::vector<RowConflict> conflicts;
  };
  const Case cases[] = {
      {"different rows", {tag("a", "ALPHA", "red", t2), tag("b", "beta", "red", t1)},
       {tag("a", "alpha", "red", t1), tag("b", "beta", "blue", t3)},
       {tag("a", "ALPHA", "red", t2), tag("b", "beta", "blue", t3)}, {}},
      {"different columns of one row, the later time kept", {tag("a", "ALPHA", "red", t3), tag("b", "beta", "red", t1)},
       {tag("a", "alpha", "blue", t2), tag("b", "beta", "red", t1)},
       {tag("a", "ALPHA", "blue", t3), tag("b", "beta", "red", t1)}, {}},
      {"the same change on both sides", {tag("a", "alpha", "red", t1)}, {tag("a", "alpha", "red", t1)},
       {tag("a", "alpha", "red", t1)}, {}},
      {"one column changed apart", {tag("a", "one", "red", t2), tag("b", "beta", "red", t1)},
       {tag("a", "two", "red", t3), tag("b", "beta", "red", t1)}, {},
       {{"Tag", "a", "changed here and on the remote"}}},
      {"deleted here, changed there", {tag("b", "beta", "red", t1)},
       {tag("a", "alpha", "green", t2), tag("b", "beta", "red", t1)}, {},
       {{"Tag", "a", "deleted here, changed on the remote"}}},
      {"added apart on both sides",
       {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1), tag("c", "mine", "red", t2)},
       {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1), tag("c", "theirs", "red", t2)}, {},
       {{"Tag", "c", "added here and on the remote"}}},
      // As two new clones of one branch both write their first rows.
      {"added on both sides, apart only in time",
       {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1), tag("c", "same", "red", t3)},
       {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1), tag("c", "same", "red", t2)},
       {tag("a", "alpha", "red", t1), tag("b", "beta", "red", t1), tag("c", "same", "red", t3)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge_table("Tag", base, file(tag_layout, c.ours), file(tag_layout, c.theirs));
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->conflicts, c.conflicts);
    ASSERT_TRUE(merged->text);
    if (c.conflicts.empty()) {
      EXPECT_EQ(*merged->text, file(tag_layout, c.merged));
    } else {
      // Both sides' lines stand between git's markers.
      EXPECT_NE(merged->text->find("<<<<<<< ours\n"), std::string::npos) << *merged->text;
      EXPECT_NE(merged->text->find(">>>>>>> theirs\n"), std::string::npos) << *merged->text;
      for (const auto* side : {&c.ours, &c.theirs}) {
        for (const std::string& row : *side) EXPECT_NE(merged->text->find(row), std::string::npos) << row;
      }
    }
  }
}

// A table both sides made (two clones that each set up their notebook
// before either pushed): rows apart only in their times are one row.
TEST(GitTableMerge, ATableBothSidesMadeMergesRowsApartOnlyInTime) {
  auto merged = merge_table("Tag", std::nullopt, file(tag_layout, {tag("a", "alpha", "red", t1)}),
                            file(tag_layout, {tag("a", "alpha", "red", t2), tag("b", "beta", "red", t1)}));
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(merged->conflicts.empty());
  ASSERT_TRUE(merged->text);
  EXPECT_EQ(*merged->text, file(tag_layout, {tag("a", "alpha", "red", t2), tag("b", "beta", "red", t1)}));
  auto apart = merge_table("Tag", std::nullopt, file(tag_layout, {tag("a", "alpha", "red", t1)}),
                           file(tag_layout, {tag("a", "ALPHA", "red", t2)}));
  ASSERT_TRUE(apart) << apart.error();
  EXPECT_EQ(apart->conflicts, (std::vector<RowConflict>{{"Tag", "a", "added here and on the remote"}}));
}

// In a table without a key a row is its whole value: a link deleted on one
// side stays deleted next to a link added on the other, where a line union
// brought it back.
TEST(GitTableMerge, KeylessRowsAreDeletedAndAddedAsTheSidesDid) {
  const std::string a = R"(["n1","t1"])";
  const std::string b = R"(["n1","t2"])";
  const std::string c = R"(["n1","t3"])";
  auto merged = merge_table("NoteTag", file(link_layout, {a, b}), file(link_layout, {b}), file(link_layout, {a, b, c}));
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(merged->conflicts.empty());
  EXPECT_EQ(merged->text, file(link_layout, {b, c}));
}

// Rows each side added under its own id but with one name: a clean merge
// by key, which loading would have cut to one row. Said, never merged.
TEST(GitTableMerge, RowsAddedApartWithOneUniqueValueClash) {
  const std::string named =
      R"(["id UUID PRIMARY KEY NOT NULL","name TEXT UNIQUE NOT NULL","color TEXT NULL","updated_at TIMESTAMP NOT NULL"])";
  const std::string base = file(named, {tag("a", "alpha", "red", t1)});
  auto clash = merge_table("Tag", base, file(named, {tag("a", "alpha", "red", t1), tag("b", "work", "red", t2)}),
                           file(named, {tag("a", "alpha", "red", t1), tag("c", "work", "blue", t3)}));
  ASSERT_TRUE(clash) << clash.error();
  EXPECT_TRUE(clash->conflicts.empty());
  EXPECT_EQ(clash->clashes, (std::vector<UniqueClash>{{"Tag", "name", "work", {"b", "c"}}}));
  EXPECT_EQ(clash->text, std::nullopt);
  // Apart in that column, they merge.
  auto apart = merge_table("Tag", base, file(named, {tag("a", "alpha", "red", t1), tag("b", "work", "red", t2)}),
                           file(named, {tag("a", "alpha", "red", t1), tag("c", "play", "blue", t3)}));
  ASSERT_TRUE(apart) << apart.error();
  EXPECT_TRUE(apart->clashes.empty());
  EXPECT_EQ(apart->text, file(named, {tag("a", "alpha", "red", t1), tag("b", "work", "red", t2),
                                      tag("c", "play", "blue", t3)}));
}

// A table file's lines are at most a row of cells, a cell at most an object
// of one text; anything deeper is refused on its bytes, naming the line,
// however deep (the merge once recursed once per level).
TEST(GitTableMerge, ALineNestedDeeperThanARowIsRefusedByItsLine) {
  const std::string base = file(tag_layout, {tag("a", "alpha", "red", t1)});
  const std::string hex_row = R"(["b",{"text_hex":"6f"},"red",")" + std::string(t1) + R"("])";
  auto kept = merge_table("Tag", base, file(tag_layout, {tag("a", "alpha", "red", t1), hex_row}), base);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(kept->conflicts.empty());
  for (const std::size_t depth : {std::size_t{3}, std::size_t{70'000}}) {
    SCOPED_TRACE(depth);
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string in_object = R"(["c",)" + std::string(depth - 1, '{') + std::string(depth - 1, '}') + "]";
    for (const std::string& line : {deep, in_object}) {
      auto refused = merge_table("Tag", base, file(tag_layout, {tag("a", "alpha", "red", t1), line}), base);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error().display().find("Tag.jsonl (ours) line 3: nested deeper than a row can be"),
                std::string::npos)
          << refused.error();
    }
  }
  // Brackets inside a text are text.
  const std::string bracketed = R"(["d","[[[{{{\"]]]","red",")" + std::string(t1) + R"("])";
  auto texts = merge_table("Tag", base, file(tag_layout, {tag("a", "alpha", "red", t1), bracketed}), base);
  EXPECT_TRUE(texts) << texts.error();
}

TEST(GitTableMerge, LayoutsAndWholeTables) {
  const std::string base = file(tag_layout, {tag("a", "alpha", "red", t1)});
  // Removed on one side and untouched on the other: gone.
  auto removed = merge_table("Tag", base, std::nullopt, base);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->text, std::nullopt);
  // A new layout on one side while the other changed rows cannot be merged.
  const std::string wider =
      R"(["id UUID PRIMARY KEY NOT NULL","name TEXT NOT NULL","color TEXT NULL","updated_at TIMESTAMP NOT NULL","icon TEXT NULL"])";
  auto apart = merge_table("Tag", base, file(wider, {R"(["a","alpha","red",")" + std::string(t1) + R"(",null])"}),
                           file(tag_layout, {tag("a", "alpha", "blue", t2)}));
  ASSERT_TRUE(apart) << apart.error();
  EXPECT_EQ(apart->conflicts, (std::vector<RowConflict>{{"Tag", "(columns)", "changed here and on the remote"}}));
  // A file that is no table file is refused.
  EXPECT_FALSE(merge_table("Tag", base, std::string("not json\n"), base));
}

}  // namespace
}  // namespace mw::local::git_tables
