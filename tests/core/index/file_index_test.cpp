// The file index: entries by normalized path, id ownership and takeover,
// the workspace and tag sets, removal and renaming.

#include "core/index/file_index.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/manual_clock.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using Source = AssignmentSource;

// Two ids that differ in every digit group, so a lookup that finds one cannot pass for the other.
constexpr const char* kIdA = "11111111-1111-4111-8111-111111111111";
constexpr const char* kIdB = "22222222-2222-4222-8222-222222222222";

// Wraps the text as an id a file declares for itself, as opposed to one made by
// StableId::generate. The text is passed on as given.
StableId declared(const std::string& text) { return StableId{StableId::Declared{text}}; }

// Builds an entry in memory without touching the disk. indexed_at is not set here, because the
// index stamps it from its clock when the entry is stored.
IndexEntry entry(const fs::path& path, StableId id, const std::vector<std::string>& workspaces = {},
                 const std::vector<std::string>& tags = {}) {
  IndexEntry made{.path = path, .stable_id = std::move(id)};
  // Indexing by name creates the list on first use, so each name ends up with one assignment whose
  // source is FileMetadata.
  for (const std::string& name : workspaces) made.metadata.workspace_assignments[name].push_back(Source::FileMetadata);
  for (const std::string& name : tags) made.metadata.tag_assignments[name].push_back(Source::FileMetadata);
  return made;
}

// An id without an owner gives nullopt, so a test can check "owned by" and "owned by no one" with
// the same comparison. The path is copied out and outlives later changes to the index.
std::optional<fs::path> owner_of(const FileIndex& index, const std::string& id) {
  auto found = index.by_id().find(id);
  if (found == index.by_id().end()) return std::nullopt;
  return found->second;
}

// A name that is absent and a name whose set is empty both give an empty set here. A test that
// must tell them apart asks by_workspace().contains(name) as well.
FileIndex::PathSet workspace_paths(const FileIndex& index, const std::string& name) {
  auto found = index.by_workspace().find(name);
  return found == index.by_workspace().end() ? FileIndex::PathSet{} : found->second;
}

// The same rule for tags: an empty result does not prove that the name has gone from by_tag().
FileIndex::PathSet tag_paths(const FileIndex& index, const std::string& name) {
  auto found = index.by_tag().find(name);
  return found == index.by_tag().end() ? FileIndex::PathSet{} : found->second;
}

TEST(FileIndexTest, NewPathWithNewIdIsFoundEverywhere) {
  // The clock is not advanced in this test, so the time read below is still the time of the
  // upsert.
  const test::ManualClock clock;
  FileIndex index(clock);
  EXPECT_TRUE(index.by_path().empty());
  // nullopt means that no other path lost its id to this one.
  EXPECT_EQ(index.upsert(entry("notes/a.md", declared(kIdA), {"work"}, {"urgent"})), std::nullopt);

  ASSERT_TRUE(index.contains("notes/a.md"));
  const IndexEntry& stored = index.by_path().at("notes/a.md");
  EXPECT_EQ(stored.path, fs::path("notes/a.md"));
  EXPECT_EQ(stored.stable_id, declared(kIdA));
  EXPECT_EQ(stored.indexed_at, clock.wall_now());
  EXPECT_EQ(owner_of(index, kIdA), fs::path("notes/a.md"));
  EXPECT_EQ(workspace_paths(index, "work"), FileIndex::PathSet{"notes/a.md"});
  EXPECT_EQ(tag_paths(index, "urgent"), FileIndex::PathSet{"notes/a.md"});
}

TEST(FileIndexTest, StoringTheSamePathAgainMovesItBetweenNames) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("a.md", declared(kIdA), {"old", "kept"}, {"gone"})));
  // Going from {old, kept} to {kept, new} must take the path out of "old", leave it in "kept" and
  // add it to "new". Nothing is displaced, since the id already belonged to this path.
  EXPECT_EQ(index.upsert(entry("a.md", declared(kIdA), {"kept", "new"}, {})), std::nullopt);

  EXPECT_EQ(index.by_path().size(), 1u);
  EXPECT_EQ(owner_of(index, kIdA), fs::path("a.md"));
  // Names the file lost keep an empty set until pruned.
  ASSERT_TRUE(index.by_workspace().contains("old"));
  EXPECT_TRUE(workspace_paths(index, "old").empty());
  EXPECT_TRUE(tag_paths(index, "gone").empty());
  EXPECT_EQ(workspace_paths(index, "kept"), FileIndex::PathSet{"a.md"});
  EXPECT_EQ(workspace_paths(index, "new"), FileIndex::PathSet{"a.md"});

  // Pruning is a step of its own: it drops the emptied "old" and "gone", while "kept" survives
  // because it still holds a.md.
  index.prune_empty_sets();
  EXPECT_FALSE(index.by_workspace().contains("old"));
  EXPECT_FALSE(index.by_tag().contains("gone"));
  EXPECT_TRUE(index.by_workspace().contains("kept"));
}

