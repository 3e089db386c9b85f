// The notebook screen's key map, one table per mode.

#include "tests/tui/context/context_fixture.hpp"
#include "tests/tui/context/notebook_fixture.hpp"

#include <gtest/gtest.h>

namespace mw::tui::testing {
namespace {


// Pairs a key with the text that `said` gives for the action it returns.
struct KeyCase {
  KeyInput key;
  std::string expected;
};

// The keys go to one notebook in order, so the state left by one key is what the next one meets,
// and reordering a table can change its results. A mismatch prints the index and the remaining
// keys still run.
void expect_keys(NotebookContext& nb, const std::vector<KeyCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(said(nb.consume(cases[i].key)), cases[i].expected) << i;
}

// A tree of root { Notes (directory), my-note.md, other.md } with row 2
// selected.
NotebookContext tree_with_notes() {
  NotebookContext nb;
  // Directories come before notes, whatever order the arguments have: row 0 is the root, 1 is
  // Notes, 2 is my-note.md and 3 is other.md. The tests below rely on these numbers.
  nb.update_items(store::DirectoryItem::opened(directory("root", "root", "Root"),
                                               {note("n1", "root", "my-note.md"), note("n2", "root", "other.md")},
                                               {directory("d", "root", "Notes")}));
  nb.tree_state.select(2);
  return nb;
}

TEST(NotebookKeys, TheTreesOwnKeys) {
  auto nb = tree_with_notes();
  // No workspace is current yet, so `h` passes through like an unbound key; the check after this
  // table sets one and gets a different answer.
  expect_keys(nb, {{ch(U'+'), "Tui(IncreaseTerminalSize)"},
                   {ch(U'_'), "Tui(DecreaseTerminalSize)"},
                   {ch(U','), "Tui(OpenSettings)"},
                   {ch(U'/'), "Tui(OpenFileDiscovery)"},
                   {ch(U'`'), "Tui(ToggleTerminal)"},
                   {ch(U't'), "Tui(OpenTagFilter)"},
                   {KeyInput::ctrl(U'w'), "Tui(OpenWorkspaceFilter)"},
                   {ch(U'W'), "Tui(ClearFilter)"},
                   {ch(U'h'), "PassThrough"},
                   {ch(U'n'), "PassThrough"},
                   {enter(), "PassThrough"},
                   {esc(), "Tui(OpenQuitMenu)"},
                   {ch(U'x'), "PassThrough"}});
  nb.current_workspace_id = "w";
  EXPECT_EQ(said(nb.consume(ch(U'h'))), "Tui(ExitWorkspace)");

  // The key is passed on, yet it also has an effect here: it puts the matching menu's selection on
  // its first entry. Row 2 is a note and prepares the note menu; row 1 is a directory and prepares
  // the other one.
  EXPECT_EQ(said(nb.consume(ch(U'm'))), "PassThrough");
  EXPECT_EQ(nb.note_actions_state.selected, 0u);
  nb.tree_state.select(1);
  EXPECT_EQ(said(nb.consume(ch(U'm'))), "PassThrough");
  EXPECT_EQ(nb.directory_actions_state.selected, 0u);

  // With no row selected there is nothing to act on, but the keys are still passed on rather than
  // swallowed.
  nb.tree_state.select(std::nullopt);
  EXPECT_EQ(said(nb.consume(ch(U'n'))), "PassThrough");
  EXPECT_EQ(said(nb.consume(ch(U'm'))), "PassThrough");

  // Search is entered inside the screen, so the caller gets no action and only the mode shows the
  // change.
  EXPECT_EQ(said(nb.consume(KeyInput::ctrl(U'f'))), "None");
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::Search);
}

// The key-map panel's rows for the tree's own keys name keys that act: each
// single key listed does what it says, and h is listed only where it
// leaves a workspace.
TEST(NotebookKeys, TheTreesOwnKeysAreListedForThePanel) {
  auto nb = tree_with_notes();
  // Reduces a group to its key labels, so that rewording a description doesn't break the
  // comparison.
  const auto keys_of = [](const KeymapGroup& group) {
    std::vector<std::string> keys;
    for (const auto& item : group.items) keys.push_back(item.key);
    return keys;
  };
  // Outside a workspace the list has no `h`. "T/W" is one row for two keys, and both are pressed
  // below.
  EXPECT_EQ(keys_of(nb.tree_screen_keys()), (std::vector<std::string>{"Enter", ",", "t", "w", "T/W", "?"}));
  expect_keys(nb, {{ch(U','), "Tui(OpenSettings)"},
                   {ch(U't'), "Tui(OpenTagFilter)"},
                   {ch(U'w'), "Tui(OpenWorkspaceFilter)"},
                   {ch(U'T'), "Tui(ClearFilter)"},
                   {ch(U'W'), "Tui(ClearFilter)"}});
  nb.current_workspace_id = "w";
  // Only the presence of `h` is checked here, not its place in the list.
  const auto in_workspace = keys_of(nb.tree_screen_keys());
  EXPECT_NE(std::ranges::find(in_workspace, "h"), in_workspace.end());
  EXPECT_EQ(said(nb.consume(ch(U'h'))), "Tui(ExitWorkspace)");
}

TEST(NotebookKeys, TheWorkspacesSectionRows) {
  NotebookContext nb;
  // The flag and both lists are filled before `update_items`, which builds the rows from them.
  // Changing the lists later needs another call, as the end of this test does.
  nb.show_workspaces_section = true;
  nb.workspaces = {WorkspaceData{.id = "w1", .name = "Alpha"}};
  nb.shared_workspaces = {SharedWorkspaceData{.id = "s1", .name = "Team"}};
  nb.update_items(store::DirectoryItem::closed(directory("root", "root", "Root")));
  // root, header, Alpha, Team
  const struct {
    std::size_t row;
    std::string enter, m, n;
  } cases[] = {
      {1, "Tui(ToggleWorkspacesSection)", "None", "Tui(PromptNewWorkspace)"},
      {2, "Tui(EnterWorkspace) 'w1'", "None", "Tui(PromptNewWorkspace)"},
      {3, "Tui(EnterSharedWorkspace) 's1'", "None", "Tui(PromptNewWorkspace)"},
  };
  for (const auto& c : cases) {
    nb.tree_state.select(c.row);
    EXPECT_EQ(said(nb.consume(enter())), c.enter) << c.row;
    EXPECT_EQ(said(nb.consume(ch(U'l'))), c.enter) << c.row;
    EXPECT_EQ(said(nb.consume(ch(U'm'))), c.m) << c.row;
    EXPECT_EQ(said(nb.consume(ch(U'n'))), c.n) << c.row;
  }
  // With both lists empty, the rebuilt rows are the root, the header and, at row 2, the button
  // that takes the place of the entries.
  nb.workspaces.clear();
  nb.shared_workspaces.clear();
  nb.update_items(store::DirectoryItem::closed(directory("root", "root", "Root")));
  nb.tree_state.select(2);
  EXPECT_EQ(said(nb.consume(enter())), "Tui(PromptNewWorkspace)") << "the Create Workspace button";
}

TEST(NotebookKeys, SearchNavigationActsOnlyWithAQuery) {
  auto nb = tree_with_notes();  // root, Notes, my-note.md, other.md
  // Without a query the movement keys are left to the caller and the selection stays on row 2.
  EXPECT_EQ(said(nb.consume(ch(U'j'))), "PassThrough");
  EXPECT_EQ(said(nb.consume(ch(U'G'))), "PassThrough");
  EXPECT_EQ(nb.tree_state.selected, 2u);

  // Case is ignored: "Notes" and "my-note.md" match, "other.md" doesn't. Row 3 is therefore
  // outside the matches when `k` is pressed.
  nb.search_query = "note";  // matches rows 1 and 2
  nb.tree_state.select(3);
  expect_keys(nb, {{ch(U'k'), "None"}});
  EXPECT_EQ(nb.tree_state.selected, 1u) << "the selection had left the matches: back to the first";
  // From row 1, `j` moves to row 2, the last match, and Down has nowhere further to go. The search
  // doesn't wrap round, and the next table shows the same at the upper end.
  expect_keys(nb, {{ch(U'j'), "None"}, {kind(KeyKind::Down), "None"}});
  EXPECT_EQ(nb.tree_state.selected, 2u) << "stays on the last";
  expect_keys(nb, {{ch(U'k'), "None"}, {kind(KeyKind::Up), "None"}});
  EXPECT_EQ(nb.tree_state.selected, 1u) << "stays on the first";
  expect_keys(nb, {{ch(U'G'), "None"}});
  EXPECT_EQ(nb.tree_state.selected, 2u);
  expect_keys(nb, {{ch(U'g'), "None"}});
  EXPECT_EQ(nb.tree_state.selected, 1u);

  // A query without matches clears the selection when a movement key is pressed, rather than
  // leaving it on a row that doesn't match.
  nb.search_query = "zzz";
  expect_keys(nb, {{ch(U'j'), "None"}});
  EXPECT_EQ(nb.tree_state.selected, std::nullopt);
}

TEST(NotebookKeys, TypingASearch) {
  auto nb = tree_with_notes();
  (void)nb.consume(KeyInput::ctrl(U'f'));
  // Typing inserts at the cursor: "oh" has it at 2, Left moves it to 1, and `t` goes in between
  // the letters, giving "oth" with the cursor at 2.
  expect_keys(nb, {{ch(U'o'), "None"}, {ch(U'h'), "None"}, {kind(KeyKind::Left), "None"}, {ch(U't'), "None"}});
  EXPECT_EQ(nb.search_query, "oth");
  EXPECT_EQ(nb.search_cursor, 2u);
  EXPECT_EQ(nb.tree_state.selected, 3u) << "other.md is the one match";
  // Backspace removes the character before the cursor, the `t`, and leaves the cursor at 1. The
  // first Right takes it to 2 and the second has no effect.
  expect_keys(nb, {{kind(KeyKind::Backspace), "None"}, {kind(KeyKind::Right), "None"}, {kind(KeyKind::Right), "None"}});
  EXPECT_EQ(nb.search_query, "oh");
  EXPECT_EQ(nb.search_cursor, 2u) << "Right stops at the end";
  expect_keys(nb, {{enter(), "None"}});
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::NoteTree);
  EXPECT_EQ(nb.search_query, "oh") << "the text stays and keeps filtering";

