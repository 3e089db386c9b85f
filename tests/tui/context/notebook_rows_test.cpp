// The notebook screen's rows, search, selection and editors.

#include "tests/tui/context/notebook_fixture.hpp"

#include <gtest/gtest.h>

namespace mw::tui::testing {
namespace {

// A directory row carries its state in the variant `kind`, while depth and selectable sit on the
// row itself, so one root with no loaded children still gives a full row at depth 0 that can be
// chosen.
TEST(NotebookRows, AnUnloadedRootIsOneClosedRow) {
  NotebookContext nb;
  nb.update_items(store::DirectoryItem::closed(directory("root", "root", "Root")));
  ASSERT_EQ(nb.items.size(), 1u);
  const auto* row = std::get_if<TreeItemKind::Directory>(&nb.items[0].kind);
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->expanded);
  EXPECT_EQ(nb.items[0].depth, 0u);
  EXPECT_TRUE(nb.items[0].selectable);
}

// Expected order traced: root and then sub with its inner note come first, depth growing by one
// per level; among root's own notes the pinned z leads, and a and b, both of order 1, fall back to
// their names although b was listed first.
TEST(NotebookRows, DirectoriesComeBeforeNotesAndNotesArePinnedThenOrderedThenByName) {
  NotebookContext nb;
  // Order 9 would put z last among root's notes, so finding it ahead of a and b shows that the pin
  // is compared before the order.
  auto z = note("z", "root", "z", 9);
  z.is_pinned = true;
  auto sub = store::DirectoryItem::opened(directory("sub", "root", "Sub"), {note("s1", "sub", "inner")}, {});
  auto root = store::DirectoryItem::opened(directory("root", "root", "Root"),
                                           {note("b", "root", "b", 1), note("a", "root", "a", 1), z}, {});
  // sub is attached through root's children because it is itself opened; its note s1 then shows at
  // depth 2.
  root.children->directories.push_back(sub);
  // The id sets and the badge map have to be filled before the build, since the rows take their
  // marks from them at that point.
  nb.cloud_only_ids = {"a"};
  nb.sync_disabled_ids = {"b"};
  nb.note_tag_badges["z"] = {NoteTagBadge{"work", "#10B981"}};
  nb.update_items(root);
  EXPECT_EQ(ids(nb), (std::vector<std::string>{"root", "sub", "s1", "z", "a", "b"}));
  EXPECT_EQ(depths(nb), (std::vector<std::size_t>{0, 1, 2, 1, 1, 1}));
  EXPECT_TRUE(nb.items[4].cloud_only);
  EXPECT_TRUE(nb.items[5].sync_disabled);
  EXPECT_EQ(nb.items[3].tag_badges, (std::vector<NoteTagBadge>{{"work", "#10B981"}}));
  EXPECT_FALSE(nb.items[0].selected) << "no rows, so none selected, before the first build";
  // The same tree is built again, so the only difference is that rows already exist when this
  // build starts.
  nb.update_items(root);
  EXPECT_TRUE(nb.items[0].selected) << "row 0 was selected when the rows were built";
  EXPECT_FALSE(nb.items[1].selected);
}

// d is moved, so its row, its subdirectory d1 and its note dn are barred: a directory cannot go
// into itself or below itself. The note rn is barred because only directories can receive one,
// while the workspace header and button stay selectable.
TEST(NotebookRows, InMoveModeTheMovedDirectoryAndItsSubtreeCannotBeChosen) {
  NotebookContext nb;
  nb.show_workspaces_section = true;
  const auto root = move_tree();
  nb.update_items(root);
  // The order of steps matters: the first build gives select_item rows to look in, and the second,
  // run with the mode already set, takes the selected row as the directory being moved.
  nb.select_item("d");
  nb.mode = NotebookModeKind::MoveMode;
  nb.update_items(root);
  // root, d, d1, dn, other, rn, header, button
  EXPECT_EQ(ids(nb), (std::vector<std::string>{"root", "d", "d1", "dn", "other", "rn",
                                               std::string(kWorkspacesSectionId), std::string(kCreateWorkspaceId)}));
  EXPECT_EQ(selectable(nb), (std::vector<bool>{true, false, false, false, true, false, true, true}));
  EXPECT_TRUE(nb.items[1].selected) << "the moved row keeps its mark";

  nb.select_next(1);
  EXPECT_EQ(nb.tree_state.selected, 4u) << "over the moved subtree to the next directory";
  nb.select_next(1);
  EXPECT_EQ(nb.tree_state.selected, 6u) << "notes are skipped too";
  // Steps count selectable rows, not indices: from 6 the first step lands on 4, the second on 0,
  // and the third has nowhere left to go.
  nb.select_prev(3);
  EXPECT_EQ(nb.tree_state.selected, 0u);
}

// With no row selected there is nothing to move, so d and d1 stay open as targets. The two notes,
// dn at index 3 and rn at index 5, are still barred, which shows that this rule does not depend on
// the moved directory.
TEST(NotebookRows, MoveModeWithoutASelectionKeepsEveryDirectory) {
  NotebookContext nb;
  nb.tree_state.select(std::nullopt);
  nb.mode = NotebookModeKind::MoveMode;
  nb.update_items(move_tree());
  EXPECT_EQ(selectable(nb), (std::vector<bool>{true, true, true, false, true, false}));
}

// The same context is rebuilt in three states. With no workspaces the section is a header and a
// create button; collapsed, it is the header alone; with workspaces, their rows take the button's
// place.
TEST(NotebookRows, TheWorkspacesSection) {
  NotebookContext nb;
  nb.show_workspaces_section = true;
  const auto root = store::DirectoryItem::closed(directory("root", "root", "Root"));
  nb.update_items(root);
  ASSERT_EQ(nb.items.size(), 3u);
  const auto* header = std::get_if<TreeItemKind::SectionHeader>(&nb.items[1].kind);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->name, "Workspaces");
  EXPECT_EQ(nb.items[1].depth, 0u);
  const auto* button = std::get_if<TreeItemKind::ActionButton>(&nb.items[2].kind);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->label, "Create Workspace");
  EXPECT_EQ(nb.items[2].depth, 1u);

  nb.workspaces_collapsed = true;
  nb.update_items(root);
  ASSERT_EQ(nb.items.size(), 2u);
  EXPECT_TRUE(std::get<TreeItemKind::SectionHeader>(nb.items[1].kind).collapsed);

  nb.workspaces_collapsed = false;
  // w2 and s1 share the name Team, so the name cannot order them. Going by id would put s1 first;
  // the expected w2, s1 shows that ownership settles it.
  nb.workspaces = {WorkspaceData{.id = "w2", .name = "Team"}, WorkspaceData{.id = "w1", .name = "Alpha"}};
  nb.shared_workspaces = {SharedWorkspaceData{.id = "s1", .name = "Team"}};
  nb.update_items(root);
  EXPECT_EQ(ids(nb), (std::vector<std::string>{"root", std::string(kWorkspacesSectionId), "w1", "w2", "s1"}))
      << "sorted by name, an own workspace before a team one of the same name";
}

