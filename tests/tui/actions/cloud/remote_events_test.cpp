// Changes from another device applied by the App: a file for a note that
// has none, a rename or edit reaching the tree, tab and editor, a deletion
// cleaning up the file and the screen, a directory deletion pruning the
// sync sets.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "tests/tui/actions/cloud/cloud_actions_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

using RemoteEventsTest = CloudActionsTest;

// Applies changes that come from another device, through handle_tui_action or directly through
// CloudNotebookActions, and checks what they leave in the notebook, on disk and in the back end.
// Apps from open() have a back end, so files and recorded note paths can be checked; apps from
// make() have none, which leaves rows, tabs and editors. Those collections and the two id sets are
// separate and tied together by note id, so a removal has to be looked for in several of them. The
// active tab and the selected row are plain indexes, which is why two tests walk through tables of
// shifts.
TEST_F(RemoteEventsTest, AMaterializedNoteGetsItsFileAndLeavesTheCloudOnlySet) {
  App& a = open();
  auto note = backend().add_note({.directory_id = backend().root_id(), .name = "Plan"});
  ASSERT_TRUE(note);
  // Put in the set by hand, so that its absence at the end shows that materializing took it out.
  a.context.notebook.cloud_only_ids.insert(note->id);

  // The arguments are the note id, the name and the text. The name differs from the "Plan" in the
  // back end, so the file name and the notice below show that the action's own name is used.
  a.handle_tui_action(testing::action_of(TuiActionKind::MaterializeSyncedNote, {note->id, "Plan: Q3", "body\n"}),
                      std::nullopt);
  // "Plan: Q3" gives Plan-Q3.md: the colon and the space after it end up as a single hyphen, while
  // the notice keeps the title as it was.
  const fs::path file = notes_dir() / "Plan-Q3.md";
  ASSERT_TRUE(fs::exists(file)) << a.context.alert_message.value_or("");
  EXPECT_EQ(status(), "Synced note materialized: Plan: Q3 \u2192 " + file.string());
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document);
  // The id written into the file is what ties it to the note; a deletion later refuses to remove a
  // file that does not carry it.
  EXPECT_EQ(document->marblewick_id(), note->id);
  EXPECT_FALSE(a.context.notebook.cloud_only_ids.contains(note->id));
  auto device = backend().current_device_id();
  ASSERT_TRUE(device);
  // The path is recorded per device and note, so the lookup needs both ids.
  EXPECT_EQ(*backend().fetch_note_path({.device_id = *device, .note_id = note->id}), file.string());
}

// Covers two failures, a missing back end and a notes folder that cannot be used. After the second
// the id must stay in the cloud-only set, because the note still has no file here.
TEST_F(RemoteEventsTest, AFailedMaterializationAlertsAndKeepsTheNoteCloudOnly) {
  CloudNotebookActions::of(make()).materialize_synced_note("n-1", "Plan", "");
  EXPECT_EQ(app->context.alert_message, "No database connection");

  App& a = open();
  a.context.notebook.cloud_only_ids.insert("n-1");
  // A file where the notes folder should be.
  fs::create_directories(notes_dir().parent_path());
  // With a regular file at that path no directory can be made there. Its parent has to exist
  // first, or this write would have nowhere to go.
  test::write_file(notes_dir(), "not a folder");
  CloudNotebookActions::of(a).materialize_synced_note("n-1", "Plan", "");
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_TRUE(a.context.alert_message->starts_with("Failed to materialize synced note 'Plan': invalid path: "))
      << *a.context.alert_message;
  EXPECT_TRUE(a.context.notebook.cloud_only_ids.contains("n-1"));
}

// The row takes the remote name in each case, but the tab and the editor follow only while the
// editor has no unsaved changes. Otherwise typed text would be replaced by the remote text.
TEST_F(RemoteEventsTest, ARemoteUpdateRenamesTheRowAndFollowsACleanEditorOnly) {
  App& a = make();
  auto& notebook = a.context.notebook;
  const Note clean = note("clean", "Old");
  const Note dirty = note("dirty", "Mine");
  notebook.items = {row(clean), row(dirty)};
  open_tab(clean, "old\n");
  // The third argument marks the editor as dirty, the state that makes the update below stop at
  // the row.
  open_tab(dirty, "typed\n", true);

  // The row becomes "Theirs" while the tab stays "Mine" and the editor keeps "typed", still dirty.
  // The alert uses the new remote name, not the one on the tab.
  CloudNotebookActions::of(a).update_note_from_remote("dirty", "Theirs", "their text\n");
  EXPECT_EQ(a.context.alert_message,
            "Note 'Theirs' was updated remotely but has local changes. Save or discard your changes first.");
  EXPECT_EQ(notebook.items[1].name(), "Theirs");
  EXPECT_EQ(notebook.tabs[1].note.name, "Mine");
  EXPECT_EQ(editor_lines("dirty"), (std::vector<std::string>{"typed"}));
  EXPECT_TRUE(notebook.editors.at("dirty").dirty);

  // Cleared so that the empty alert after the next call proves that a clean update raises none.
  a.context.alert_message.reset();
  // "one\r\ntwo\n" must give two lines: the carriage return goes with its line break, and the
  // final newline adds no empty third line.
  CloudNotebookActions::of(a).update_note_from_remote("clean", "New", "one\r\ntwo\n");
  EXPECT_EQ(a.context.alert_message, std::nullopt);
  EXPECT_EQ(notebook.items[0].name(), "New");
  EXPECT_EQ(notebook.tabs[0].note.name, "New");
  EXPECT_EQ(editor_lines("clean"), (std::vector<std::string>{"one", "two"}));

  // Empty text gives one empty line, not an empty list of lines.
  CloudNotebookActions::of(a).update_note_from_remote("clean", "New", "");
  EXPECT_EQ(editor_lines("clean"), (std::vector<std::string>{""}));
  // A note with no tab only gets its row renamed.
  notebook.items.push_back(row(note("closed", "Was")));
  CloudNotebookActions::of(a).update_note_from_remote("closed", "Is", "x");
  EXPECT_EQ(notebook.items[2].name(), "Is");
  EXPECT_FALSE(notebook.editors.contains("closed"));
}