  (void)nb.consume(KeyInput::ctrl(U'f'));
  // Opening the search again starts from an empty query, even though Enter had kept the old one.
  EXPECT_EQ(nb.search_query, "");
  (void)nb.consume(ch(U'x'));
  // Esc drops the text and resets the cursor, whereas Enter leaves the query in force. Both return
  // to the tree.
  expect_keys(nb, {{esc(), "None"}});
  EXPECT_EQ(nb.search_query, "");
  EXPECT_EQ(nb.search_cursor, 0u);
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::NoteTree);
}

TEST(NotebookKeys, TheFullNoteMenu) {
  auto nb = tree_with_notes();
  // Row 2 must be a note, as `std::get` throws for another kind. The reference changes the row in
  // place, so the alias shows up as the prefilled text of the alias prompt below.
  auto& n = std::get<TreeItemKind::Note>(nb.items[2].kind).note;
  n.alias = "Mine";
  nb.mode = NotebookModeKind::NoteActions;
  // An entry's position here is its menu index. In a prompt, square brackets hold the prefilled
  // text, and the arrow leads to the action that the answer sets off.
  const std::vector<std::string> expected = {
      "Tui(OpenPrompt) 'Enter new note name:' [my-note.md] -> Tui(RenameNote)",
      "Tui(OpenPrompt) 'File: my-note.md' 'Enter display alias (empty to clear):' [Mine] -> Tui(SetNoteAlias)",
      "Tui(ToggleNotePin) 'n1'",
      "Tui(OpenWorkspacePicker)",
      "Tui(OpenTagPicker)",
      "Tui(OpenShareToTeamDialog) 'n1'",
      "Tui(CreateMirrorForNote) 'n1'",
      "Tui(ToggleNoteSync) 'n1'",
      "Tui(ShowConfirm) 'Confirm to remove note?' -> Tui(RemoveNote)",
      "Tui(OpenVersionHistory) 'n1'",
      "Tui(OpenNoteInfo) 'n1'",
      "Dispatch Notebook::CloseNoteActionsDialog",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    nb.note_actions_state.select(i);
    EXPECT_EQ(said(nb.consume(enter())), expected[i]) << i;
  }
  nb.note_actions_state.select(12);
  EXPECT_EQ(said(nb.consume(enter())), "None") << "past the list";
  // The selection still stands at 12, past the list, so these results show that the shortcut keys
  // work without a valid selection. Esc gives the same action as the last menu entry.
  expect_keys(nb, {{ch(U'p'), "Tui(ToggleNotePin) 'n1'"},
                   {ch(U's'), "Tui(ToggleNoteSync) 'n1'"},
                   {ch(U'?'), "PassThrough"},
                   {ch(U'z'), "None"},
                   {kind(KeyKind::Tab), "None"},
                   {esc(), "Dispatch Notebook::CloseNoteActionsDialog"}});

  // Moving down from the last entry isn't clamped by the key handler: 11 becomes 12, an index at
  // which Enter does nothing.
  nb.note_actions_state.select(11);
  (void)nb.consume(ch(U'j'));
  EXPECT_EQ(nb.note_actions_state.selected, 12u) << "past the end until the menu is drawn";
}

