// The note tree, the descendant test, the name search and the recent notes,
// as the application calls them: through the C entries, on a single-file
// notebook in a temporary home.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiNote;
using ffi::FfiTreeItem;


// Asks the notebook four read questions through the C calls and checks the answers as well as the
// kinds of error. The outer fixture wraps the calls into Finished results, where code 0 carries an
// answer and code 1 an error; the inner fixture opens a notebook and fills it. Tests reach that
// notebook by two ways: the C calls under test, and on_notebook, which works on the backend
// directly to add folders, set sort orders or plant a broken link. Ids returned while filling are
// kept and compared with what the C calls list later.
class TreeUnopened : public BoundaryTest {
 protected:
  // The answer is a small integer, so it is read from Finished::number as 0 or 1; the other three
  // wrappers return a buffer that value<T>() decodes.
  Finished descendant(std::string_view directory_id, std::string_view ancestor_id) {
    return finish_i8(mw_core_is_descendant(core(), text(directory_id), text(ancestor_id)));
  }
  Finished tree(std::string_view start_id) { return finish_buffer(mw_core_get_tree(core(), text(start_id))); }
  Finished search(std::string_view query) { return finish_buffer(mw_core_search_notes(core(), text(query))); }
  Finished recent(std::uint32_t limit) { return finish_buffer(mw_core_get_recent_notes(core(), limit)); }
};

// Equal ids give 0 and an empty query gives an empty list while no notebook is open. Moving the
// notebook check ahead of these two shortcuts would turn both answers into NotInitialized.
TEST_F(TreeUnopened, OnlyTheAnswersThatNeedNoNotebookAreGiven) {
  const Finished same = descendant(unknown_id, unknown_id);
  ASSERT_EQ(same.code, 0) << same.error().display();
  EXPECT_EQ(same.number, 0);
  const Finished empty = search("");
  ASSERT_EQ(empty.code, 0) << empty.error().display();
  EXPECT_TRUE(empty.value<std::vector<FfiNote>>().empty());

  // The calls run while this list is built, and the loop below only examines their results. The
  // two ids must differ and the query must have text, or the shortcuts above would answer instead
  // of the refusal.
  const std::vector<std::pair<std::string, Finished>> guarded = {
      {"is_descendant", descendant(unknown_id, other_unknown_id)},
      {"get_tree", tree(unknown_id)},
      {"search_notes", search("plan")},
      {"get_recent_notes", recent(3)},
  };
  for (const auto& [method, finished] : guarded) {
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error().kind, FfiErrorKind::NotInitialized) << method;
  }
}

class Tree : public TreeUnopened {
 protected:
  // The notebook is adopted first because the root id is read from it. The tests hang their
  // folders and notes below root_, so it has to be filled before a test body starts.
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    fs::create_directories(notes_);
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
  }

  // The id leaves the lambda through the captured string. A failing ASSERT returns from the lambda
  // alone, so a refused folder is recorded as a failure and the caller gets an empty id.
  std::string directory(const std::string& parent, const std::string& name) {
    std::string id;
    on_notebook([&](local::LocalBackend& notebook) {
      auto added = notebook.add_directory({.parent_id = parent, .name = name});
      ASSERT_TRUE(added) << added.error().display();
      id = added->id;
    });
    return id;
  }

  // A note made through the entry, with its own file; its id.
  std::string note(const std::string& directory_id, const std::string& name) {
    // The counter gives note1.md, note2.md and so on, so notes made within one test do not share a
    // file, whatever their names or folders.
    const fs::path path = notes_ / ("note" + std::to_string(++made_) + ".md");
    const Finished made =
        finish_buffer(mw_core_create_note(core(), text(directory_id), text(name), text(path.string())));
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string. The code is therefore tested again before the result is decoded.
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 ? made.value<FfiNote>().id : std::string();
  }

  std::vector<FfiTreeItem> items(std::string_view start_id) {
    const Finished finished = tree(start_id);
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiTreeItem>>();
  }

  // Each item as its kind and name: "dir A", "note p".
  std::vector<std::string> outline(std::string_view start_id) {
    std::vector<std::string> out;
    for (const FfiTreeItem& item : items(start_id)) {
      // The variant holds one alternative at a time, so an item adds at most one line and the
      // outline keeps the order of the answer.
      if (const auto* d = std::get_if<FfiTreeItem::Directory>(&item.value)) out.push_back("dir " + d->directory.name);
      if (const auto* n = std::get_if<FfiTreeItem::Note>(&item.value)) out.push_back("note " + n->note.name);
    }
    return out;
  }

  // Keeps the order of the answer, which the recent notes test depends on.
  std::vector<std::string> names(const Finished& finished) {
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    std::vector<std::string> out;
    for (const FfiNote& note : finished.value<std::vector<FfiNote>>()) out.push_back(note.name);
    return out;
  }

  // For answers whose order is not under test. The sort compares bytes, so expected lists must be
  // written in byte order, with capitals ahead of small letters and accented letters last.
  std::vector<std::string> sorted_names(const Finished& finished) {
    std::vector<std::string> out = names(finished);
    std::ranges::sort(out);
    return out;
  }

  // Plants a parent link the store would refuse to make.
  void set_parent(const std::string& directory_id, const std::string& parent_id) {
    // Writes the Directory row with a built SQL statement, past the backend's own folder
    // operations, so the link is stored even when it closes a loop.
    on_notebook([&](local::LocalBackend& notebook) {
      auto updated = notebook.db().storage().execute(local::sql::update("Directory")
                                                         .set("parent_id", parent_id)
                                                         .where(local::sql::eq("id", directory_id))
                                                         .build());
      ASSERT_TRUE(updated) << updated.error().display();
    });
  }

  // Looks for a fragment, not the whole message, so the text around it may differ. The ASSERT
  // keeps error() from being read on a call that succeeded, but it leaves only this helper and the
  // test goes on.
  static void expect_cycle(const Finished& finished, std::string_view what) {
    ASSERT_EQ(finished.code, 1) << what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, FfiErrorKind::DatabaseError) << what;
    EXPECT_NE(error.message.find("directory cycle at "), std::string::npos) << what << ": " << error.message;
  }

  static void expect_invalid_uuid(const Finished& finished, std::string_view what) {
    ASSERT_EQ(finished.code, 1) << what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput) << what;
    EXPECT_TRUE(error.message.starts_with("validation error: invalid UUID format: ")) << what << ": " << error.message;
  }

  // dir_ belongs to a base class, so it is already constructed when this initializer runs.
  fs::path notes_ = dir_ / "notes";
  std::string root_;
  int made_ = 0;
};