TEST(FileIndexTest, SamePathWithAnotherIdDropsTheOldId) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("a.md", declared(kIdA))));
  // The id given up belonged to this same path, so there is no displaced path to report.
  EXPECT_EQ(index.upsert(entry("a.md", declared(kIdB))), std::nullopt);
  EXPECT_EQ(owner_of(index, kIdA), std::nullopt);
  EXPECT_EQ(owner_of(index, kIdB), fs::path("a.md"));
  // One key is left, so the old id was erased and not merely pointed elsewhere.
  EXPECT_EQ(index.by_id().size(), 1u);
}

TEST(FileIndexTest, TakeoverOfAnIdNamesTheOtherPathWhichKeepsItsEntry) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("first.md", declared(kIdA), {"work"})));
  EXPECT_EQ(index.upsert(entry("second.md", declared(kIdA))),
            (DisplacedId{.displaced_path = "first.md", .id = kIdA}));

  EXPECT_EQ(owner_of(index, kIdA), fs::path("second.md"));
  // Two entries may carry the same id while by_id() names just one of them. Code that goes from an
  // entry's id to its path can therefore arrive at another file.
  ASSERT_TRUE(index.contains("first.md"));
  EXPECT_EQ(index.by_path().at("first.md").stable_id, declared(kIdA));
  EXPECT_EQ(workspace_paths(index, "work"), FileIndex::PathSet{"first.md"});

  // Whichever file was stored last owns the id.
  EXPECT_EQ(index.upsert(entry("first.md", declared(kIdA), {"work"})),
            (DisplacedId{.displaced_path = "second.md", .id = kIdA}));
  EXPECT_EQ(owner_of(index, kIdA), fs::path("first.md"));
}

TEST(FileIndexTest, TheDisplacedFileLeavingDoesNotUnindexTheCurrentOwner) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("first.md", declared(kIdA))));
  static_cast<void>(index.upsert(entry("second.md", declared(kIdA))));

  // The entry of first.md still carries the id, but by_id() points to second.md. Removal must
  // compare the owner before it erases the id.
  auto removed = index.remove("first.md");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->path, fs::path("first.md"));
  EXPECT_EQ(owner_of(index, kIdA), fs::path("second.md"));

  // Removing the owner itself releases the id.
  ASSERT_TRUE(index.remove("second.md"));
  EXPECT_TRUE(index.by_id().empty());
  EXPECT_TRUE(index.by_path().empty());
}

TEST(FileIndexTest, TheDisplacedFileChangingItsIdDoesNotUnindexTheCurrentOwner) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("first.md", declared(kIdA))));
  static_cast<void>(index.upsert(entry("second.md", declared(kIdA))));

  // Replacing an entry gives up its old id under the same condition as removal: only if by_id()
  // still names this path.
  EXPECT_EQ(index.upsert(entry("first.md", declared(kIdB))), std::nullopt);
  EXPECT_EQ(owner_of(index, kIdA), fs::path("second.md"));
  EXPECT_EQ(owner_of(index, kIdB), fs::path("first.md"));
}

TEST(FileIndexTest, RemovingTakesThePathOutOfItsNamesAndAnUnindexedPathChangesNothing) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("a.md", declared(kIdA), {"work"}, {"urgent"})));
  static_cast<void>(index.upsert(entry("b.md", declared(kIdB), {"work"})));

  EXPECT_EQ(index.remove("missing.md"), std::nullopt);
  EXPECT_EQ(index.by_path().size(), 2u);
  EXPECT_EQ(index.by_id().size(), 2u);

  ASSERT_TRUE(index.remove("a.md"));
  EXPECT_FALSE(index.contains("a.md"));
  EXPECT_EQ(owner_of(index, kIdA), std::nullopt);
  EXPECT_EQ(workspace_paths(index, "work"), FileIndex::PathSet{"b.md"});
  // Removal, like a second upsert, leaves the emptied name in place until prune_empty_sets() runs.
  ASSERT_TRUE(index.by_tag().contains("urgent"));
  EXPECT_TRUE(tag_paths(index, "urgent").empty());
}

TEST(FileIndexTest, RenameMovesTheEntryWithItsIdAndNames) {
  test::ManualClock clock;
  FileIndex index(clock);
  static_cast<void>(index.upsert(entry("old.md", declared(kIdA), {"work"})));
  // Moves the clock away from the time of the upsert, so the check of indexed_at below shows that
  // rename stamps the entry again.
  clock.advance(std::chrono::seconds(5));

  ASSERT_TRUE(index.rename("old.md", "new.md"));
  EXPECT_FALSE(index.contains("old.md"));
  ASSERT_TRUE(index.contains("new.md"));
  const IndexEntry& moved = index.by_path().at("new.md");
  EXPECT_EQ(moved.stable_id, declared(kIdA));
  EXPECT_EQ(moved.indexed_at, clock.wall_now());
  EXPECT_EQ(owner_of(index, kIdA), fs::path("new.md"));
  EXPECT_EQ(workspace_paths(index, "work"), FileIndex::PathSet{"new.md"});
}

