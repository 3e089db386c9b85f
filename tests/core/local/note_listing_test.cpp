#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {
namespace {

struct Listed {
  std::string note_id;
  std::string path;

  bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& listed, std::ostream* out) { *out << listed.path << listed.note_id; }

class NoteListingTest : public ::testing::Test {
 protected:
  NoteListingTest() : backend_(open()) {}

  static LocalBackend open() {
    auto db = Db::memory();
    EXPECT_TRUE(db) << db.error();
    return LocalBackend(std::move(*db));
  }

  std::string directory(const std::string& parent, const std::string& name) {
    auto added = ops().add_directory({.parent_id = parent, .name = name});
    EXPECT_TRUE(added) << added.error();
    return added ? added->id : std::string();
  }

  void note(const std::string& directory_id, const std::string& name) {
    auto added = ops().add_note({.directory_id = directory_id, .name = name});
    EXPECT_TRUE(added) << added.error();
  }

  // The walk as the operations give it: a directory's notes, then each
  // child's walk, one pair of statements per directory.
  void walk(const std::string& id, const std::string& path, unsigned depth, unsigned max_depth, bool recursive,
            std::vector<Listed>& out) {
    if (depth > max_depth) return;
    auto notes = ops().fetch_notes({.directory_id = id});
    ASSERT_TRUE(notes) << notes.error();
    for (const Note& listed : *notes) out.push_back({listed.id, path});
    if (!recursive) return;
    auto children = ops().fetch_directories({.parent_id = id});
    ASSERT_TRUE(children) << children.error();
    for (const Directory& child : *children) walk(child.id, path + child.name + "/", depth + 1, max_depth, true, out);
  }

  std::vector<Listed> listing(const std::string& start, bool recursive, unsigned max_depth, std::size_t limit) {
    auto listed = list_notes_below(backend_, start, recursive, max_depth, limit);
    EXPECT_TRUE(listed) << listed.error();
    std::vector<Listed> out;
    if (listed) {
      for (const auto& entry : listed->notes) out.push_back({entry.note.id, listed->directory_paths[entry.directory]});
    }
    return out;
  }

  CoreBackend& ops() { return backend_; }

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
  ASSERT_TRUE(ops().move_directory({.directory_id = moved, .parent_id = b}));
  note(deep, "deep 2");

  struct Case {
    std::string start;
    bool recursive;
    unsigned max_depth;
    std::size_t limit;
  };
  const std::vector<Case> cases = {
      {root, true, 100, 10'000}, {root, false, 100, 10'000}, {b, true, 100, 10'000}, {root, true, 1, 10'000},
      {root, true, 0, 10'000},   {root, true, 100, 4},       {root, true, 100, 0},   {deep, true, 100, 10'000},
  };
  for (const Case& c : cases) {
    std::vector<Listed> expected;
    walk(c.start, "/", 0, c.max_depth, c.recursive, expected);
    if (expected.size() > c.limit) expected.resize(c.limit);
    EXPECT_EQ(listing(c.start, c.recursive, c.max_depth, c.limit), expected)
        << c.start << " recursive " << c.recursive << " depth " << c.max_depth << " limit " << c.limit;
  }
  EXPECT_EQ(listing(root, true, 100, 10'000).size(), 9u);
}

TEST_F(NoteListingTest, AnUnknownStartListsNothingAndABadOneIsRefused) {
  note(ops().root_id(), "one");
  EXPECT_TRUE(listing("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", true, 100, 10).empty());
  auto refused = list_notes_below(backend_, "not-a-uuid", true, 100, 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

}  // namespace
}  // namespace mw::local