TEST(NotebookKeys, EnterWithNothingSelectedRunsTheFirstLabel) {
  auto nb = tree_with_notes();
  nb.mode = NotebookModeKind::NoteActions;
  // Enter with no selection reports an error on stderr and then acts on the first label, so this
  // checks both the action and the message.
  nb.note_actions_state.select(std::nullopt);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(said(nb.consume(enter())), "Tui(OpenPrompt) 'Enter new note name:' [my-note.md] -> Tui(RenameNote)");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: note action must not be empty\n");

  // The fallback takes the first label of the menu that fits the row. For a cloud-only note that
  // is the download entry, not rename.
  nb.items[2].cloud_only = true;
  ::testing::internal::CaptureStderr();
  // The same message is expected on stderr, so it is captured again to keep it out of the test
  // output.
  EXPECT_EQ(said(nb.consume(enter())), "Tui(OpenDownloadDialog) 'n1'");
  (void)::testing::internal::GetCapturedStderr();
}

TEST(NotebookKeys, TheCloudOnlyNoteMenu) {
  auto nb = tree_with_notes();
  nb.items[2].cloud_only = true;
  nb.mode = NotebookModeKind::NoteActions;
  // This menu has four entries, so index 4 is already past its end.
  const std::vector<std::string> expected = {"Tui(OpenDownloadDialog) 'n1'", "Tui(OpenVersionHistory) 'n1'",
                                             "Tui(OpenNoteInfo) 'n1'", "Dispatch Notebook::CloseNoteActionsDialog",
                                             "None"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    nb.note_actions_state.select(i);
    EXPECT_EQ(said(nb.consume(enter())), expected[i]) << i;
  }
  // Pin and sync aren't in this menu, and their shortcut keys must go with them.
  expect_keys(nb, {{ch(U's'), "None"}, {ch(U'p'), "None"}});
}

