// The directory, breadcrumb and tab steps on a memory notebook, with the
// back-end calls each makes, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/notebook/breadcrumb.hpp"
#include "core/state/notebook/directory.hpp"
#include "core/state/notebook/note.hpp"
#include "core/state/notebook/tabs.hpp"
#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using test::error_of;
using Calls = std::vector<std::string_view>;

// root: A: B: C: D, with the note "Deep" in D and "Mid" in B; "Top" in the
// root.
class StateStepsTest : public ::testing::Test {
 protected:
  // The whole tree is written to the back end before NotebookState::create runs, so the state
  // starts with the root loaded and A closed below it; B, C and D are known to the back end only.
  // The recorded calls are cleared last, so each test counts from its own first step.
  StateStepsTest() {
    backend_ = test::memory_recording();
    root_ = backend_->root_id();
    a_ = add("A", root_);
    b_ = add("B", a_.id);
    c_ = add("C", b_.id);
    d_ = add("D", c_.id);
    mid_ = *backend_->add_note({.directory_id = b_.id, .name = "Mid"});
    deep_ = *backend_->add_note({.directory_id = d_.id, .name = "Deep"});
    EXPECT_TRUE(backend_->add_note({.directory_id = root_, .name = "Top"}));
    auto state = NotebookState::create(backend_.get());
    EXPECT_TRUE(state) << state.error();
    state_ = std::move(*state);
    backend_->calls.clear();
  }

  // Adds to the back end alone. A directory shows up in state_ only once its parent is listed
  // again.
  Directory add(const std::string& name, const std::string& parent) {
    auto added = backend_->add_directory({.parent_id = parent, .name = name});
    EXPECT_TRUE(added) << added.error();
    return *added;
  }
  // Answers false both for a loaded but closed directory and for one that find cannot reach
  // because something above it is closed.
  bool is_open(const Directory& directory) const {
    const DirectoryItem* item = state_.root.find(directory.id);
    return item != nullptr && item->is_open();
  }
  // Puts the tab into the state by hand, with no back-end call and with empty breadcrumbs, so a
  // test can see what the step under test fills in. The newest tab becomes the edited one: after
  // two calls the index is 1.
  void open_tab(const Note& note) {
    state_.tabs.push_back({.note = note, .breadcrumbs = {}, .path = std::nullopt});
    state_.editing = state_.tabs.size() - 1;
  }

  std::unique_ptr<test::Recording> backend_;
  std::string root_;
  Directory a_, b_, c_, d_;
  Note mid_, deep_;
  NotebookState state_;
};

TEST_F(StateStepsTest, OpeningReloadsTheDirectoryAndClosesWhatWasOpenBelowIt) {
  ASSERT_TRUE(directory::open(state_, a_.id, *backend_));
  ASSERT_TRUE(directory::open(state_, b_.id, *backend_));
  EXPECT_TRUE(is_open(b_));
  const SelectedItem selected = state_.selected;
  const InnerState inner = state_.inner;
  // The two openings above made calls of their own; only the second opening of A is to be counted.
  backend_->calls.clear();

  auto opened = directory::open(state_, a_.id, *backend_);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(backend_->calls, (Calls{"fetch_notes", "fetch_directories"}));
  // The answer carries the fresh listing of A, in which B is closed although it was open a moment
  // ago: reloading replaces the children and does not merge them.
  EXPECT_EQ(*opened, NotebookTransition(NoteTreeTransition::DirectoryOpened{
                         .directory_id = a_.id, .notes = {}, .directories = {DirectoryItem::closed(b_)}}));
  EXPECT_TRUE(is_open(a_));
  EXPECT_FALSE(is_open(b_));
  // Opening moves neither the selection nor the mode; a caller that wants either changed has to do
  // it separately.
  EXPECT_EQ(state_.selected, selected);
  EXPECT_EQ(state_.inner, inner);

  // B is closed again, so C is not in the loaded tree. open does not ask the back end for a
  // directory it cannot find; climbing to the parents is the work of open_all.
  EXPECT_EQ(error_of(directory::open(state_, c_.id, *backend_)),
            "not found: [directory::open] directory not found: " + c_.id);
}

TEST_F(StateStepsTest, AFailedOpenLeavesTheTreeAsItWas) {
  // A copy of the whole tree, so that the comparison also notices a half-loaded A.
  const DirectoryItem before = state_.root;
  backend_->failing.insert("fetch_notes");
  EXPECT_EQ(error_of(directory::open(state_, a_.id, *backend_)), "backend: fetch_notes failed");
  EXPECT_EQ(state_.root, before);
}

