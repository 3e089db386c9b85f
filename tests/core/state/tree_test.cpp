// The notebook state over a fresh back end, its accessors, and the loaded
// directory tree: search, the record replacements and removals, and the
// flattening the breadcrumbs and the front end's rows are built from.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/state/notebook_state.hpp"
#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using test::error_of;

// Sets just the fields that the tree works with; the rest keep their defaults, so two records
// built from the same arguments compare equal.
Directory directory(std::string id, std::string parent, std::string name) {
  return {.id = std::move(id), .parent_id = std::move(parent), .name = std::move(name)};
}
Note note(std::string id, std::string directory_id, std::string name) {
  return {.id = std::move(id), .directory_id = std::move(directory_id), .name = std::move(name)};
}

// root (open): A (open: A1 (open, empty), note Beta), B (closed), note Alpha.
DirectoryItem sample_tree() {
  // Built from the inside out: each item is finished before it is moved into its parent, since the
  // local is empty afterwards.
  DirectoryItem a1 = DirectoryItem::opened(directory("a1", "a", "A1"), {}, {});
  DirectoryItem a = DirectoryItem::opened(directory("a", "root", "A"), {note("beta", "a", "Beta")}, {});
  a.children->directories.push_back(std::move(a1));
  // The root names itself as its parent.
  DirectoryItem root = DirectoryItem::opened(directory("root", "root", "Root"), {note("alpha", "root", "Alpha")}, {});
  root.children->directories.push_back(std::move(a));
  root.children->directories.push_back(DirectoryItem::closed(directory("b", "root", "B")));
  return root;
}

TEST(StateTreeTest, AFreshStateHasTheRootOpenAndSelectedAndEveryChildClosed) {
  auto backend = test::memory_recording();
  const std::string root_id = backend->root_id();
  auto a = backend->add_directory({.parent_id = root_id, .name = "A"});
  ASSERT_TRUE(a);
  auto a1 = backend->add_directory({.parent_id = a->id, .name = "A1"});
  ASSERT_TRUE(a1);
  auto plan = backend->add_note({.directory_id = root_id, .name = "Plan"});
  ASSERT_TRUE(plan);
  // The setup's calls are dropped, which leaves those of the creation.
  backend->calls.clear();

  auto state = NotebookState::create(backend.get());
  ASSERT_TRUE(state) << state.error();
  // The root's record is read first and then its two lists. No child directory is listed.
  EXPECT_EQ(backend->calls, (std::vector<std::string_view>{"fetch_directory", "fetch_notes", "fetch_directories"}));
  EXPECT_EQ(state->root.directory.id, root_id);
  ASSERT_NE(state->selected.directory(), nullptr);
  EXPECT_EQ(*state->selected.directory(), state->root.directory);
  EXPECT_EQ(state->inner, InnerState::note_tree(NoteTreeState::DirectorySelected));
  EXPECT_EQ(state->inner.note_tree()->mode, NoteTreeState::Mode{2});
  EXPECT_FALSE(state->editing);
  EXPECT_TRUE(state->tabs.empty());
  ASSERT_TRUE(state->root.is_open());
  ASSERT_EQ(state->root.children->directories.size(), 1u);
  EXPECT_EQ(state->root.children->directories[0].directory, *a);
  EXPECT_FALSE(state->root.children->directories[0].is_open());
  EXPECT_EQ(state->root.children->notes, std::vector<Note>{*plan});
  // The selected id comes from the directory here; the accessor serves notes in the same way.
  EXPECT_EQ(*state->get_selected_id(), root_id);
  EXPECT_EQ(state->root.find(a1->id), nullptr) << "A1 lies below the closed A";
}

TEST(StateTreeTest, BuildingTheStateFailsWithoutABackEndOrWithItsFirstError) {
  EXPECT_EQ(error_of(NotebookState::create(nullptr)), "invalid state: [NotebookState::new] empty db");
  // Fails the first and the second read of the creation in turn.
  for (std::string_view failing : {"fetch_directory", "fetch_notes"}) {
    auto backend = test::memory_recording();
    backend->failing.insert(std::string(failing));
    EXPECT_EQ(error_of(NotebookState::create(backend.get())), "backend: " + std::string(failing) + " failed");
    // The recorder notes a call even when it fails, so the failing one being last shows that the
    // creation stopped there.
    EXPECT_EQ(backend->calls.back(), failing) << "nothing is asked after the failure";
  }
}

TEST(StateTreeTest, TheAccessorsNameWhatIsMissing) {
  // Put together by hand with no back end, so it has no tab, no edited index and no selection.
  NotebookState state{.root = sample_tree()};
  EXPECT_EQ(error_of(state.get_editing()), "invalid state: tab index is none");
  EXPECT_EQ(error_of(state.get_selected_note()), "invalid state: selected note not found");
  EXPECT_EQ(error_of(state.get_selected_directory()), "invalid state: selected directory not found");
  EXPECT_EQ(error_of(state.get_selected_id()), "invalid state: selected item not found");

  // An index that points past the tabs is told apart from having no index at all: the one is "not
  // found", the other "invalid state".
  state.editing = 0;
  EXPECT_EQ(error_of(state.get_editing()), "not found: tab not found");
  state.tabs.push_back({.note = note("alpha", "root", "Alpha"), .breadcrumbs = {}, .path = std::nullopt});
  // The index has not changed; it became valid when the tab was added.
  EXPECT_EQ((*state.get_editing())->note.id, "alpha");

  state.selected = note("alpha", "root", "Alpha");
  EXPECT_EQ(*state.get_selected_id(), "alpha");
  // With a note selected, the id can be read but the directory accessor still refuses; it does not
  // answer with the note's parent.
  EXPECT_EQ(error_of(state.get_selected_directory()), "invalid state: selected directory not found");
}