TEST(NotebookKeys, NoteLabelsNeedANoteRow) {
  auto nb = tree_with_notes();
  nb.tree_state.select(1);  // a directory
  nb.mode = NotebookModeKind::NoteActions;
  const struct {
    std::size_t index;
    std::string expected;
  } cases[] = {{0, "Tui(OpenPrompt) 'Enter new note name:' -> Tui(RenameNote)"},
               {1, "None"},
               {2, "None"},
               {3, "Tui(OpenWorkspacePicker)"},
               {7, "None"},
               {8, "Tui(ShowConfirm) 'Confirm to remove note?' -> Tui(RemoveNote)"}};
  for (const auto& c : cases) {
    nb.note_actions_state.select(c.index);
    EXPECT_EQ(said(nb.consume(enter())), c.expected) << c.index;
  }
  // The shortcut follows the same rule as the pin entry at index 2.
  expect_keys(nb, {{ch(U'p'), "None"}});
}

TEST(NotebookKeys, TheDirectoryMenu) {
  NotebookContext nb;
  // The root names itself as its parent, and the info box shows that as "(root)" instead of
  // repeating the id.
  auto root = directory("root", "root", "Root");
  root.created_at = "2026-01-02T03:04:05Z";
  root.updated_at = "2026-02-03T04:05:06Z";
  nb.update_items(store::DirectoryItem::opened(root, {note("n", "root", "n.md")}, {directory("sub", "root", "Sub")}));
  nb.mode = NotebookModeKind::DirectoryActions;
  const std::vector<std::string> expected = {
      "Tui(OpenPrompt) 'Enter note name:' -> Tui(AddNote)",
      "Tui(OpenPrompt) 'Enter directory name:' -> Tui(AddDirectory)",
      "Tui(OpenPrompt) 'Enter new directory name:' [Root] -> Tui(RenameDirectory)",
      "Tui(AskRemoveDirectory)",
      "Tui(ShowInfo) 'Directory info' '        Name: Root' 'Directory ID: root' '   Parent ID: (root)' '' "
      "'  Created at: 2026-01-02T03:04:05Z' '  Updated at: 2026-02-03T04:05:06Z'",
      "Dispatch Notebook::CloseDirectoryActionsDialog",
      "None",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    nb.directory_actions_state.select(i);
    EXPECT_EQ(said(nb.consume(enter())), expected[i]) << i;
  }
  // Row 1 is Sub, which has a real parent and no timestamps: the parent id appears as it is, and
  // both time labels stay with nothing after them.
  nb.tree_state.select(1);
  nb.directory_actions_state.select(4);
  EXPECT_EQ(said(nb.consume(enter())),
            "Tui(ShowInfo) 'Directory info' '        Name: Sub' 'Directory ID: sub' '   Parent ID: root' '' "
            "'  Created at: ' '  Updated at: '");
  // Index 4 is still selected from the step above, so this asks for directory info on a note row
  // and gets nothing.
  nb.tree_state.select(2);
  EXPECT_EQ(said(nb.consume(enter())), "None") << "info of a note row";
  nb.tree_state.select(std::nullopt);
  // Index 0 would open the prompt for a new note, but without a tree row there is no directory to
  // put it in.
  nb.directory_actions_state.select(0);
  EXPECT_EQ(said(nb.consume(enter())), "None") << "no tree row";
  expect_keys(nb, {{ch(U'?'), "PassThrough"}, {ch(U'a'), "None"}, {esc(), "Dispatch Notebook::CloseDirectoryActionsDialog"}});
}