TEST(FileIndexTest, RenamingAnUnindexedPathFails) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("a.md", declared(kIdA))));
  // The target is an indexed path on purpose: a rename that cleared the target before it looked
  // for the source would lose a.md.
  auto renamed = index.rename("notes/missing.md", "a.md");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().kind(), ErrorKind::Index);
  EXPECT_EQ(renamed.error().display(), "index: cannot rename: notes/missing.md not in index");
  EXPECT_EQ(owner_of(index, kIdA), fs::path("a.md"));
  EXPECT_EQ(index.by_path().size(), 1u);
}

TEST(FileIndexTest, RenamingOntoAnIndexedPathReplacesThatEntry) {
  FileIndex index;
  static_cast<void>(index.upsert(entry("from.md", declared(kIdA), {"moving"})));
  // The target has an id, a workspace and a tag of its own, so anything left over from the
  // replaced entry would show in one of the three lookups.
  static_cast<void>(index.upsert(entry("to.md", declared(kIdB), {"replaced"}, {"old-tag"})));

  ASSERT_TRUE(index.rename("from.md", "to.md"));
  EXPECT_EQ(index.by_path().size(), 1u);
  EXPECT_EQ(index.by_path().at("to.md").stable_id, declared(kIdA));
  EXPECT_EQ(owner_of(index, kIdA), fs::path("to.md"));
  // The replaced entry's id is released, not handed to the moved file, which brings its own.
  EXPECT_EQ(owner_of(index, kIdB), std::nullopt);
  EXPECT_TRUE(workspace_paths(index, "replaced").empty());
  EXPECT_TRUE(tag_paths(index, "old-tag").empty());
  EXPECT_EQ(workspace_paths(index, "moving"), FileIndex::PathSet{"to.md"});
}

TEST(FileIndexTest, ComposedAndDecomposedPathsAreOneKey) {
  // Written as bytes so that no editor can turn one spelling into the other: the first is 14 bytes
  // long, the second 15.
  const std::string composed = "notes/caf\xC3\xA9.md";     // é as U+00E9
  const std::string decomposed = "notes/cafe\xCC\x81.md";  // e + U+0301
  struct Case {
    const char* label;
    std::string stored;
    std::string looked_up;
  };
  // Both directions are tried, since normalizing only on storing or only on lookup would pass one
  // of them.
  for (const Case& c : {Case{"stored composed", composed, decomposed}, Case{"stored decomposed", decomposed, composed}}) {
    SCOPED_TRACE(c.label);
    FileIndex index;
    static_cast<void>(index.upsert(entry(c.stored, declared(kIdA), {"work"})));
    EXPECT_TRUE(index.contains(c.looked_up));
    // The stored path and every key are the composed form.
    EXPECT_EQ(index.by_path().begin()->first, composed);
    EXPECT_EQ(index.by_path().begin()->second.path, fs::path(composed));
    EXPECT_EQ(owner_of(index, kIdA), fs::path(composed));
    EXPECT_EQ(workspace_paths(index, "work"), FileIndex::PathSet{composed});
    // Storing the other spelling replaces the entry rather than taking the id.
    EXPECT_EQ(index.upsert(entry(c.looked_up, declared(kIdA))), std::nullopt);
    EXPECT_EQ(index.by_path().size(), 1u);

    // The source of a rename is normalized too, or the other spelling would count as not indexed.
    ASSERT_TRUE(index.rename(c.looked_up, "moved.md"));
    EXPECT_TRUE(index.by_path().contains("moved.md"));
    EXPECT_TRUE(index.remove("moved.md"));
    EXPECT_TRUE(index.by_path().empty());
  }
}

TEST(FileIndexTest, IdsAreKeyedByTheirText) {
  FileIndex index;
  // The real time will do here, because only the form of the id is checked.
  const StableId generated = StableId::generate(std::chrono::system_clock::now());
  const std::string& text = generated.as_str();
  ASSERT_EQ(text.size(), 36u);
  // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23 and make 36 characters
  // in all.
  for (const std::size_t hyphen : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[hyphen], '-');
  EXPECT_EQ(text[14], '7');  // version 7
  for (const char c : text) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
  EXPECT_TRUE(generated.is_generated());

  static_cast<void>(index.upsert(entry("generated.md", generated)));
  EXPECT_EQ(owner_of(index, text), fs::path("generated.md"));

  const std::string unhyphenated = "550e8400e29b41d4a716446655440000";
  static_cast<void>(index.upsert(entry("declared.md", declared(unhyphenated))));
  EXPECT_EQ(owner_of(index, unhyphenated), fs::path("declared.md"));
  // The same digits with hyphens are another text and so another key: the index does not bring ids
  // to a common form.
  EXPECT_EQ(owner_of(index, "550e8400-e29b-41d4-a716-446655440000"), std::nullopt);
  EXPECT_FALSE(declared(unhyphenated).is_generated());
}

}  // namespace
}  // namespace mw