TEST(StateTreeTest, FindLooksIntoOpenDirectoriesOnly) {
  DirectoryItem root = sample_tree();
  // Compares addresses: find answers a pointer into the tree and not a copy, so it is good only
  // until the lists around it change.
  EXPECT_EQ(root.find("a1"), &root.children->directories[0].children->directories[0]);
  EXPECT_EQ(root.find("b"), &root.children->directories[1]);
  EXPECT_EQ(root.find("alpha"), nullptr) << "notes are never searched";

  // Dropping the children is what closes a directory; an open but empty one, like A1, still has a
  // list.
  root.children->directories[0].children.reset();
  EXPECT_EQ(root.find_mut("a1"), nullptr) << "A1 lies below the closed A";

  root.children.reset();
  EXPECT_EQ(root.find("root"), &root) << "the root itself is found while closed";
  EXPECT_EQ(root.find("a"), nullptr);
}

TEST(StateTreeTest, RenamesReplaceWholeRecordsOfLoadedItems) {
  DirectoryItem root = sample_tree();
  const DirectoryItem before = root;

  Note missing = note("gamma", "a", "Gamma");
  // True means that the parent is loaded and open, not that a record was replaced. The comparison
  // below shows that nothing was added either.
  EXPECT_TRUE(root.rename_note(missing)) << "A is open, so the note counts as renamed";
  EXPECT_EQ(root, before);
  EXPECT_FALSE(root.rename_note(note("x", "b", "X"))) << "B is closed";
  EXPECT_FALSE(root.rename_note(note("x", "nowhere", "X")));

  Note beta = note("beta", "a", "Beta 2");
  // A field other than the name is changed too, to show that the whole record is taken over.
  beta.alias = "b2";
  EXPECT_TRUE(root.rename_note(beta));
  EXPECT_EQ(root.find("a")->children->notes, std::vector<Note>{beta});

  Directory renamed = directory("a", "root", "A renamed");
  EXPECT_TRUE(root.rename_directory(renamed));
  // The item's own record is replaced and its list of children is kept, so a rename does not close
  // the directory.
  EXPECT_EQ(root.find("a")->directory, renamed);
  EXPECT_TRUE(root.find("a")->is_open()) << "the children stay";
  EXPECT_FALSE(root.rename_directory(directory("b1", "b", "B1")));
}

TEST(StateTreeTest, RemovalsTakeWhatIsLoadedBelowAndAnswerTheParent) {
  DirectoryItem root = sample_tree();
  // A copy, because the removal destroys the item that holds the original.
  const Directory a = root.find("a")->directory;

  // The answer is the parent, which a caller can use to move the selection there. A1 goes with A,
  // as it is stored inside it.
  DirectoryItem* parent = root.remove_directory(a);
  ASSERT_EQ(parent, &root);
  EXPECT_EQ(root.find("a"), nullptr);
  EXPECT_EQ(root.find("a1"), nullptr);
  ASSERT_EQ(root.children->directories.size(), 1u);
  EXPECT_EQ(root.children->directories[0].directory.id, "b");

  const DirectoryItem after = root;
  // The parent is looked up by the record's parent id, so it is found even though there is nothing
  // left to remove.
  EXPECT_EQ(root.remove_directory(a), &root) << "a second removal still finds the parent";
  EXPECT_EQ(root, after);
  EXPECT_EQ(root.remove_directory(directory("b1", "b", "B1")), nullptr) << "B is closed";

  // Notes follow the same rule: the open directory that held the note is answered, or null when it
  // is closed.
  EXPECT_EQ(root.remove_note(note("alpha", "root", "Alpha")), &root);
  EXPECT_TRUE(root.children->notes.empty());
  EXPECT_EQ(root.remove_note(note("x", "b", "X")), nullptr);
}

TEST(StateTreeTest, FlatteningPutsSubdirectoriesBeforeNotesOneLevelDeeper) {
  DirectoryItem root = DirectoryItem::opened(directory("root", "root", "Root"), {note("alpha", "root", "Alpha")}, {});
  root.children->directories.push_back(
      DirectoryItem::opened(directory("a", "root", "A"), {note("beta", "a", "Beta")}, {}));
  // Depth first: A stands before Alpha, and Beta, inside A, comes between them at level 2.
  EXPECT_EQ(root.tree_items(0),
            (std::vector<TreeEntry>{{"root", "Root", 0}, {"a", "A", 1}, {"beta", "Beta", 2}, {"alpha", "Alpha", 1}}));

  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // The level stops at the largest value. Beta would be one above it and would wrap round to 0,
  // which would place it above the root.
  EXPECT_EQ(root.tree_items(top - 1),
            (std::vector<TreeEntry>{
                {"root", "Root", top - 1}, {"a", "A", top}, {"beta", "Beta", top}, {"alpha", "Alpha", top}}));
  // A closed directory yields just its own entry, at the level it was given.
  EXPECT_EQ(DirectoryItem::closed(directory("c", "root", "C")).tree_items(3), (std::vector<TreeEntry>{{"c", "C", 3}}));
}

}  // namespace
}  // namespace mw::store