TEST_F(StateStepsTest, OpenAllOfAnOpenDirectoryAsksNothing) {
  for (const std::string& id : {root_, a_.id}) {
    // The root is open from the start, while A has to be opened first. Its calls are dropped
    // below, which leaves only those of open_all.
    if (id == a_.id) {
      ASSERT_TRUE(directory::open(state_, a_.id, *backend_));
    }
    backend_->calls.clear();
    auto opened = directory::open_all(state_, id, *backend_);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, NotebookTransition(NotebookTransition::Nothing{}));
    EXPECT_TRUE(backend_->calls.empty()) << ::testing::PrintToString(backend_->calls);
  }
}

TEST_F(StateStepsTest, OpenAllBelowAClosedChildFetchesUpwardsThenOpensDownwards) {
  auto opened = directory::open_all(state_, d_.id, *backend_);
  ASSERT_TRUE(opened) << opened.error();
  // The climb reads four records, D to A, and ends there because A's parent, the root, is open.
  // The way down then lists five directories, root, A, B, C and D, with two calls each: 4 + 10 =
  // 14 calls. The order is part of the check.
  EXPECT_EQ(backend_->calls,
            (Calls{"fetch_directory", "fetch_directory", "fetch_directory", "fetch_directory",  // D, C, B, A
                   "fetch_notes", "fetch_directories",                                          // the root again
                   "fetch_notes", "fetch_directories", "fetch_notes", "fetch_directories",      // A, B
                   "fetch_notes", "fetch_directories", "fetch_notes", "fetch_directories"}));   // C, D
  // Only the last opening is answered, with D and its note; the directories opened on the way are
  // not reported.
  EXPECT_EQ(*opened, NotebookTransition(NoteTreeTransition::DirectoryOpened{
                         .directory_id = d_.id, .notes = {deep_}, .directories = {}}));
  for (const Directory& on_the_way : {a_, b_, c_, d_}) EXPECT_TRUE(is_open(on_the_way)) << on_the_way.name;
}

TEST_F(StateStepsTest, OpenAllBelowAnOpenParentReloadsTheParentOnly) {
  ASSERT_TRUE(directory::open(state_, a_.id, *backend_));
  backend_->calls.clear();
  auto opened = directory::open_all(state_, b_.id, *backend_);
  ASSERT_TRUE(opened) << opened.error();
  // One record is read, B's, whose parent A is already open. A and then B are listed, and the root
  // is left alone: 1 + 2 + 2 = 5 calls.
  EXPECT_EQ(backend_->calls,
            (Calls{"fetch_directory", "fetch_notes", "fetch_directories", "fetch_notes", "fetch_directories"}));
  EXPECT_TRUE(is_open(b_));
}

// Damaged or remote data could send the walk round for ever.
TEST_F(StateStepsTest, OpenAllStopsOnAParentCycle) {
  // Each record names the other as its parent, so the climb goes x, y and would come back to x.
  backend_->fake_directories["x"] = {.id = "x", .parent_id = "y", .name = "X"};
  backend_->fake_directories["y"] = {.id = "y", .parent_id = "x", .name = "Y"};
  const DirectoryItem before = state_.root;

  EXPECT_EQ(error_of(directory::open_all(state_, "x", *backend_)),
            "invalid state: [directory::open_all] parent chain does not reach the root: x");
  // Each record is read once, the repeated id ends the climb, and no listing follows. The tree is
  // therefore unchanged.
  EXPECT_EQ(backend_->calls, (Calls{"fetch_directory", "fetch_directory"}));
  EXPECT_EQ(state_.root, before);
}

TEST_F(StateStepsTest, ClosingForgetsTheChildrenAndSelectsTheDirectory) {
  ASSERT_TRUE(directory::open(state_, a_.id, *backend_));
  // Starts from another mode, so that DirectorySelected below can only come from the closing.
  state_.inner = InnerState::note_tree(NoteTreeState::NoteSelected);
  auto closed = directory::close(state_, a_);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(*closed, NotebookTransition(NoteTreeTransition::DirectoryClosed{a_.id}));
  EXPECT_FALSE(is_open(a_));
  EXPECT_EQ(state_.selected, SelectedItem(a_));
  EXPECT_EQ(state_.inner, InnerState::note_tree(NoteTreeState::DirectorySelected));

  // With A closed, C is not in the loaded tree. This error gives the directory's name, where open
  // gives its id.
  EXPECT_EQ(error_of(directory::close(state_, c_)), "not found: [directory::close] failed to find directory 'C'");
}