TEST(NotebookKeys, TheFilterChoice) {
  // The kind in `before` decides which list is shown. Without a filter it is the workspaces if
  // there are some, otherwise the tags, as the fourth case shows. In the last case `j` steps past
  // the single tag, so Enter chooses nothing and the name stays empty.
  const struct {
    std::optional<TreeFilter> before;
    std::vector<std::string> workspaces, tags;
    std::optional<TreeFilter> after;
  } cases[] = {
      {std::nullopt, {"W1", "W2"}, {"T1", "T2"}, TreeFilter{TreeFilter::Kind::Workspace, "W2"}},
      {TreeFilter{TreeFilter::Kind::Workspace, ""}, {"W1", "W2"}, {}, TreeFilter{TreeFilter::Kind::Workspace, "W2"}},
      {TreeFilter{TreeFilter::Kind::Tag, ""}, {"W1", "W2"}, {"T1", "T2"}, TreeFilter{TreeFilter::Kind::Tag, "T2"}},
      {std::nullopt, {}, {"T1", "T2"}, TreeFilter{TreeFilter::Kind::Tag, "T2"}},
      {TreeFilter{TreeFilter::Kind::Tag, ""}, {}, {"T1"}, TreeFilter{TreeFilter::Kind::Tag, ""}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    NotebookContext nb;
    nb.mode = NotebookModeKind::Filter;
    nb.tree_filter = cases[i].before;
    nb.filter_workspaces = cases[i].workspaces;
    nb.filter_tags = cases[i].tags;
    // `j` then moves to the second entry, so a chosen name ends in 2 and can't be mistaken for a
    // default first entry.
    nb.filter_state.select(0);
    (void)nb.consume(ch(U'j'));
    // A name chosen asks for the tree to be filtered by it.
    const bool chosen = cases[i].after && !cases[i].after->name.empty();
    EXPECT_EQ(said(nb.consume(enter())), chosen ? "Tui(ApplyTreeFilter)" : "None") << i;
    EXPECT_EQ(nb.tree_filter, cases[i].after) << i;
  }
  NotebookContext nb;
  nb.mode = NotebookModeKind::Filter;
  nb.filter_tags = {"T"};
  // Nothing has been selected in this fresh dialog: Enter is swallowed and the dialog stays open,
  // and only Esc leads back to the tree.
  EXPECT_EQ(said(nb.consume(enter())), "None");
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::Filter) << "nothing selected";
  expect_keys(nb, {{ch(U'?'), "PassThrough"}, {esc(), "None"}});
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::NoteTree);
}