// With active index a and removed index r, r below a gives a - 1, r above a leaves a alone, and r
// equal to a keeps the index unless it is now past the end. With three tabs, removing active tab 2
// leaves two, so 2 becomes 1; removing active tab 1 keeps 1, which now means the former tab 2.
TEST_F(RemoteEventsTest, ARemovedTabMovesTheActiveOneAsTheTableSays) {
  struct Case {
    std::size_t tabs;
    std::optional<std::size_t> active;
    std::size_t removed;
    std::optional<std::size_t> active_after;
    // True only where the last tab closes. In the final case no tab was active, but one remains,
    // so the mode is left alone.
    bool tree_focused;
  };
  const Case cases[] = {
      {1, 0, 0, std::nullopt, true},  // the active, only tab
      {3, 2, 2, 1, false},            // the active last tab: the new last one
      {3, 1, 1, 1, false},            // the active one: the tab now there
      {3, 2, 0, 1, false},            // one before the active tab
      {3, 0, 2, 0, false},            // one after it
      {2, std::nullopt, 0, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tabs) + " tabs, removing " + std::to_string(c.removed));
    App& a = make();
    auto& notebook = a.context.notebook;
    for (std::size_t i = 0; i < c.tabs; ++i) open_tab(note("n" + std::to_string(i), "N"));
    // Set after the tabs are opened, so the case's value holds whatever opening them left here.
    notebook.active_tab = c.active;
    // Starting in insert mode makes the move to the tree visible: with no editor left, there is
    // nothing to insert into.
    notebook.mode = NotebookModeKind::EditorInsert;
    const std::string id = "n" + std::to_string(c.removed);
    CloudNotebookActions::of(a).remove_note_from_remote(id);
    EXPECT_EQ(notebook.tabs.size(), c.tabs - 1);
    EXPECT_FALSE(notebook.editors.contains(id));
    EXPECT_EQ(notebook.active_tab, c.active_after);
    EXPECT_EQ(notebook.mode.kind == NotebookModeKind::NoteTree, c.tree_focused);
  }
}

// Follows the same index rule as the tabs, and also checks that the removed id leaves both id
// sets.
TEST_F(RemoteEventsTest, ARemovedRowMovesTheSelectionAsTheTableSays) {
  struct Case {
    std::size_t rows;
    std::optional<std::size_t> selected;
    std::size_t removed;
    std::optional<std::size_t> selected_after;
  };
  const Case cases[] = {
      {3, 1, 1, 1},                        // the selected row: the same index
      {3, 2, 2, 1},                        // the selected last row: the one before
      {3, 2, 0, 1},                        // a row above: up by one
      {3, 0, 2, 0},                        // a row below: unchanged
      {1, 0, 0, std::nullopt},             // the last row
      {2, std::nullopt, 0, std::nullopt},  // nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, removing " + std::to_string(c.removed));
    App& a = make();
    auto& notebook = a.context.notebook;
    notebook.items.clear();
    for (std::size_t i = 0; i < c.rows; ++i) notebook.items.push_back(row(note("n" + std::to_string(i), "N")));
    // The offset starts at 4 so that its return to 0 can be seen. That is expected whenever no row
    // is selected afterwards, even in the last case, where one row remains.
    notebook.tree_state = ListState{c.selected, 4};
    // "other" belongs to no removed note and must survive: a single id is erased, the set is not
    // cleared.
    notebook.cloud_only_ids = {"n" + std::to_string(c.removed), "other"};
    notebook.sync_disabled_ids = {"n" + std::to_string(c.removed)};
    CloudNotebookActions::of(a).remove_note_from_remote("n" + std::to_string(c.removed));
    EXPECT_EQ(notebook.items.size(), c.rows - 1);
    EXPECT_EQ(notebook.tree_state.selected, c.selected_after);
    if (!c.selected_after) {
      EXPECT_EQ(notebook.tree_state.offset, 0u);
    }
    EXPECT_EQ(notebook.cloud_only_ids, (std::set<std::string, std::less<>>{"other"}));
    EXPECT_TRUE(notebook.sync_disabled_ids.empty());
  }
}

