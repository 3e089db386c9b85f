// The sidebar tree's nodes and rows: levels built in sibling order, expanded
// folders filled in, and the rows the list draws, with their placeholders,
// the search over display names and the note filter.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "desktop/models/date.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_edits.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"

namespace mw::test::tree_model_tests {

using models::TreeItem;
using views::tree::IdSet;
using views::tree::TreeNode;
using views::tree::TreeOrder;
using views::tree::TreeRow;

// Fields not set here keep their defaults. The parent "root" is the id that the tests pass to
// build_tree(), so a folder made without a parent becomes a top-level node.
TreeItem folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  models::Directory directory;
  directory.id = id;
  directory.name = name;
  directory.parent_id = parent;
  return TreeItem::directory(directory);
}

// The defaults give an unpinned note without an alias at sort order 0. A missing alias and an
// empty one are different inputs; the notebook fixture below has a note with the empty one.
TreeItem note(const std::string& id, const std::string& name, const std::string& folder_id = "root",
              std::int64_t sort_order = 0, bool pinned = false, std::optional<std::string> alias = std::nullopt) {
  models::Note n;
  n.id = id;
  n.name = name;
  n.directory_id = folder_id;
  n.sort_order = sort_order;
  n.is_pinned = pinned;
  n.alias = std::move(alias);
  return TreeItem::note(n);
}

// Names are compared by the rules of a fixed locale, so the expected orders do not change with the
// language settings of the machine that runs the tests.
TreeOrder fixed_order() { return TreeOrder(icu::Locale("en_US")); }

// Placeholder rows are included with their prefixed ids, such as "empty-f", so a list of ids also
// shows where placeholders stand.
std::vector<std::string> ids_of(const std::vector<TreeRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id());
  return ids;
}

std::vector<std::string> ids_of(const std::vector<TreeItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

// Each row's id, indented two spaces per level.
std::vector<std::string> outline_of(const std::vector<TreeRow>& rows) {
  std::vector<std::string> lines;
  // A row at depth 2 with the id "c" becomes four spaces and "c". One list of strings thus checks
  // order, nesting and placeholders together.
  for (const auto& row : rows) lines.push_back(std::string(static_cast<std::size_t>(row.depth()) * 2, ' ') + row.id());
  return lines;
}

// A placeholder is named after its folder and stands in the same list, so the prefix keeps the two
// ids apart: folder "f1" and its row "empty-f1".
TEST(TreeRows, IdsAreTheNodesOrTheFoldersWithTheirPrefix) {
  const struct {
    const char* what;
    TreeRow row;
    std::string id;
    int depth;
  } cases[] = {
      {"a note", TreeRow::node(TreeNode::of(note("n1", "plan.md"), 2, false)), "n1", 2},
      {"a folder", TreeRow::node(TreeNode::of(folder("f1", "Work"), 0, true)), "f1", 0},
      {"a workspace",
       TreeRow::node(TreeNode::of(TreeItem::workspace(models::Workspace{"w1", "W", {}, {}, {}}, false), 0, false)),
       "workspace-w1", 0},
      {"empty", TreeRow::empty_placeholder("f1", 1), "empty-f1", 1},
      {"loading", TreeRow::loading_placeholder("f1", 3), "loading-f1", 3},
      {"failed", TreeRow::failed_placeholder("f1", 2), "failed-f1", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.row.id(), c.id);
    EXPECT_EQ(c.row.depth(), c.depth);
    // as_node() gives null for a placeholder, so callers have to test it, or is_node(), before
    // they read the item.
    EXPECT_EQ(c.row.as_node() != nullptr, c.row.is_node());
  }
}

TEST(TreeNodes, ALevelIsBuiltInSiblingOrderWithItsExpandedFlags) {
  // Folders come before notes, and a pinned note before an unpinned one. So "a" (Alpha) precedes
  // "b" (beta), and "p" precedes "n" although its name is zed and its sort order 5 against 0.
  const auto nodes = views::tree::build_nodes(
      {note("n", "Alpha"), folder("b", "beta"), note("p", "zed", "root", 5, true), folder("a", "Alpha")}, 2, {"b", "n"},
      fixed_order());
  ASSERT_EQ(nodes.size(), 4U);
  const std::vector<std::string> ids = {nodes[0].id, nodes[1].id, nodes[2].id, nodes[3].id};
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "p", "n"}));
  EXPECT_FALSE(nodes[0].is_expanded);
  EXPECT_TRUE(nodes[1].is_expanded);
  for (const auto& node : nodes) {
    EXPECT_EQ(node.depth, 2);
    // build_nodes() makes a single level, even for a folder marked as expanded. Filling in the
    // children is the separate step of attach_expanded_children().
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(node.id, node.item.id());
  }
  // Nothing expanded: the level a new tree starts with.
  for (const auto& node : views::tree::build_nodes({folder("b", "beta")}, 0, {}, fixed_order())) {
    EXPECT_FALSE(node.is_expanded);
  }
}