// Rows come from two builders. update_items_for_workspace sorts the notes it is given and selects
// the first; once current_workspace_id is set, update_items must leave those rows alone, or a tree
// refresh would throw the user out of the workspace's list.
TEST(NotebookRows, InsideAWorkspaceTheTreeDoesNotReplaceTheRows) {
  NotebookContext nb;
  nb.update_items_for_workspace({note("b", "x", "b"), note("a", "x", "a")});
  EXPECT_EQ(ids(nb), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(nb.tree_state.selected, 0u);
  nb.current_workspace_id = "w1";
  nb.update_items(move_tree());
  EXPECT_EQ(ids(nb), (std::vector<std::string>{"a", "b"}));

  // An empty workspace must clear the selection, because index 0 would point past the rows.
  nb.update_items_for_workspace({});
  EXPECT_EQ(nb.tree_state.selected, std::nullopt);
}

// Matches are reported as indices into the unfiltered rows, so a result can be used directly as a
// selection. The accented query needs more than ASCII lower-casing, which would leave É as it is
// and find nothing.
TEST(NotebookSearch, MatchesNamesWithFullLowerCasing) {
  NotebookContext nb;
  auto root = store::DirectoryItem::opened(
      directory("root", "root", "Root"),
      {note("n1", "root", "my-note.md"), note("n2", "root", "other.md"), note("n3", "root", "été.md")},
      {directory("d", "root", "Notes")});
  nb.update_items(root);
  // root, Notes, my-note.md, other.md, été.md
  nb.search_query = "NOTE";
  EXPECT_EQ(nb.filtered_tree_indices(), (std::vector<std::size_t>{1, 2}));
  nb.search_query = "ÉTÉ";
  EXPECT_EQ(nb.filtered_tree_indices(), (std::vector<std::size_t>{4}));
  nb.search_query.clear();
  EXPECT_EQ(nb.filtered_tree_indices().size(), 5u);

  nb.search_query = "NOTE";
  // Row 3 is other.md, which the query does not match; the matches are rows 1 and 2.
  nb.tree_state.select(3);
  nb.ensure_search_selection_visible();
  EXPECT_EQ(nb.tree_state.selected, 1u) << "a selection that does not match moves to the first match";
  nb.tree_state.select(2);
  nb.ensure_search_selection_visible();
  EXPECT_EQ(nb.tree_state.selected, 2u) << "a selected match stays";
  nb.select_last_filtered();
  EXPECT_EQ(nb.tree_state.selected, 2u);
  nb.select_first_filtered();
  EXPECT_EQ(nb.tree_state.selected, 1u);

  // With no match the selection is cleared, and jumping to the first match then leaves it cleared
  // instead of falling back to row 0.
  nb.search_query = "nothing";
  nb.ensure_search_selection_visible();
  EXPECT_EQ(nb.tree_state.selected, std::nullopt);
  nb.select_first_filtered();
  EXPECT_EQ(nb.tree_state.selected, std::nullopt);
}

// Moves clamp to the range 0 to 5 and do not wrap. An id that is not among the rows leaves the
// selection where it was.
TEST(NotebookSelection, MovesStopAtTheEndsAndSelectById) {
  NotebookContext nb;
  nb.update_items(move_tree());  // 6 rows, rn last
  nb.select_next(100);
  EXPECT_EQ(nb.tree_state.selected, 5u);
  nb.select_item("d1");
  EXPECT_EQ(nb.tree_state.selected, 2u);
  nb.select_item("missing");
  EXPECT_EQ(nb.tree_state.selected, 2u);
  nb.select_prev(100);
  EXPECT_EQ(nb.tree_state.selected, 0u);

  nb.tree_state.select(std::nullopt);
  // The count starts at row 0, so two steps reach index 2; treating the start as a place above the
  // first row would give 1.
  nb.select_next(2);
  EXPECT_EQ(nb.tree_state.selected, 2u) << "from nothing, n rows down";
}

TEST(NotebookSelection, PreviousWithNothingSelectedLooksAtRowZeroOnly) {
  NotebookContext nb;
  nb.update_items(move_tree());
  // Later rows stay selectable, so an empty result shows that the move does not search on past row
  // 0.
  nb.items[0].selectable = false;
  nb.tree_state.select(std::nullopt);
  nb.select_prev(1);
  EXPECT_EQ(nb.tree_state.selected, std::nullopt);
  nb.items[0].selectable = true;
  nb.select_prev(1);
  EXPECT_EQ(nb.tree_state.selected, 0u);
}

// Directories sit at rows 0, 1, 2 and 4. The jump down from 2 passes the note at 3, and the jump
// back from 4 starts its search at 3 and stops at 2. At row 0 there is nothing above, so the
// selection stays.
TEST(NotebookSelection, DirectoryJumps) {
  NotebookContext nb;
  nb.update_items(move_tree());  // root, d, d1, dn, other, rn
  nb.tree_state.select(2);
  nb.select_next_directory();
  EXPECT_EQ(nb.tree_state.selected, 4u);
  nb.select_previous_directory();
  EXPECT_EQ(nb.tree_state.selected, 2u) << "from the row above the selected one";
  nb.tree_state.select(0);
  nb.select_previous_directory();
  EXPECT_EQ(nb.tree_state.selected, 0u);
  // Outside move mode a note is selectable too, so the last selectable row is rn at 5 and not the
  // last directory at 4.
  nb.tree_state.select(5);
  nb.select_last_selectable();
  EXPECT_EQ(nb.tree_state.selected, 5u);
  nb.select_first_selectable();
  EXPECT_EQ(nb.tree_state.selected, 0u);
}

// A newline ends a line and does not start another, so "one\r\ntwo\n" gives two lines. Two
// newlines in a row keep the empty line between them. A carriage return is dropped only as part of
// a line ending; alone it stays in the text.
TEST(NotebookEditors, LinesOfTheOpenedText) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\n", {"one", "two"}},
      {"", {""}},
      {"\n", {""}},
      {"a\n\nb", {"a", "", "b"}},
      {"keep\rthis", {"keep\rthis"}},
  };
  for (const auto& c : cases) {
    NotebookContext nb;
    nb.open_note("n", c.text);
    EXPECT_EQ(nb.editors.at("n").textarea.lines(), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_FALSE(nb.editors.at("n").dirty);
    EXPECT_EQ(nb.editors.at("n").textarea.cursor(), TextPosition{});
  }
}