TEST_F(RemoteEventsTest, ADeletionWithUnsavedEditsKeepsAConflictCopyAndClosesTheTab) {
  App& a = open();
  auto note_record = backend().add_note({.directory_id = backend().root_id(), .name = "idea"});
  ASSERT_TRUE(note_record);
  // The returned path is kept so the test can check that the deletion removed this very file.
  auto file = file_note::materialize_note(backend(), note_record->id, "idea", "draft\n", notes_dir());
  ASSERT_TRUE(file) << file.error();
  // The dirty flag leads to the conflict copy and the alert; the tab closes all the same.
  open_tab(*note_record, "unsaved edit\n", true);
  a.context.notebook.active_tab = 0;

  a.handle_tui_action(testing::action_of(TuiActionKind::RemoveNoteFromRemote, {note_record->id}), std::nullopt);
  const fs::path copy = notes_dir() / "idea.conflict.md";
  EXPECT_EQ(a.context.alert_message,
            "Note was deleted remotely but had local changes. A conflict copy was saved at: " + copy.string());
  EXPECT_FALSE(fs::exists(*file));
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(test::read_file(copy), "draft\n");
  EXPECT_TRUE(a.context.notebook.tabs.empty());
  EXPECT_EQ(a.context.notebook.active_tab, std::nullopt);
}

// A file that cannot be tied to the note is left untouched, and the failure goes into the status
// text. The row must go anyway, since the note no longer exists on the other side.
TEST_F(RemoteEventsTest, ACleanupFailureStandsInTheNoticeAndTheNoteStillLeaves) {
  App& a = open();
  auto note_record = backend().add_note({.directory_id = backend().root_id(), .name = "idea"});
  ASSERT_TRUE(note_record);
  // This device's path of the note holds another file.
  fs::create_directories(notes_dir());
  test::write_file(notes_dir() / "idea.md", "the user's own\n");
  auto device = backend().current_device_id();
  ASSERT_TRUE(device);
  // Cleanup finds the file through this recorded path, so the path alone would point it at the
  // user's file. The text written there has no note id, and that mismatch stops the removal.
  ASSERT_TRUE(backend().set_note_path(
      {.device_id = *device, .note_id = note_record->id, .local_path = (notes_dir() / "idea.md").string()}));
  a.context.notebook.items.push_back(row(*note_record));

  CloudNotebookActions::of(a).remove_note_from_remote(note_record->id);
  EXPECT_EQ(status(), "Cleanup failed: file does not carry note " + note_record->id + ": " +
                          (notes_dir() / "idea.md").string());
  EXPECT_EQ(test::read_file(notes_dir() / "idea.md"), "the user's own\n");
  for (const auto& item : a.context.notebook.items) EXPECT_NE(item.id(), note_record->id);
}

// Without a back end there is no recorded path to clean up, so the removal is confined to the
// screen and raises no alert.
TEST_F(RemoteEventsTest, WithoutABackEndTheTabAndRowStillGo) {
  App& a = make();
  open_tab(note("n", "N"));
  a.context.notebook.active_tab = 0;
  a.context.notebook.items = {row(note("n", "N"))};
  CloudNotebookActions::of(a).remove_note_from_remote("n");
  EXPECT_TRUE(a.context.notebook.tabs.empty());
  EXPECT_TRUE(a.context.notebook.items.empty());
  EXPECT_EQ(a.context.alert_message, std::nullopt);
}

TEST_F(RemoteEventsTest, ADirectoryDeletionPrunesBothSetsToTheNotesStillThere) {
  App& a = open();
  auto kept = backend().add_note({.directory_id = backend().root_id(), .name = "kept"});
  ASSERT_TRUE(kept);
  auto& notebook = a.context.notebook;
  // Each set gets a different stale id, so pruning just one of them would fail the test.
  notebook.cloud_only_ids = {kept->id, "gone-1"};
  notebook.sync_disabled_ids = {kept->id, "gone-2"};
  // The action names only a directory, not the notes that went with it. The sets are therefore
  // reduced to ids the back end still has, which works even though no directory "d" was ever added
  // here.
  a.handle_tui_action(testing::action_of(TuiActionKind::RemoveDirectoryFromRemote, {"d"}), std::nullopt);
  EXPECT_EQ(notebook.cloud_only_ids, (std::set<std::string, std::less<>>{kept->id}));
  EXPECT_EQ(notebook.sync_disabled_ids, (std::set<std::string, std::less<>>{kept->id}));
}

}  // namespace
}  // namespace mw::tui::testing