// The grouping does not sort: under "f" the notes n1 and n0 stay ahead of the folder g, as listed.
// Sibling order is applied when the nodes are built.
TEST(TreeNodes, GroupingByParentKeepsTheListsOrderAndOnlyNotesAndFolders) {
  const std::vector<TreeItem> items = {note("n1", "a", "f"),
                                       folder("f", "F"),
                                       note("orphan", "o", "missing"),
                                       TreeItem::section_header("s", "S", false),
                                       TreeItem::workspace(models::Workspace{"w", "W", {}, {}, {}}, true),
                                       note("n0", "b", "f"),
                                       folder("g", "G", "f")};
  const auto by_parent = views::tree::children_by_parent_id(items);
  // Three parents: "f", "root" and "missing". The section header and the workspace are dropped,
  // while the orphan is kept under the id of a parent that is not itself in the list.
  EXPECT_EQ(by_parent.size(), 3U);
  EXPECT_EQ(ids_of(by_parent.at("f")), (std::vector<std::string>{"n1", "n0", "g"}));
  EXPECT_EQ(ids_of(by_parent.at("root")), (std::vector<std::string>{"f"}));
  EXPECT_EQ(ids_of(by_parent.at("missing")), (std::vector<std::string>{"orphan"}));
  EXPECT_EQ(ids_of(views::tree::children_of("f", items)), (std::vector<std::string>{"n1", "n0", "g"}));
  EXPECT_TRUE(views::tree::children_of("nobody", items).empty());
}

// "shut" has a note in the list but is not expanded, so its node gets no children. "bare" is
// expanded and has nothing to hold. Depth counts from 0 for the root's children, which puts
// "in-inner", two folders down, at 2.
TEST(TreeNodes, OnlyExpandedFoldersGetChildrenAtEveryLevel) {
  const std::vector<TreeItem> items = {folder("open", "Open"),         folder("shut", "Shut"),
                                       note("in-shut", "x", "shut"),   folder("inner", "Inner", "open"),
                                       note("in-inner", "y", "inner"), note("in-open", "z", "open"),
                                       folder("bare", "Bare", "open")};
  const auto nodes = views::tree::build_tree(items, "root", {"open", "inner", "bare"}, fixed_order());
  ASSERT_EQ(nodes.size(), 2U);
  const auto& open = nodes[0];
  EXPECT_EQ(open.id, "open");
  ASSERT_EQ(open.children.size(), 3U);
  EXPECT_EQ(open.children[0].id, "bare");
  EXPECT_TRUE(open.children[0].children.empty());
  EXPECT_EQ(open.children[1].id, "inner");
  ASSERT_EQ(open.children[1].children.size(), 1U);
  EXPECT_EQ(open.children[1].children[0].id, "in-inner");
  EXPECT_EQ(open.children[1].children[0].depth, 2);
  EXPECT_EQ(open.children[2].id, "in-open");
  EXPECT_EQ(open.children[2].depth, 1);
  EXPECT_EQ(nodes[1].id, "shut");
  EXPECT_TRUE(nodes[1].children.empty());

  // Nothing expanded leaves the nodes as they were.
  auto untouched = views::tree::build_nodes({folder("open", "Open")}, 0, {}, fixed_order());
  // attach_expanded_children() changes the nodes it is given, so a copy is needed to compare with
  // afterwards.
  const auto before = untouched;
  views::tree::attach_expanded_children(untouched, {}, views::tree::children_by_parent_id(items), fixed_order());
  EXPECT_EQ(untouched, before);
}