TEST_F(Tree, TheTreeListsEachFoldersSubtreeBeforeItsOwnNotesWhateverTheSortOrder) {
  const std::string a = directory(root_, "A");
  const std::string a1 = directory(a, "A1");
  const std::string p = note(a1, "p");
  const std::string q = note(a, "q");
  const std::string b = directory(root_, "B");
  const std::string r = note(b, "r");
  const std::string s = note(root_, "s");
  const std::string t = note(root_, "t");
  // The walk goes depth first: A, then its subfolder A1 with p, and only then A's own note q. B
  // and r follow, and the root's own notes s and t close the list.
  const std::vector<std::string> expected = {"dir A", "dir A1", "note p", "note q",
                                             "dir B", "note r", "note s", "note t"};

  // Each assignment ranks the items against their order in the store.
  const auto assign = [&](std::int64_t first, std::int64_t step) {
    on_notebook([&](local::LocalBackend& notebook) {
      std::int64_t order = first;
      for (const std::string& id : {a, a1, b}) {
        ASSERT_TRUE(notebook.reorder_directory({.directory_id = id, .sort_order = order}));
        order += step;
      }
      for (const std::string& id : {p, q, r, s, t}) {
        ASSERT_TRUE(notebook.reorder_note({.note_id = id, .sort_order = order}));
        order += step;
      }
    });
  };
  // A gets 100, A1 90, B 80, then p 70 down to t 30. By sort order alone the notes would precede
  // the folders and t would precede s, yet the outline must not change.
  assign(100, -10);
  EXPECT_EQ(outline(root_), expected) << "sort orders descending";
  // Now A gets -5, A1 2, B 9 and so on up to t with 44, which also covers a negative order.
  assign(-5, 7);
  EXPECT_EQ(outline(root_), expected) << "sort orders ascending";

  // The records themselves travel, not only their names.
  const std::vector<FfiTreeItem> listed = items(root_);
  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(listed.size(), 8u);
  const auto& a1_item = std::get<FfiTreeItem::Directory>(listed[1].value).directory;
  EXPECT_EQ(a1_item.id, a1);
  EXPECT_EQ(a1_item.parent_id, a);
  EXPECT_EQ(std::get<FfiTreeItem::Note>(listed[2].value).note.id, p);
  EXPECT_EQ(std::get<FfiTreeItem::Note>(listed[2].value).note.directory_id, a1);

  EXPECT_EQ(outline(a), (std::vector<std::string>{"dir A1", "note p", "note q"})) << "the start has no item";
  EXPECT_TRUE(outline(directory(b, "empty")).empty());
  // An id that matches no folder gives an empty list with code 0, just as an empty folder does.
  // Only text that is not a UUID is an error.
  EXPECT_TRUE(outline(unknown_id).empty());
  expect_invalid_uuid(tree("not-a-uuid"), "get_tree");
}