TEST(NotebookKeys, ThePickers) {
  NotebookContext nb;
  nb.mode = NotebookModeKind::WorkspacePicker;
  nb.workspace_items = {WorkspaceItem{.id = "w1", .name = "Home", .assigned = true},
                        WorkspaceItem{.id = "w2", .name = "Work"}};
  // The picker starts with no selection, so Enter does nothing while `n` already works. The first
  // `j` selects row 0, where Enter removes the note because Home is assigned; the second reaches
  // Work, which isn't, so Enter assigns it. `e` and `d` then act on that same row.
  expect_keys(nb, {{enter(), "None"},
                   {ch(U'n'), "Tui(OpenPrompt) 'Enter new workspace name:' -> Tui(CreateWorkspace)"},
                   {ch(U'j'), "None"},
                   {enter(), "Tui(RemoveNoteFromWorkspace) 'w1'"},
                   {ch(U'j'), "None"},
                   {enter(), "Tui(AssignNoteToWorkspace) 'w2'"},
                   {ch(U'e'), "Tui(OpenPrompt) 'Enter new workspace name:' [Work] -> Tui(RenameWorkspace) 'w2'"},
                   {ch(U'd'), "Tui(ShowConfirm) 'Delete workspace 'Work'?' -> Tui(DeleteWorkspace) 'w2'"},
                   {ch(U'?'), "PassThrough"},
                   {esc(), "Tui(CloseWorkspacePicker)"}});

  nb.mode = NotebookModeKind::TagPicker;
  nb.tag_items = {TagItem{.id = "t1", .name = "urgent", .assigned = true}};
  nb.tag_picker_state.select(0);
  // Unlike a workspace, a new tag isn't created straight from its name: the prompt leads on to the
  // colour picker.
  expect_keys(nb, {{enter(), "Tui(RemoveNoteFromTag) 't1'"},
                   {ch(U'n'), "Tui(OpenPrompt) 'Enter new tag name:' -> Tui(ShowTagColorPicker)"},
                   {ch(U'e'), "Tui(OpenPrompt) 'Enter new tag name:' [urgent] -> Tui(RenameTag) 't1'"},
                   {ch(U'd'), "Tui(ShowConfirm) 'Delete tag 'urgent'?' -> Tui(DeleteTag) 't1'"},
                   {esc(), "Tui(CloseTagPicker)"}});
  // The same row now gives the opposite action, so Enter follows the current flag. `j` then moves
  // past the only tag, where Enter finds nothing to toggle.
  nb.tag_items[0].assigned = false;
  expect_keys(nb, {{enter(), "Tui(AssignNoteToTag) 't1'"}, {ch(U'j'), "None"}, {enter(), "None"}});
}

TEST(NotebookKeys, TheColourPicker) {
  NotebookContext nb;
  nb.mode = NotebookModeKind::TagColorPicker;
  // Enter with no selection creates the tag without a colour. Two steps down go from nothing to
  // index 0 and then to 1, whose colour is shown. `s` leaves the colour out even though index 1 is
  // still selected.
  expect_keys(nb, {{enter(), "Tui(CreateTagWithColor)"},
                   {ch(U'j'), "None"},
                   {ch(U'j'), "None"},
                   {enter(), "Tui(CreateTagWithColor) [#0EA5E9]"},
                   {ch(U's'), "Tui(CreateTagWithColor)"},
                   {ch(U'?'), "PassThrough"},
                   {ch(U'x'), "None"},
                   {esc(), "Tui(CancelTagColorPicker)"}});
  // An index outside the palette counts as no colour; the tag is still created.
  nb.color_picker_state.select(8);
  EXPECT_EQ(said(nb.consume(enter())), "Tui(CreateTagWithColor)") << "past the palette";
}