// The root folder names itself as its parent. Were it counted among its own children, the open
// root would appear as a row inside itself; instead the level holds only "f" and "n".
TEST(TreeNodes, AFolderThatIsItsOwnParentIsNoChildOfItself) {
  const std::vector<TreeItem> items = {folder("root", "Notebook", "root"), folder("f", "F"), note("n", "n")};
  const IdSet expanded = {"root", "f"};
  EXPECT_EQ(ids_of(views::tree::children_of("root", items)), (std::vector<std::string>{"f", "n"}));
  const auto nodes = views::tree::build_tree(items, "root", expanded, fixed_order());
  EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", expanded, {})),
            (std::vector<std::string>{"f", "  empty-f", "n"}));
}

TEST(TreeNodes, ALoopOfParentsEndsWhereItStarted) {
  const std::vector<TreeItem> items = {folder("a", "A", "b"), folder("b", "B", "a")};
  const IdSet expanded = {"a", "b"};
  // Started by hand from "a", because neither folder hangs under the root and build_tree() would
  // not reach them.
  auto nodes = views::tree::build_nodes({items[0]}, 0, expanded, fixed_order());
  views::tree::attach_expanded_children(nodes, expanded, views::tree::children_by_parent_id(items), fixed_order());
  // The walk goes from a to b and to a once more, then stops: an id already met on the way down
  // gets no children. That second "a" is in the expanded set and has none, so it ends in an empty
  // placeholder at depth 3.
  EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", expanded, {})),
            (std::vector<std::string>{"a", "  b", "    a", "      empty-a"}));
}