TEST(NotebookEditors, OpeningAgainKeepsUnsavedTextAndReplacesASavedEditor) {
  NotebookContext nb;
  // The tab has to be active for try_get_editor to find the editor, as it goes through the active
  // tab's note.
  focus_tab(nb, note("n", "root", "n.md"));
  nb.open_note("n", "stored");
  // An opened text has its cursor at the start, so the insertion lands before "stored".
  nb.try_get_editor_mut()->textarea.insert_str("typed ");
  nb.mark_dirty();
  nb.open_note("n", "stored");
  EXPECT_EQ(nb.try_get_editor()->textarea.text(), "typed stored");
  EXPECT_TRUE(nb.try_get_editor()->dirty);

  // Only the dirty flag protects the text: once it is cleared, opening the same id takes the new
  // content.
  nb.mark_clean("n");
  nb.open_note("n", "fresh");
  EXPECT_EQ(nb.try_get_editor()->textarea.text(), "fresh");
}

// Editors are kept by note id and exist without a tab; the focused one is looked up through
// active_tab at each call. mark_dirty works on the focused editor and does nothing without one,
// whereas mark_clean takes an id.
TEST(NotebookEditors, TheFocusedEditorIsTheActiveTabsNote) {
  NotebookContext nb;
  nb.open_note("n", "x");
  EXPECT_EQ(nb.try_get_editor(), nullptr) << "no active tab";
  nb.mark_dirty();
  EXPECT_FALSE(nb.editors.at("n").dirty);
  nb.tabs.push_back(store::Tab{.note = note("n", "root", "n.md")});
  // There is one tab, at index 0, so 1 is the first index out of range.
  nb.active_tab = 1;
  EXPECT_EQ(nb.try_get_editor(), nullptr) << "an index past the tabs";
  nb.active_tab = 0;
  ASSERT_NE(nb.try_get_editor(), nullptr);
  nb.mark_dirty();
  EXPECT_TRUE(nb.editors.at("n").dirty);
  nb.active_tab.reset();
  nb.mark_clean("n");
  EXPECT_FALSE(nb.editors.at("n").dirty) << "clean by id, focused or not";
}

}  // namespace
}  // namespace mw::tui::testing
