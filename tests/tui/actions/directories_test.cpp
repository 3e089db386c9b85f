// Directories added, renamed and removed from their menu, and the tree
// reloaded from the back end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tui/actions/menu_flow_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/directories/directories.hpp"

namespace mw::tui::testing {
namespace {

using DirectoriesTest = MenuFlowFixture;

// Works the directory commands as a user would, by choosing a menu entry on a row, typing into a
// prompt or answering a question, then compares the back end with the rows shown. The tree is a
// loaded copy: what is added straight to the back end stays unseen until something reloads it, and
// the tests use that gap to tell a reload from a mere rebuild of rows. Refreshing the tree reopens
// the root and closes what was open below, while refreshing one directory loads that directory. A
// note or directory from another device is shown by reopening its parent.
TEST_F(DirectoriesTest, NamesAreTrimmedAndABlankOneIsAskedForAgain) {
  struct Case {
    std::string_view name;
    std::string_view label;
    std::string initial;  // what the prompt opens with
    std::string entry;
    std::string alert;
    std::string title;  // of the prompt open at the end; empty: none
    std::vector<std::string> children;  // of the root afterwards, by name
  };
  // "  Work \t" is stored as "Work". The last entry is an ideographic space, which counts as blank
  // too, so trimming has to cover more than ASCII spaces and tabs.
  const std::vector<Case> cases{
      {"add", "Add directory", "", "  Work \t", "", "", {"Work"}},
      {"add a blank", "Add directory", "", "   ", "Directory name cannot be empty", "Enter directory name:", {}},
      {"rename", "Rename directory", "Old", " Play ", "", "", {"Play"}},
      {"rename to a blank", "Rename directory", "Old", "\u3000", "Directory name cannot be empty",
       "Enter new directory name:", {"Old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_notebook();
    // Row 0 is the root, where the add cases open their menu.
    std::size_t row = 0;
    if (c.label == "Rename directory") {
      // Added behind the tree's back, so the refresh has to come before row_of can find the row.
      ASSERT_TRUE(app->store.backend()->add_directory({.parent_id = root_id(), .name = "Old"}));
      DirectoryActions::of(*app).refresh_tree();
      row = row_of("Old");
    }
    choose(row, c.label);
    EXPECT_EQ(prompt_text(), c.initial);
    submit(c.entry);
    EXPECT_EQ(alert(), c.alert);
    if (c.title.empty()) {
      EXPECT_FALSE(app->context.prompt);
    } else {
      EXPECT_EQ(prompt_title(), std::vector<std::string>{c.title});
      // The prompt that opens again holds the untrimmed entry, such as the three spaces, so the
      // user goes on from what was typed.
      EXPECT_EQ(prompt_text(), c.entry) << "the text as typed";
    }
    auto children = app->store.backend()->fetch_directories({.parent_id = root_id()});
    ASSERT_TRUE(children);
    std::vector<std::string> names;
    for (const Directory& d : *children) {
      // Skips the root itself, so the names are those of its children alone.
      if (d.id != root_id()) names.push_back(d.name);
    }
    EXPECT_EQ(names, c.children);
    for (const std::string& name : c.children) {
      EXPECT_TRUE(shows(name)) << "the tree shows " << name;
    }
  }
}

// Removing a directory takes its subdirectories and their notes along, so the question must count
// them before anything is deleted.
TEST_F(DirectoriesTest, RemovalIsConfirmedAndTheRootIsRefused) {
  open_notebook();
  auto old = app->store.backend()->add_directory({.parent_id = root_id(), .name = "Old"});
  ASSERT_TRUE(old);
  // The question counts every note that goes, those in folders below too.
  ASSERT_TRUE(app->store.backend()->add_note({.directory_id = old->id, .name = "a"}));
  auto below = app->store.backend()->add_directory({.parent_id = old->id, .name = "Below"});
  ASSERT_TRUE(below);
  ASSERT_TRUE(app->store.backend()->add_note({.directory_id = below->id, .name = "b"}));
  DirectoryActions::of(*app).refresh_tree();
  choose(row_of("Old"), "Remove directory");
  ASSERT_TRUE(app->context.confirm);
  // One note directly in "Old" and one in "Below" make the 2; counting only the direct notes would
  // give 1.
  EXPECT_EQ(app->context.confirm->message, "Remove directory 'Old' with its 2 notes?");
  press(U'y');
  auto children = app->store.backend()->fetch_directories({.parent_id = root_id()});
  ASSERT_TRUE(children);
  EXPECT_TRUE(std::ranges::none_of(*children, [](const Directory& d) { return d.name == "Old"; }));
  EXPECT_FALSE(shows("Old"));

  // The store answers the root's removal with its refusal to show.
  const auto rows = row_names();
  choose(0, "Remove directory");
  press(U'y');
  EXPECT_EQ(alert(), "Cannot remove the root directory");
  EXPECT_EQ(row_names(), rows);
  EXPECT_TRUE(app->store.backend()->fetch_directory({.directory_id = root_id()}));
}

// Each step adds something to the back end first and then looks for it on screen, so a row can
// only appear through the reload under test.
TEST_F(DirectoriesTest, RefreshingReloadsFromTheBackEndAndFallsBackToTheRoot) {
  open_notebook();
  CoreBackend& backend = *app->store.backend();
  auto outer = backend.add_directory({.parent_id = root_id(), .name = "Outer"});
  ASSERT_TRUE(outer);
  // Nested one level down, so reopening the root shows "Outer" but not this one until "Outer"
  // itself is loaded.
  ASSERT_TRUE(backend.add_directory({.parent_id = outer->id, .name = "Inner"}));
  app->handle_action(Action(TuiActionKind::RefreshTree));
  EXPECT_TRUE(shows("Outer"));

  // The closed directory whose parent is open loads and stays open.
  app->handle_action(Action(testing::action_of(TuiActionKind::RefreshDirectory, {outer->id})));
  EXPECT_TRUE(shows("Inner"));

  // Reopening the root closes what was open below it.
  ASSERT_TRUE(backend.add_note({.directory_id = root_id(), .name = "Behind its back"}));
  app->handle_action(Action(TuiActionKind::RefreshTree));
  EXPECT_TRUE(shows("Behind its back"));
  EXPECT_FALSE(shows("Inner"));

  // An id the tree does not hold: the notice, then the root reopened.
  ASSERT_TRUE(backend.add_note({.directory_id = root_id(), .name = "Later"}));
  // Has the form of an id but belongs to no directory in this notebook.
  const std::string unknown = "0190a000-0000-7000-8000-000000000001";
  app->handle_action(Action(testing::action_of(TuiActionKind::RefreshDirectory, {unknown})));
  ASSERT_TRUE(status());
  EXPECT_TRUE(status()->starts_with("Failed to refresh directory: ")) << *status();
  EXPECT_NE(status()->find("[directory::open] directory not found: " + unknown), std::string::npos) << *status();
  // "Later" was added after the last successful reload, so seeing it proves that the root was
  // reopened despite the failure.
  EXPECT_TRUE(shows("Later"));
}

// RefreshTreeItems makes rows from the tree already in memory, while RefreshTree asks the back
// end. Without a notebook both do nothing and leave no notice.
TEST_F(DirectoriesTest, RowsAreRebuiltWithoutTheBackEndAndNothingHappensOutsideANotebook) {
  make();
  app->handle_action(Action(TuiActionKind::RefreshTree));
  app->handle_action(Action(TuiActionKind::RefreshTreeItems));
  EXPECT_TRUE(app->context.notebook.items.empty());
  EXPECT_FALSE(status());

  open_notebook();
  const auto rows = row_names();
  ASSERT_FALSE(rows.empty());
  ASSERT_TRUE(app->store.backend()->add_note({.directory_id = root_id(), .name = "Not loaded"}));
  // Emptied so that the rows compared below must come from the rebuild and cannot be left over.
  app->context.notebook.items.clear();
  app->handle_action(Action(TuiActionKind::RefreshTreeItems));
  EXPECT_EQ(row_names(), rows) << "the store's tree as it was, without the note the back end has since";
}

TEST_F(DirectoriesTest, ARemoteNoteReopensItsDirectoryAndTakesItsSyncMark) {
  // A notebook in a file: one in memory has every note synced.
  make();
  std::filesystem::create_directories(temp_.path() / "db");
  app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = (temp_.path() / "db" / "data.redb").string()}));
  ASSERT_NE(app->store.backend(), nullptr);
  CoreBackend& backend = *app->store.backend();
  // Both directions of the mark are covered: the unsynced note must gain an entry in
  // sync_disabled_ids, and the synced one must lose an entry.
  for (const bool synced : {false, true}) {
    SCOPED_TRACE(synced);
    // A file-backed note, as another device's would be once materialised.
    const std::string name = synced ? "Synced" : "Local only";
    // Adding a note asks three things in turn: the name, the file path and one more, left empty
    // here. The entries have to be submitted in that order.
    choose(0, "Add note");
    submit(name);
    submit("~/" + name + ".md");
    submit("");
    ASSERT_EQ(alert(), "Created note: " + name);
    // The menu does not hand back the new note's id, so it is looked up by name.
    auto notes = backend.fetch_notes({.directory_id = root_id()});
    ASSERT_TRUE(notes);
    const auto note = std::ranges::find(*notes, name, &Note::name);
    ASSERT_NE(note, notes->end());
    auto set = backend.set_note_sync({.note_id = note->id, .sync = synced});
    ASSERT_TRUE(set) << set.error().display();
    // Plants an outdated mark, so its absence afterwards shows that the action clears it and does
    // not only add marks.
    if (synced) app->context.notebook.sync_disabled_ids.insert(note->id);
    // The name passed is "x", yet the row shows the note's real name: the text comes from the back
    // end, and the action only says which note and directory to look at.
    app->handle_action(Action(testing::action_of(TuiActionKind::AddNoteToTree, {note->id, root_id(), "x"})));
    EXPECT_TRUE(shows(note->name));
    EXPECT_EQ(app->context.notebook.sync_disabled_ids.contains(note->id), !synced);
  }

  auto dir = backend.add_directory({.parent_id = root_id(), .name = "Remote dir"});
  ASSERT_TRUE(dir);
  // Neither "x" nor "y" matches the directory just added. It appears all the same, because the
  // parent id is enough to reopen the root with all its children.
  app->handle_action(Action(testing::action_of(TuiActionKind::AddDirectoryToTree, {"x", root_id(), "y"})));
  EXPECT_TRUE(shows("Remote dir"));
}

}  // namespace
}  // namespace mw::tui::testing