TEST(NotebookKeys, TheDownloadAndMirrorDialogs) {
  NotebookContext nb;
  // The examples in both path prompts are built from this directory, and the mirror's adds a
  // `mirrors` folder.
  nb.notes_directory = "/notes";
  nb.mode = NotebookModeKind::Download;
  nb.download_note_id = "n1";
  // With no suggested paths Enter has nothing to run, but `m` still offers to type one. The action
  // behind that prompt carries the note's id and an empty path.
  expect_keys(nb, {{ch(U'j'), "None"},
                   {enter(), "None"},
                   {ch(U'm'), "Tui(OpenPrompt) 'Enter download path:' 'e.g. /notes/note.md' -> Tui(ExecuteDownload) "
                              "'n1' ''"}});
  EXPECT_EQ(nb.download_state.selected, std::nullopt) << "no paths, so j does not move";

  nb.download_paths = {"/a.md", "/b.md"};
  // From no selection, the first `j` lands on /a.md and the second on /b.md.
  expect_keys(nb, {{ch(U'j'), "None"}, {ch(U'j'), "None"}, {enter(), "Tui(ExecuteDownload) 'n1' '/b.md'"}});
  // Without a note id there is nothing to download, so Enter and `m` both just close the dialog,
  // although a path is still selected.
  nb.download_note_id.reset();
  expect_keys(nb, {{enter(), "Tui(CloseDownloadDialog)"},
                   {ch(U'm'), "Tui(CloseDownloadDialog)"},
                   {esc(), "Tui(CloseDownloadDialog)"},
                   {ch(U'?'), "PassThrough"}});

  nb.mode = NotebookModeKind::MirrorPath;
  nb.mirror_note_id = "n2";
  nb.mirror_paths = {"/m.md"};
  // The mirror picker keeps its own selection: one `j` reaches its first path, regardless of where
  // the download list had stopped.
  expect_keys(nb, {{ch(U'j'), "None"},
                   {enter(), "Tui(ExecuteMirrorCreation) 'n2' '/m.md'"},
                   {ch(U'm'), "Tui(OpenPrompt) 'Enter target path for mirror:' 'e.g. /notes/mirrors/note.md' -> "
                              "Tui(ExecuteMirrorCreation) 'n2' ''"},
                   {esc(), "Tui(CloseMirrorPathPicker)"}});
}

TEST(NotebookKeys, TheEditorsNormalAndInsertModes) {
  NotebookContext nb;
  focus_tab(nb, note("n", "root", "n.md"));
  nb.open_note("n", "text");
  // With `false` the screen passes on even Esc and the comma; with `true`, below, it answers both
  // itself.
  nb.mode = NotebookMode::editor_normal(false);
  expect_keys(nb, {{esc(), "PassThrough"}, {ch(U','), "PassThrough"}});
  nb.mode = NotebookMode::editor_normal(true);
  // Hidden first so that the Tab at the end of this table can be seen to bring the tree back.
  nb.show_tree = false;
  expect_keys(nb, {{KeyInput::ctrl(U'p'), "Tui(TogglePreview)"},
                   {ch(U'p'), "PassThrough"},
                   {ch(U','), "Tui(OpenSettings)"},
                   {ch(U'/'), "Tui(OpenDiscovery)"},
                   {esc(), "Tui(OpenQuitMenu) +flag"},
                   {kind(KeyKind::Tab), "Tui(SaveAndPassThrough)"}});
  EXPECT_TRUE(nb.show_tree);

  nb.mode = NotebookModeKind::EditorInsert;
  // Set beforehand so that its reset by the end of the insert-mode keys is visible.
  nb.yank_linewise = true;
  // The letter is typed at the start of "text", where the cursor stands after opening. Ctrl-x has
  // no command here and must leave the text alone, which the check for "Atext" confirms.
  expect_keys(nb, {{ch(U'A'), "None"},
                   {KeyInput::ctrl(U'h'), "Tui(ShowEditorKeymap)"},
                   {KeyInput::ctrl(U'x'), "None"},
                   {esc(), "Dispatch Notebook::ViewNote"}});
  EXPECT_EQ(nb.try_get_editor()->textarea.text(), "Atext");
  EXPECT_FALSE(nb.try_get_editor()->dirty) << "typing marks nothing until insert mode is left";
  EXPECT_FALSE(nb.yank_linewise);
}

