/*
 * Checks the reads that cross a notebook's folders: the listing below a folder, the whole tree,
 * the parent chain, search by name and the most recent notes. Each test gets its own in-memory
 * database, fills it through the backend's operations, and then calls the function under test on
 * the same backend. The listing is held against a plain recursive walk made of those operations,
 * the other reads against results written out by hand. States the operations would not produce,
 * such as a folder cycle or two equal change times, are put in by direct SQL updates after the
 * rows exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local {
namespace {

struct Listed {
  std::string note_id;
  std::string path;

  bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Listed; without it a failed comparison would print raw bytes.
void PrintTo(const Listed& listed, std::ostream* out) { *out << listed.path << listed.note_id; }

class NoteListingTest : public ::testing::Test {
 protected:
  NoteListingTest() : backend_(open()) {}

  // Static because it runs in the constructor's initializer list, before any member exists. It
  // returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  static LocalBackend open() {
    auto db = Db::memory();
    EXPECT_TRUE(db) << db.error();
    return LocalBackend(std::move(*db));
  }

  // Answers the new folder's id. A failed add is recorded as a test failure and gives an empty id,
  // so the test runs on.
  std::string directory(const std::string& parent, const std::string& name) {
    auto added = ops().add_directory({.parent_id = parent, .name = name});
    EXPECT_TRUE(added) << added.error();
    return added ? added->id : std::string();
  }

  std::string note(const std::string& directory_id, const std::string& name) {
    auto added = ops().add_note({.directory_id = directory_id, .name = name});
    EXPECT_TRUE(added) << added.error();
    return added ? added->id : std::string();
  }

  // The walk as the operations give it: a directory's notes, then each
  // child's walk, one pair of statements per directory.
  void walk(const std::string& id, const std::string& path, unsigned depth, unsigned max_depth, bool recursive,
            std::vector<Listed>& out) {
    // The start has depth 0, so a max_depth of 0 still gives the start's own notes and 1 adds
    // those of its direct children.
    if (depth > max_depth) return;
    auto notes = ops().fetch_notes({.directory_id = id});
    ASSERT_TRUE(notes) << notes.error();
    // A folder's own notes come before anything from its children; the listing has to keep that
    // order too.
    for (const Note& listed : *notes) out.push_back({listed.id, path});
    if (!recursive) return;
    auto children = ops().fetch_directories({.parent_id = id});
    ASSERT_TRUE(children) << children.error();
    // Paths are relative to the start, which is "/": from the root, the folder "Tief ü" in B is
    // "/B/Tief ü/". An ASSERT that fails in a child's walk ends only that call, and the callers go
    // on.
    for (const Directory& child : *children) walk(child.id, path + child.name + "/", depth + 1, max_depth, true, out);
  }

  std::vector<Listed> listing(const std::string& start, bool recursive, unsigned max_depth, std::size_t limit) {
    auto listed = list_notes_below(backend_, start, recursive, max_depth, limit);
    EXPECT_TRUE(listed) << listed.error();
    std::vector<Listed> out;
    if (listed) {
      // An entry holds its folder as an index into directory_paths; resolving it here gives the
      // same shape as walk(), so the two compare directly.
      for (const auto& entry : listed->notes) out.push_back({entry.note.id, listed->directory_paths[entry.directory]});
    }
    return out;
  }

  // Helpers write through the general CoreBackend interface, while the functions under test take
  // the LocalBackend itself.
  CoreBackend& ops() { return backend_; }

  // A parent link the store would refuse to make.
  void set_parent(const std::string& id, const std::string& parent) {
    ASSERT_TRUE(backend_.db().storage().execute(
        sql::update("Directory").set("parent_id", parent).where(sql::eq("id", id)).build()));
  }

  // Replaces the time the store gave the note, so that a test can fix the order and make exact
  // ties without depending on the clock.
  void set_updated_at(const std::string& id, const std::string& at) {
    ASSERT_TRUE(
        backend_.db().storage().execute(sql::update("Note").set("updated_at", at).where(sql::eq("id", id)).build()));
  }

  // The names search_notes_by_name finds, sorted: it gives no order.
  std::vector<std::string> found(const std::string& query) {
    auto notes = search_notes_by_name(backend_, query);
    EXPECT_TRUE(notes) << notes.error();
    std::vector<std::string> names;
    for (const Note& n : notes.value_or(std::vector<Note>{})) names.push_back(n.name);
    // Sorted by bytes, so expected lists must be written that way: "PLANNING" before "Project
    // plan", "a_b" before "axb".
    std::ranges::sort(names);
    return names;
  }

  // Keeps the order as answered, unlike found(), because here the order is what is tested.
  std::vector<std::string> recent(std::uint32_t limit) {
    auto notes = fetch_recent_notes(backend_, limit);
    EXPECT_TRUE(notes) << notes.error();
    std::vector<std::string> ids;
    for (const Note& n : notes.value_or(std::vector<Note>{})) ids.push_back(n.id);
    return ids;
  }

  // The tree as "<folder> in <its parent>" for each folder and "note <name>
  // in <folder>" for its notes, as read_directory_tree answers it.
  std::vector<std::string> tree_outline(const std::string& start) {
    // A failed read also gives an empty outline, but only after the EXPECT has failed the test; an
    // empty outline in a passing test means a tree with nothing in it.
    auto tree = read_directory_tree(backend_, start);
    EXPECT_TRUE(tree) << tree.error();
    std::vector<std::string> out;
    if (!tree) return out;
    for (const Note& n : tree->notes) out.push_back("note " + n.name + " in start");
    for (const DirectoryTree::Folder& folder : tree->folders) {
      // A parent of 0 is the start, which has no entry in folders; other values count from one.
      // With folders B, deep, moved, A, the folder "moved" has parent 2, which is folders[1],
      // "deep".
      const std::string parent = folder.parent == 0 ? "start" : tree->folders[folder.parent - 1].directory.name;
      out.push_back(folder.directory.name + " in " + parent);
      for (const Note& n : folder.notes) out.push_back("note " + n.name + " in " + folder.directory.name);
    }
    return out;
  }

  LocalBackend backend_;
};

TEST_F(NoteListingTest, GivesTheOrderAndPathsOfTheWalkThroughTheOperations) {
  const std::string root = ops().root_id();
  // Made out of order, moved and nested, so that neither names nor
  // creation order alone give the walk.
  const std::string b = directory(root, "B");
  note(root, "root 1");
  const std::string a = directory(root, "A");
  const std::string deep = directory(b, "Tief ü");
  note(deep, "deep 1");
  note(b, "b 1");
  note(a, "a 1");
  const std::string c = directory(a, "C");
  note(c, "c 1");
  note(root, "root 2");
  note(b, "b 2");
  const std::string moved = directory(c, "moved");
  note(moved, "m 1");
  // The move has to carry the note inside along: "m 1" is now listed under "/B/moved/" and no
  // longer under "/A/C/moved/".
  ASSERT_TRUE(ops().move_directory({.directory_id = moved, .parent_id = b}));
  note(deep, "deep 2");

  struct Case {
    std::string start;
    bool recursive;
    unsigned max_depth;
    std::size_t limit;
  };
  // From the root, depth 1 leaves out "Tief ü", "moved" and C, and depth 0 gives just the root's
  // two notes, the same as without recursion. The last case starts at a nested folder, whose own
  // notes then have the path "/".
  const std::vector<Case> cases = {
      {root, true, 100, 10'000}, {root, false, 100, 10'000}, {b, true, 100, 10'000}, {root, true, 1, 10'000},
      {root, true, 0, 10'000},   {root, true, 100, 4},       {root, true, 100, 0},   {deep, true, 100, 10'000},
  };
  for (const Case& c : cases) {
    std::vector<Listed> expected;
    walk(c.start, "/", 0, c.max_depth, c.recursive, expected);
    // The operations know no limit, so the walk is cut afterwards. The limit counts notes, not
    // folders, and 0 leaves nothing.
    if (expected.size() > c.limit) expected.resize(c.limit);
    EXPECT_EQ(listing(c.start, c.recursive, c.max_depth, c.limit), expected)
        << c.start << " recursive " << c.recursive << " depth " << c.max_depth << " limit " << c.limit;
  }
  // Guards against both sides agreeing on too little: nine notes were made above, and all must be
  // there.
  EXPECT_EQ(listing(root, true, 100, 10'000).size(), 9u);
}

TEST_F(NoteListingTest, AnUnknownStartListsNothingAndABadOneIsRefused) {
  note(ops().root_id(), "one");
  // A well-formed id that no folder has is no error: listing() also expects success, so this is an
  // empty answer and not a failed one.
  EXPECT_TRUE(listing("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", true, 100, 10).empty());
  auto refused = list_notes_below(backend_, "not-a-uuid", true, 100, 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

TEST_F(NoteListingTest, AStoredCycleThroughTheStartListsEachDirectoryOnce) {
  const std::string x = directory(ops().root_id(), "X");
  const std::string y = directory(x, "Y");
  note(x, "x 1");
  note(y, "y 1");
  // X now hangs below Y and Y below X. From X the way down reaches Y and then X again, where it
  // has to stop; otherwise the two notes would repeat until the limit of 10.
  set_parent(x, y);
  const std::vector<Listed> expected = {{"", "/"}, {"", "/Y/"}};
  std::vector<Listed> listed = listing(x, true, 100, 10);
  // The generated ids are blanked, which leaves paths, order and count to compare.
  for (Listed& entry : listed) entry.note_id.clear();
  EXPECT_EQ(listed, expected);
}

TEST_F(NoteListingTest, TheTreeGivesEveryFolderWithItsParentAndNotesInStoreOrder) {
  const std::string root = ops().root_id();
  const std::string b = directory(root, "B");
  const std::string a = directory(root, "A");
  const std::string deep = directory(b, "deep");
  note(deep, "d1");
  note(root, "r1");
  note(b, "b1");
  note(deep, "d2");
  const std::string moved = directory(a, "moved");
  note(moved, "m1");
  ASSERT_TRUE(ops().move_directory({.directory_id = moved, .parent_id = deep}));

  // Each folder is followed by its whole subtree before its next sibling, and siblings keep the
  // store's order: B was made first and so comes before A.
  EXPECT_EQ(tree_outline(root),
            (std::vector<std::string>{"note r1 in start", "B in start", "note b1 in B", "deep in B", "note d1 in deep",
                                      "note d2 in deep", "moved in deep", "note m1 in moved", "A in start"}));
  EXPECT_EQ(tree_outline(deep),
            (std::vector<std::string>{"note d1 in start", "note d2 in start", "moved in start", "note m1 in moved"}));
  EXPECT_TRUE(tree_outline("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b").empty());

  // Another spelling of the start's id finds the same tree.
  std::string upper = b;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(tree_outline(upper), tree_outline(b));
  auto refused = read_directory_tree(backend_, "not-a-uuid");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

TEST_F(NoteListingTest, TheTreeAndTheParentChainRefuseAStoredCycle) {
  const std::string root = ops().root_id();
  struct Case {
    const char* name;
    int size;  // directories in the cycle
  };
  for (const Case& c : {Case{"self-parent", 1}, Case{"two directories", 2}, Case{"three directories", 3}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> cycle{directory(root, std::string(c.name) + " 0")};
    for (int i = 1; i < c.size; ++i)
      cycle.push_back(directory(cycle.back(), std::string(c.name) + " " + std::to_string(i)));
    // Closes the ring: with size 3 the chain 0, 1, 2 gets 2 as the parent of 0, and with size 1
    // the folder becomes its own parent. Folder 0 thereby leaves the root, which is why the root's
    // tree can still be read at the end.
    set_parent(cycle.front(), cycle.back());
    for (const std::string& member : cycle) {
      auto tree = read_directory_tree(backend_, member);
      ASSERT_FALSE(tree);
      EXPECT_EQ(tree.error().kind(), ErrorKind::Database);
      // Whichever member the read starts from is the one named, as the way down comes back to the
      // start first. For the parent chain only the start of the message is checked.
      EXPECT_EQ(tree.error().display(), "sqlite: directory cycle at " + member);
      auto below = is_directory_below(backend_, member, root);
      ASSERT_FALSE(below);
      EXPECT_EQ(below.error().kind(), ErrorKind::Database);
      EXPECT_TRUE(below.error().display().starts_with("sqlite: directory cycle at ")) << below.error();
    }
  }
  EXPECT_TRUE(read_directory_tree(backend_, root)) << "the cycles are no part of the root's tree";
}

TEST_F(NoteListingTest, TheParentChainEndsAtTheRootOrTheAncestor) {
  const std::string root = ops().root_id();
  const std::string a = directory(root, "A");
  const std::string b = directory(a, "B");
  const auto below = [&](const std::string& id, const std::string& ancestor) {
    auto answer = is_directory_below(backend_, id, ancestor);
    EXPECT_TRUE(answer) << answer.error();
    return answer && *answer;
  };
  EXPECT_TRUE(below(b, root));
  EXPECT_TRUE(below(b, a));
  EXPECT_FALSE(below(a, b));
  EXPECT_FALSE(below(root, a));
  EXPECT_FALSE(below(b, b)) << "a directory is not below itself";
  // The ancestor is only compared, never checked as an id, so odd text gives a plain false; the
  // first id is checked and refused, as shown at the end.
  EXPECT_FALSE(below(b, "no uuid at all"));

  // A parent that names no directory: known only once the walk needs it.
  const std::string orphan = directory("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "orphan");
  // The orphan's stored parent id already matches, so the missing parent row is not needed.
  EXPECT_TRUE(below(orphan, "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"));
  // Asked about the root instead, the orphan's chain has to go on through a parent that has no
  // row; the second id has no row of its own.
  for (const std::string& id : {orphan, std::string("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c")}) {
    auto missing = is_directory_below(backend_, id, root);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(is_missing_row(missing.error())) << missing.error();
  }
  auto refused = is_directory_below(backend_, "not-a-uuid", root);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

TEST_F(NoteListingTest, NamesAreFoldedInEveryScriptAndTheQueryKeepsItsWildcards) {
  // SQLite's built-in LIKE folds only ASCII letters, so the accented and Greek names show that
  // folding goes further here.
  for (const char* name : {"Project plan", "PLANNING", "été", "ΣΟΦΙΑ", "100% done", "a_b", "axb"}) {
    note(ops().root_id(), name);
  }
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"plan", {"PLANNING", "Project plan"}},
      {"ÉTÉ", {"été"}},
      {"σοφια", {"ΣΟΦΙΑ"}},
      {"0%d", {"100% done"}},
      {"a_b", {"a_b", "axb"}},
      {"'; DROP TABLE Note; --", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.query), c.names) << c.query;
  // Every name has at least one character, so both wildcards match all seven. This also shows that
  // the query with DROP TABLE ran as mere text.
  EXPECT_EQ(found("_").size(), 7u);
  EXPECT_EQ(found("%").size(), 7u);
}

TEST_F(NoteListingTest, RecentNotesAreTheNewestChangesWithEqualTimesInIdOrder) {
  const std::string older = note(ops().root_id(), "older");
  const std::string newest = note(ops().root_id(), "newest");
  const std::string tie_first = note(ops().root_id(), "tie one");
  const std::string tie_second = note(ops().root_id(), "tie two");
  set_updated_at(older, "2024-01-01T00:00:00.000000000Z");
  set_updated_at(newest, "2024-03-01T00:00:00.000000000Z");
  set_updated_at(tie_first, "2024-02-01T00:00:00.000000000Z");
  set_updated_at(tie_second, "2024-02-01T00:00:00.000000000Z");
  // Created in this order, so the second tie has the greater time-ordered id.
  ASSERT_LT(tie_first, tie_second);

  // Equal times put the greater id first, so the later tie leads. A limit of 2 cuts between the
  // ties and keeps that one, and 0 means no notes, not no limit.
  EXPECT_EQ(recent(10), (std::vector<std::string>{newest, tie_second, tie_first, older}));
  EXPECT_EQ(recent(2), (std::vector<std::string>{newest, tie_second}));
  EXPECT_TRUE(recent(0).empty());
}

}  // namespace
}  // namespace mw::local