TEST_F(Tree, AStoredCycleEndsBothWalksWithAnError) {
  const std::string x = directory(root_, "X");
  const std::string y = directory(x, "Y");
  note(y, "inside");
  const std::string kept = note(root_, "kept");
  // Y already has X as parent, so this closes the loop X, Y, X and takes both off the root.
  set_parent(x, y);

  expect_cycle(tree(x), "get_tree from a directory on the cycle");
  // Going up from Y leads to X and back to Y, so the root is not reached and the walk has to
  // notice the repeat to end.
  expect_cycle(descendant(y, root_), "is_descendant up a cycle");
  // Cut off the root, the cycle is no part of its tree.
  EXPECT_EQ(outline(root_), (std::vector<std::string>{"note kept"}));

  // The shortest possible loop, where the first step up already returns to the start.
  const std::string self = directory(root_, "Self");
  set_parent(self, self);
  expect_cycle(tree(self), "get_tree of a directory that is its own parent");
}

TEST_F(Tree, DescendantFollowsTheParentsUpToTheRoot) {
  const std::string child = directory(root_, "child");
  const std::string grandchild = directory(child, "grandchild");
  const std::string other = directory(root_, "other");
  struct Case {
    std::string what;
    std::string directory_id;
    std::string ancestor_id;
    bool below;
  };
  const std::vector<Case> cases = {
      {"the same id", child, child, false},
      {"a child against its parent", child, root_, true},
      {"a grandchild against the root", grandchild, root_, true},
      {"a grandchild against its parent", grandchild, child, true},
      {"a parent against its child", child, grandchild, false},
      {"the root against another directory", root_, other, false},
      {"a sibling's child against the sibling", grandchild, other, false},
      {"a missing ancestor", grandchild, std::string(unknown_id), false},
  };
  for (const Case& c : cases) {
    const Finished finished = descendant(c.directory_id, c.ancestor_id);
    ASSERT_EQ(finished.code, 0) << c.what << ": " << finished.error().display();
    EXPECT_EQ(finished.number, c.below ? 1 : 0) << c.what;
  }

  // A missing start has no row to read a parent from, so it is an error. A missing ancestor, in
  // the table above, is merely not met on the way to the root and gives 0.
  const Finished missing = descendant(unknown_id, root_);
  ASSERT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error().kind, FfiErrorKind::DatabaseError);
  EXPECT_EQ(missing.error().message, "row conversion: not found");
  expect_invalid_uuid(descendant("not-a-uuid", root_), "is_descendant");
}

TEST_F(Tree, SearchFindsNamesInAnyCaseWithTheQuerysWildcards) {
  note(root_, "Project plan");
  const std::string planning_folder = directory(root_, "elsewhere");
  note(planning_folder, "PLANNING");
  note(root_, "été");
  const std::string aliased = note(root_, "Other");
  // The alias matches the query "plan" but the name "Other" does not. Its absence from that result
  // shows that aliases are not searched.
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.update_note_alias({.note_id = aliased, .alias = "plan"}));
  });
  const std::vector<std::string> every = {"Other", "PLANNING", "Project plan", "été"};
  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  // The wildcards work inside a match that may lie anywhere in the name: "_" needs one character
  // and so finds all four notes, and "p%n" finds both names having a p with an n later on. "ÉTÉ"
  // checks that case is ignored beyond ASCII.
  const std::vector<Case> cases = {
      {"plan", {"PLANNING", "Project plan"}}, {"ÉTÉ", {"été"}}, {"_", every},   {"%", every},
      {"p%n", {"PLANNING", "Project plan"}},  {"", {}},         {"absent", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_names(search(c.query)), c.found) << "query '" << c.query << "'";
}

TEST_F(Tree, RecentNotesComeNewestChangeFirst) {
  std::vector<std::string> ids;
  for (const char* name : {"one", "two", "three", "four", "five"}) ids.push_back(note(root_, name));
  EXPECT_EQ(names(recent(3)), (std::vector<std::string>{"five", "four", "three"}));
  // A limit of zero means no notes, not an unlimited list, and a limit above the number of notes
  // returns the five that exist.
  EXPECT_TRUE(names(recent(0)).empty());
  EXPECT_EQ(names(recent(100)).size(), 5u);

  // ids[1] is "two". Saving its content moves it to the front, which pushes "three" out of the
  // first three.
  const Finished saved = finish_void(mw_core_update_note_content(core(), text(ids[1]), text("# two\n\nchanged\n")));
  ASSERT_EQ(saved.code, 0) << saved.error().display();
  EXPECT_EQ(names(recent(3)), (std::vector<std::string>{"two", "five", "four"}));
}

}  // namespace
}  // namespace mw::test