// An open folder without children gets one placeholder: "loading" if its id is in the loading set,
// otherwise "empty". Loaded children take precedence, so a folder being fetched again keeps
// showing them. A closed folder gets no placeholder, and neither does a note whose id is in the
// expanded set.
TEST(TreeRows, EmptyTreesAndPlaceholders) {
  const std::vector<TreeItem> items = {folder("f", "Folder")};
  const struct {
    const char* what;
    std::vector<TreeItem> items;
    IdSet expanded;
    IdSet loading;
    std::vector<std::string> outline;
  } cases[] = {
      {"no children of the root", {}, {}, {}, {}},
      {"only items of another root", {note("n", "n", "elsewhere")}, {}, {}, {}},
      {"an expanded empty folder", items, {"f"}, {}, {"f", "  empty-f"}},
      {"an expanded folder still loading", items, {"f"}, {"f"}, {"f", "  loading-f"}},
      {"a collapsed empty folder", items, {}, {}, {"f"}},
      {"a collapsed folder while loading", items, {}, {"f"}, {"f"}},
      {"a collapsed folder with children", {folder("f", "Folder"), note("n", "n", "f")}, {}, {}, {"f"}},
      {"a loading folder that has its children",
       {folder("f", "Folder"), note("n", "n", "f")},
       {"f"},
       {"f"},
       {"f", "  n"}},
      {"a note is never given a placeholder", {note("n", "n")}, {"n"}, {}, {"n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto nodes = views::tree::build_tree(c.items, "root", c.expanded, fixed_order());
    // The same expanded set goes into both steps: build_tree() uses it to attach children,
    // flatten_rows() to decide which folders show their rows.
    EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", c.expanded, c.loading)), c.outline);
  }
}

TEST(TreeRows, SearchMatchesNamesAndAliasesIgnoringCase) {
  const std::vector<TreeItem> items = {
      folder("loaded", "Loaded"),
      note("alpha", "alpha.md", "loaded"),
      note("other", "other.md", "loaded"),
      // Expanded, its children not fetched.
      folder("unloaded", "Unloaded"),
      folder("alpha-folder", "Alphabet"),
      note("aliased", "alpha-file.md", "root", 0, false, "Groceries"),
      note("alias-match", "zzz.md", "root", 0, false, "ALPHA list"),
      note("accented", "\xC3\x89T\xC3\x89.md"),
  };
  // "unloaded" and "alpha-folder" are open but have no children, so without a search both show an
  // empty placeholder. In the search for "alpha" only the folder whose own name matches keeps it.
  const IdSet expanded = {"loaded", "unloaded", "alpha-folder"};
  // Notes sort by the name they display, so an alias counts here as well: "ALPHA list" comes
  // first, then the accented name, then "Groceries", though that note's file is alpha-file.md.
  const auto nodes = views::tree::build_tree(items, "root", expanded, fixed_order());
  const struct {
    const char* what;
    std::string search;
    std::vector<std::string> ids;
  } cases[] = {
      {"no search",
       "",
       {"alpha-folder", "empty-alpha-folder", "loaded", "alpha", "other", "unloaded", "empty-unloaded", "alias-match",
        "accented", "aliased"}},
      // A folder with loaded children stays and its children are tested one by one; a matching folder without
      // them keeps its placeholder; one without them that does not match goes, placeholder and all.
      // A folder shows when it matches or above a match inside it; an open folder without one goes.
      {"alpha", "alpha", {"alpha-folder", "empty-alpha-folder", "loaded", "alpha", "alias-match", "aliased"}},
      {"upper case", "ALPHA", {"alpha-folder", "empty-alpha-folder", "loaded", "alpha", "alias-match", "aliased"}},
      // A note is found by its file name as well as by its alias.
      {"the file name of an aliased note", "alpha-file", {"aliased"}},
      {"its alias", "grocer", {"aliased"}},
      {"beyond ASCII", "\xC3\xA9t\xC3\xA9", {"accented"}},
      {"nothing matches", "qqq", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For "alpha", the folder "loaded" stays because alpha.md inside it matches, and other.md
    // beside it goes. The accented search term is lower case and the stored name upper case, so
    // ignoring case has to work beyond ASCII letters.
    EXPECT_EQ(ids_of(views::tree::flatten_rows(nodes, c.search, expanded, {})), c.ids);
  }
}

// After an import nothing is open: the search still finds each note, under
// the folders that lead to it, and leaves out the folders without a match.
TEST(TreeRows, SearchFindsNotesInFoldersNeverOpened) {
  // Folders nest two deep here, and the same word occurs at different levels: "alpha" is part of a
  // folder's name and of the alias of the note inside it.
  const std::vector<TreeItem> items = {
      folder("projects", "Projects"),
      folder("alpha", "Alpha", "projects"),
      note("plan", "plan.md", "alpha", 0, false, "Alpha Plan"),
      folder("beta", "Beta", "projects"),
      note("beta-notes", "notes.md", "beta"),
      folder("journal", "Journal"),
      note("meeting", "Meeting.md", "journal"),
      note("cafe", "Caf\xC3\xA9.md"),
  };
  const struct {
    const char* what;
    std::string search;
    std::vector<std::string> ids;
  } cases[] = {
      {"a note two folders down, by its alias", "plan", {"projects", "alpha", "plan"}},
      {"a folder matching and one holding a match", "alpha", {"projects", "alpha", "plan"}},
      {"a note one folder down", "meet", {"journal", "meeting"}},
      {"beyond ASCII, in the root", "CAF\xC3\x89", {"cafe"}},
      {"a folder's own name, nothing below it matching", "beta", {"projects", "beta"}},
      {"nothing", "zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // search_rows() takes the flat item list and no expanded set, unlike flatten_rows(), which
    // sees only children already attached to nodes. That is how it reaches notes in closed
    // folders.
    const auto rows = views::tree::search_rows(items, "root", c.search, fixed_order());
    // A folder found by its own name brings neither its other children nor a placeholder: "beta"
    // gives "projects" and "beta", without "beta-notes" or "empty-beta".
    EXPECT_EQ(ids_of(rows), c.ids);
    for (const auto& row : rows) {
      if (row.as_node() != nullptr && row.as_node()->item.is_directory()) {
        // The folders on the way to a match are marked as open although the user opened none of
        // them, in keeping with the rows drawn beneath them.
        EXPECT_TRUE(row.as_node()->is_expanded);
      }
    }
  }
  // The notes still answer to the filter, the folders above them go with them.
  const views::tree::NotePassesFilter no_meetings = [](const models::Note& n) { return n.id != "meeting"; };
  // "meeting" matches the text but is refused by the filter; "journal" is listed only for what it
  // leads to, so it goes too and nothing remains.
  EXPECT_TRUE(views::tree::search_rows(items, "root", "meet", fixed_order(), no_meetings).empty());
  // Depths follow the folders.
  const auto rows = views::tree::search_rows(items, "root", "plan", fixed_order());
  ASSERT_EQ(rows.size(), 3U);
  // projects is at depth 0, alpha at 1 and the note at 2.
  EXPECT_EQ(rows[2].depth(), 2);
}

TEST(TreeRows, TheFilterHookDecidesForNotesAndNeverForFolders) {
  const std::vector<TreeItem> items = {
      folder("f", "Kept"),  note("in-f", "keep.md", "f"), note("drop-in-f", "x.md", "f"),
      folder("e", "Empty"), note("keep", "keep-too.md"),  note("drop", "keep-not.md")};
  const IdSet expanded = {"f", "e"};
  const auto nodes = views::tree::build_tree(items, "root", expanded, fixed_order());
  std::vector<std::string> asked;
  // Records whom it is asked about, so that the test can check the calls as well as the rows.
  // rfind(..., 0) looks at position 0 alone, which makes it a test for ids that begin with "drop".
  const views::tree::NotePassesFilter passes = [&](const models::Note& n) {
    asked.push_back(n.id);
    return n.id.rfind("drop", 0) != 0;
  };
  // The folder "e" and its placeholder stay, since a filter on notes has no say over them.
  EXPECT_EQ(ids_of(views::tree::flatten_rows(nodes, "", expanded, {}, passes)),
            (std::vector<std::string>{"e", "empty-e", "f", "in-f", "keep"}));
  // Each note is asked about once, in row order, and no folder at all. "drop" comes before "keep"
  // because keep-not.md sorts before keep-too.md. This has to be checked here: the next call uses
  // the same hook and adds to the list.
  EXPECT_EQ(asked, (std::vector<std::string>{"in-f", "drop-in-f", "drop", "keep"}));

  // A note that matches the search but fails the filter is not listed.
  EXPECT_EQ(ids_of(views::tree::flatten_rows(nodes, "keep", expanded, {}, passes)),
            (std::vector<std::string>{"f", "in-f", "keep"}));
  // Without a hook every note passes.
  EXPECT_EQ(views::tree::flatten_rows(nodes, "", expanded, {}).size(), 7U);
}

TEST(TreeRows, RowsHoldTheirNodes) {
  const std::vector<TreeItem> items = {folder("f", "F"), note("n", "n", "f")};
  const auto nodes = views::tree::build_tree(items, "root", {"f"}, fixed_order());
  const auto rows = views::tree::flatten_rows(nodes, "", {"f"}, {});
  ASSERT_EQ(rows.size(), 2U);
  ASSERT_TRUE(rows[0].is_node());
  // The items are compared, not the whole nodes, because the row's copy of the node leaves out the
  // children that the node in the tree still has.
  EXPECT_EQ(rows[0].as_node()->item, nodes[0].item);
  EXPECT_TRUE(rows[0].as_node()->is_expanded);
  EXPECT_TRUE(rows[0].as_node()->children.empty()) << "the rows after it are its children";
  EXPECT_EQ(rows[1].as_node()->item, items[1]);
  // Flattening leaves the tree as it was, so the same input gives equal rows a second time.
  EXPECT_TRUE(views::tree::flatten_rows(nodes, "", {"f"}, {}) == rows);
}

// A notebook as the provider might list it: nested folders, pinned notes,
// aliases, a note name differing only in case, kinds that are never rows.
std::vector<TreeItem> fixture_notebook() {
  // The outline on file is written for exactly these items: a change to a name, alias, pin, sort
  // order or parent here may need a change there. Three notes in the root share sort order 5, so
  // that number alone cannot settle their order, and one of them has an empty alias.
  return {
      note("aa", "banana.md", "root", 5),
      folder("projects", "Projects"),
      note("Plan-upper", "Plan.md", "drafts"),
      note("todo", "todo.md", "root", 100, true),
      folder("zeta", "Zeta"),
      note("hidden", "hidden.md", "zeta"),
      TreeItem::section_header("recent", "Recent", false),
      folder("drafts", "Drafts", "projects"),
      note("budget", "budget.md", "projects", 1, false, "Budget 2027"),
      note("zz", "zz.md", "root", 5, false, "Apricot"),
      folder("inbox", "Inbox"),
      note("plan", "plan.md", "drafts"),
      note("roadmap", "roadmap.md", "projects", 3, true),
      note("noname", "b.md", "root", 5, false, ""),
      folder("archive", "archive", "projects"),
      note("welcome", "Welcome.md", "root", 0, true),
      TreeItem::workspace(models::Workspace{"w", "Work", {}, {}, {}}, true),
      note("neg", "negative.md", "root", -5),
      folder("f-alpha", "alpha"),
  };
}

TEST(TreeRows, AWholeNotebookFlattensToTheOutlineOnFile) {
  // The path starts at the source directory set by the build, so the test does not depend on the
  // directory it is run from.
  const std::filesystem::path fixture = std::filesystem::path(MW_SOURCE_DIR) / "tests/fixtures/tree/order.txt";
  std::ifstream in(fixture);
  ASSERT_TRUE(in) << fixture;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped, but leading spaces are kept: they are the indentation that
    // outline_of() writes, two per level.
    if (!line.empty()) expected.push_back(line);
  }
  // An empty fixture stops the test here, before it is compared with the rows.
  ASSERT_FALSE(expected.empty());

  // "zeta" is left out, so it is a single row and its note "hidden" does not appear. "inbox" is
  // open with nothing in it and gets the empty placeholder.
  const IdSet expanded = {"projects", "drafts", "archive", "inbox"};
  // "archive" is open and has no children in the notebook, so being in this set gives it the
  // loading placeholder instead of the empty one.
  const IdSet loading = {"archive"};
  const auto nodes = views::tree::build_tree(fixture_notebook(), "root", expanded, fixed_order());
  EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", expanded, loading)), expected);
}

// This adds the failed state to the order of precedence: children that are there come first, then
// loading, then failed, then empty. A folder fetched again after a failure thus shows "loading-f"
// while its id is still in the failed set.
TEST(TreeRows, AFolderWhoseFetchFailedSaysSoOnlyWhileOpenAndWithoutChildren) {
  const std::vector<TreeItem> bare = {folder("f", "Folder")};
  const std::vector<TreeItem> with_child = {folder("f", "Folder"), note("n", "n", "f")};
  const struct {
    const char* what;
    std::vector<TreeItem> items;
    IdSet expanded;
    IdSet loading;
    IdSet failed;
    std::vector<std::string> outline;
  } cases[] = {
      {"open and failed", bare, {"f"}, {}, {"f"}, {"f", "  failed-f"}},
      {"fetched again after failing", bare, {"f"}, {"f"}, {"f"}, {"f", "  loading-f"}},
      {"closed after failing", bare, {}, {}, {"f"}, {"f"}},
      {"failed with children shown", with_child, {"f"}, {}, {"f"}, {"f", "  n"}},
      {"never failed", bare, {"f"}, {}, {}, {"f", "  empty-f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto nodes = views::tree::build_tree(c.items, "root", c.expanded, fixed_order());
    // The three sets are passed together as one argument in the order expanded, loading, failed.
    // They have the same type, so the compiler would not notice two of them exchanged.
    EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", {c.expanded, c.loading, c.failed})), c.outline);
  }
}

// Renamed on the last day of 2026, to the microsecond.
const models::Date rename_time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 31} + std::chrono::hours(9);

// A folder and a note share the id "same", so the id alone does not say which one to rename. The
// transform passed in decides: each changes nodes of its own kind and leaves the other as it was.
TEST(TreeEdits, RenamesKeepTheirKindIdDepthAndChildren) {
  const IdSet expanded = {"same", "outer"};
  // A folder and a note sharing an id, the note inside another folder.
  const auto nodes = views::tree::build_tree({folder("same", "Same"), note("inside", "inside.md", "same"),
                                              folder("outer", "Outer"), note("same", "same.md", "outer")},
                                             "root", expanded, fixed_order());
  const struct {
    const char* what;
    views::tree::RenameTransform transform;
    std::vector<std::string> names;
  } cases[] = {
      {"a note", &views::tree::rename_note_node, {"Outer", "  New", "Same", "  inside.md"}},
      {"a folder", &views::tree::rename_folder_node, {"New", "  inside.md", "Outer", "  same.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is a new list, so both cases can start from the same nodes. Siblings are sorted
    // again under the new name: the folder Same stood after Outer, and as New it stands before it,
    // with its child moving along.
    const auto renamed = views::tree::rename_in_nodes(nodes, "same", "New", c.transform, rename_time, fixed_order());
    std::vector<std::string> names;
    for (const auto& row : views::tree::flatten_rows(renamed, "", expanded, {})) {
      // as_node() is read without a check because both folders are open and have a child, so no
      // row here is a placeholder.
      names.push_back(std::string(static_cast<std::size_t>(row.depth()) * 2, ' ') + row.as_node()->item.display_name());
    }
    EXPECT_EQ(names, c.names);
    for (const auto& row : views::tree::flatten_rows(renamed, "", expanded, {})) {
      const auto& item = row.as_node()->item;
      const bool is_renamed = item.display_name() == "New";
      const auto stamp = item.as_note() ? item.as_note()->updated_at : item.as_directory()->updated_at;
      // The new time goes to the renamed item alone: not to the folder around it, its children, or
      // the item of the other kind with the same id.
      EXPECT_EQ(stamp == rename_time, is_renamed) << row.id();
      if (is_renamed) {
        // The note keeps its place inside "outer" at depth 1, the folder its place at the top at
        // depth 0.
        EXPECT_EQ(row.depth(), c.transform == &views::tree::rename_note_node ? 1 : 0);
      }
    }
  }
}

TEST(TreeEdits, ChildrenAreHungUnderTheFolderOfThatIdAtAnyDepth) {
  const IdSet expanded = {"outer"};
  auto nodes =
      views::tree::build_tree({folder("outer", "Outer"), folder("inner", "Inner", "outer"), note("inner", "n")}, "root",
                              expanded, fixed_order());
  // The caller builds the children with their depth already set: "inner" is at depth 1, so they
  // are made at 2.
  const std::vector<TreeNode> children = {TreeNode::of(note("c", "c.md", "inner"), 2, false)};

  // The nodes are changed in place, and the result tells whether a folder with that id was found.
  // "inner" is found below "outer" even though it is closed itself.
  EXPECT_TRUE(views::tree::set_children_of(nodes, "inner", children));
  EXPECT_FALSE(views::tree::set_children_of(nodes, "nobody", children));

  const IdSet now_open = {"outer", "inner"};
  // The note that shares the folder's id got nothing.
  EXPECT_EQ(outline_of(views::tree::flatten_rows(nodes, "", now_open, {})),
            (std::vector<std::string>{"outer", "  inner", "    c", "inner"}));
}

// Both functions change the list in place and return the id of the parent the item had before, or
// nothing if no item of that kind has the id. "g" is a folder and a note at once, so a move that
// ignored the kind would show in the parents.
TEST(TreeEdits, MovesInTheItemListAnswerWhereTheItemWasAndKeepToTheirKind) {
  const std::vector<TreeItem> items = {folder("f", "F"), folder("g", "G", "f"), note("g", "g.md", "f")};
  const struct {
    const char* what;
    bool is_folder;
    std::string id;
    std::optional<std::string> answer;
    // Each item's parent afterwards.
    std::vector<std::string> parents;
  } cases[] = {
      {"a note", false, "g", "f", {"root", "f", "root"}},
      {"a folder", true, "g", "f", {"root", "root", "f"}},
      {"a missing note", false, "f", std::nullopt, {"root", "f", "f"}},
      {"a missing folder", true, "nobody", std::nullopt, {"root", "f", "f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on its own copy, since a move changes the list.
    auto moved = items;
    const auto answer = c.is_folder ? views::tree::move_directory_in_items(moved, c.id, "root")
                                    : views::tree::move_note_in_items(moved, c.id, "root");
    // For the note "g" the answer is "f" and the parents become root, f, root: the third item
    // moved and the folder "g" stayed. "f" asked for as a note finds nothing, since that id
    // belongs to a folder, and the list is unchanged.
    EXPECT_EQ(answer, c.answer);
    std::vector<std::string> parents;
    for (const auto& item : moved) parents.push_back(item.parent_directory_id().value_or(""));
    EXPECT_EQ(parents, c.parents);
  }
}

TEST(TreeEdits, MoveDestinationsAreTheRootThenEveryFolderByNameButTheMovedOne) {
  models::Directory root;
  root.id = "root";
  root.name = "Notes";
  const std::vector<TreeItem> items = {TreeItem::directory(root), folder("z", "zeta"), folder("b", "Beta", "z"),
                                       note("n", "n.md"), folder("a", "alpha", "b")};
  // The root is given by its id so that it can be left out, although it stands in the items as a
  // folder. What remains is a flat list sorted by name without regard to case or nesting.
  const auto folders = views::tree::folders_by_name(items, "root", fixed_order());
  const auto names_of = [](const std::vector<models::Directory>& directories) {
    std::vector<std::string> names;
    for (const auto& directory : directories) names.push_back(directory.name);
    return names;
  };
  const auto paths_of = [&](const std::vector<models::Directory>& directories) {
    std::vector<std::string> paths;
    for (const auto& directory : directories) paths.push_back(views::tree::folder_path(directory, folders));
    // The path is put together by following the parents through the folder list. For "a" that is b
    // and then z, giving "zeta/Beta/alpha". The root is not in that list, so its name does not
    // begin the paths.
    return paths;
  };
  EXPECT_EQ(names_of(folders), (std::vector<std::string>{"alpha", "Beta", "zeta"}));
  EXPECT_EQ(names_of(views::tree::move_destinations(folders, root, std::nullopt)),
            (std::vector<std::string>{"Notes", "alpha", "Beta", "zeta"}));
  // Only the moved folder is taken out; alpha, which lies inside it, is still offered.
  EXPECT_EQ(names_of(views::tree::move_destinations(folders, root, "b")),
            (std::vector<std::string>{"Notes", "alpha", "zeta"}));
  // Without a root the list simply starts with the first folder.
  EXPECT_EQ(names_of(views::tree::move_destinations(folders, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"alpha", "Beta", "zeta"}));
  // Each nested folder tells where it lies, so that two of one name differ.
  EXPECT_EQ(paths_of(views::tree::move_destinations(folders, root, std::nullopt)),
            (std::vector<std::string>{"Notes", "zeta/Beta/alpha", "zeta/Beta", "zeta"}));
}

}  // namespace mw::test::tree_model_tests