TEST(NotebookKeys, ThePreviewScrolls) {
  NotebookContext nb;
  nb.mode = NotebookModeKind::Preview;
  nb.preview_height = 12;
  // `G` doesn't work out the real end of the text: it goes to 65,535, the largest 16-bit unsigned
  // value, and `k` steps back by one.
  expect_keys(nb, {{ch(U'G'), "None"}, {ch(U'k'), "None"}});
  EXPECT_EQ(nb.preview_scroll, 65534);
  // `j` reaches the limit again, and PageDown must stop there instead of wrapping round to a small
  // offset.
  expect_keys(nb, {{ch(U'j'), "None"}, {kind(KeyKind::PageDown), "None"}});
  EXPECT_EQ(nb.preview_scroll, 65535);
  // `g` returns to 0, then `d` moves by the height less two lines: 12 - 2 = 10.
  expect_keys(nb, {{ch(U'g'), "None"}, {ch(U'd'), "None"}});
  EXPECT_EQ(nb.preview_scroll, 10);
  // The first `u` takes the 10 back, and the further steps up stay at 0 rather than wrapping below
  // it.
  expect_keys(nb, {{ch(U'u'), "None"}, {ch(U'u'), "None"}, {kind(KeyKind::Up), "None"}});
  EXPECT_EQ(nb.preview_scroll, 0);
  // Height less two would be -1 here, so the step is held at 0.
  nb.preview_height = 1;
  expect_keys(nb, {{ch(U'd'), "None"}});
  EXPECT_EQ(nb.preview_scroll, 0) << "a page is never negative";
  // `q`, Ctrl-p and Esc each close the preview, while a plain `p` is swallowed.
  expect_keys(nb, {{ch(U'q'), "Tui(TogglePreview)"},
                   {KeyInput::ctrl(U'p'), "Tui(TogglePreview)"},
                   {ch(U'p'), "None"},
                   {ch(U'?'), "PassThrough"},
                   {ch(U','), "Tui(OpenSettings)"},
                   {ch(U'/'), "Tui(OpenDiscovery)"},
                   {esc(), "Tui(TogglePreview)"}});
  // Tab does two things: it shows a hidden tree and moves the focus there by changing the mode.
  nb.show_tree = false;
  expect_keys(nb, {{kind(KeyKind::Tab), "None"}});
  EXPECT_TRUE(nb.show_tree);
  EXPECT_EQ(nb.mode.kind, NotebookModeKind::NoteTree);
}

TEST(NotebookKeys, TheStoresSubModesPassEveryKey) {
  // Inside the loop this name hides the `kind(...)` key helper, so the keys below are built in
  // other ways.
  for (const auto kind : {NotebookModeKind::Numbering, NotebookModeKind::Gateway, NotebookModeKind::MoveMode,
                          NotebookModeKind::ReorderMode, NotebookModeKind::Terminal}) {
    NotebookContext nb;
    nb.mode = kind;
    // Ctrl-f is included because the tree would take it to open the search; in these modes it must
    // pass untouched too.
    expect_keys(nb, {{ch(U'j'), "PassThrough"}, {esc(), "PassThrough"}, {KeyInput::ctrl(U'f'), "PassThrough"}});
  }
}

TEST(NotebookKeys, KeyHelpOfTheScreensOwnModes) {
  // Each row is the key and its description joined by a space, in the order of the help, so a
  // change of wording or order fails the test.
  const struct {
    NotebookModeKind mode;
    std::string title;
    std::vector<std::string> rows;
  } cases[] = {
      {NotebookModeKind::Filter,
       "Filter Dialog",
       {"j/↓ Move down", "k/↑ Move up", "Enter Apply filter", "Esc Close dialog"}},
      {NotebookModeKind::Search,
       "Search",
       {"Type Filter notes", "↓/↑ Navigate results", "Enter Confirm filter", "Esc Clear and exit"}},
      {NotebookModeKind::WorkspacePicker,
       "Workspace Picker",
       {"j/↓ Move down", "k/↑ Move up", "Enter Toggle workspace assignment", "n Create new workspace",
        "Esc Close picker"}},
      {NotebookModeKind::TagPicker,
       "Tag Picker",
       {"j/↓ Move down", "k/↑ Move up", "Enter Toggle tag assignment", "n Create new tag", "Esc Close picker"}},
      {NotebookModeKind::TagColorPicker,
       "Color Picker",
       {"j/↓ Move down", "k/↑ Move up", "Enter Select color", "s Skip (no color)", "Esc Cancel"}},
  };
  for (const auto& c : cases) {
    const auto groups = NotebookContext::tui_keymap(c.mode);
    // These two must stop the test: `groups` is dereferenced next, and `front()` needs an element.
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front().title, c.title);
    std::vector<std::string> rows;
    for (const auto& item : groups->front().items) rows.push_back(item.key + " " + item.description);
    EXPECT_EQ(rows, c.rows) << c.title;
  }
  // The tree and the editor's normal mode give no value at all, rather than an empty list, so a
  // caller has to check before reading the groups.
  EXPECT_FALSE(NotebookContext::tui_keymap(NotebookModeKind::NoteTree).has_value());
  EXPECT_FALSE(NotebookContext::tui_keymap(NotebookMode::editor_normal(true)).has_value());
}

}  // namespace
}  // namespace mw::tui::testing