TEST_F(StateStepsTest, TheActionsDialogAndNoteSelectionOnlySetTheSelectionAndMode) {
  // Neither C nor Deep is loaded here, since A is closed: both steps take the record they are
  // given and do not look it up in the tree.
  EXPECT_EQ(directory::show_actions_dialog(state_, c_),
            NotebookTransition(NoteTreeTransition::DirectoryActionsShown{c_}));
  EXPECT_EQ(state_.selected, SelectedItem(c_));
  EXPECT_EQ(state_.inner, InnerState::note_tree(NoteTreeState::DirectoryMoreActions));

  EXPECT_EQ(note::select(state_, deep_), NotebookTransition(NotebookTransition::Nothing{}));
  EXPECT_EQ(state_.selected, SelectedItem(deep_));
  EXPECT_EQ(state_.inner, InnerState::note_tree(NoteTreeState::NoteSelected));
  EXPECT_TRUE(backend_->calls.empty());
}

TEST_F(StateStepsTest, RefreshingNotesTouchesOpenDirectoriesOnly) {
  // A loaded but closed directory counts as success without a fetch, because it has no note list
  // to bring up to date. B, below the closed A, is not loaded at all and is an error.
  ASSERT_TRUE(note::refresh_directory_notes(state_, a_.id, *backend_));
  EXPECT_TRUE(backend_->calls.empty()) << "A is closed";
  EXPECT_EQ(error_of(note::refresh_directory_notes(state_, b_.id, *backend_)),
            "not found: [note] directory not found: " + b_.id);

  // Added behind the state's back, so only a refresh can make it appear.
  auto added = backend_->add_note({.directory_id = root_, .name = "New"});
  ASSERT_TRUE(added);
  backend_->calls.clear();
  ASSERT_TRUE(note::refresh_directory_notes(state_, root_, *backend_));
  EXPECT_EQ(backend_->calls, (Calls{"fetch_notes"}));
  // "Top" and "New". The directory list is neither fetched nor dropped, so A is still there.
  EXPECT_EQ(state_.root.children->notes.size(), 2u);
  EXPECT_EQ(state_.root.children->directories.size(), 1u);
}

TEST_F(StateStepsTest, BreadcrumbsRunFromTheRootToTheNoteOpeningClosedDirectories) {
  open_tab(mid_);
  open_tab(deep_);
  // Only A is loaded at this point and it is closed, so the step has to open the way to B and to D
  // before it can find either note. Both tabs are brought up to date, not just the edited one.
  ASSERT_TRUE(breadcrumb::update_breadcrumbs(state_, *backend_));
  const std::string root_name = state_.root.directory.name;
  EXPECT_EQ(state_.tabs[0].breadcrumbs, (std::vector<std::string>{root_name, "A", "B", "Mid"}));
  EXPECT_EQ(state_.tabs[1].breadcrumbs, (std::vector<std::string>{root_name, "A", "B", "C", "D", "Deep"}));
  EXPECT_TRUE(is_open(a_));
}

TEST_F(StateStepsTest, ANoteOutsideTheTreeKeepsItsNameAsItsOnlyBreadcrumb) {
  // The copy keeps B as its directory, so opening the way succeeds and only the search for the
  // note's id comes up empty.
  Note stray = mid_;
  stray.id = "not-in-the-tree";
  stray.name = "Stray";
  open_tab(stray);
  ASSERT_TRUE(breadcrumb::update_breadcrumbs(state_, *backend_));
  EXPECT_EQ(state_.tabs[0].breadcrumbs, (std::vector<std::string>{"Stray"}));

  backend_->failing.insert("fetch_directory");
  // The first update left B open, and an open directory needs no fetch. Closing A by hand forces
  // the climb to read B's record again, which is the call set to fail.
  state_.root.children->directories[0].children.reset();
  EXPECT_EQ(error_of(breadcrumb::update_breadcrumbs(state_, *backend_)), "backend: fetch_directory failed");
}

TEST_F(StateStepsTest, FocusingTheEditorNeedsATab) {
  const NotebookState before = state_;
  // The refusal comes before anything is changed, as the comparison of the whole state shows.
  EXPECT_EQ(error_of(tabs::focus_editor(state_, *backend_)), "invalid state: tab index is none");
  EXPECT_EQ(state_, before);

  open_tab(deep_);
  auto focused = tabs::focus_editor(state_, *backend_);
  ASSERT_TRUE(focused) << focused.error();
  EXPECT_EQ(*focused, NotebookTransition(NotebookTransition::RefreshTree{}));
  EXPECT_EQ(state_.inner, InnerState::idle());
  // The selection follows the edited tab's note, and the directories down to it are opened so that
  // the tree can show it.
  EXPECT_EQ(state_.selected, SelectedItem(deep_));
  EXPECT_TRUE(is_open(d_));
}

}  // namespace
}  // namespace mw::store
