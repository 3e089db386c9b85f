// Tags and workspaces on a real single-file notebook: the pickers opened on
// the current note, names typed into their prompts, rows created, renamed
// and deleted, the badges and the workspaces section of the tree, the
// workspace view and the filters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/actions/notebook_actions_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Drives the terminal UI against a real back end, by named actions and by key presses, and checks
// the outcome in the notebook state, in the rows of the tree and in what the back end returns. The
// base fixture supplies the app, the store and the helpers for keys and rows; SetUp seeds two
// notes before the notebook opens, so tests start with both in the tree. Data put straight into
// the back end may need a cache load or a background drain before the tree shows it.
// WorkspacesTest further down derives from this class and so starts from the same two notes.
class TagsTest : public NotebookActionsFixture {
 protected:
  // The ids of the two seeded notes, not their names: they are compared with Note::id and passed
  // as note_id.
  std::string alpha, beta;

  void SetUp() override {
    seed([&](CoreBackend& b) {
      alpha = add_note(b, "alpha.md");
      beta = add_note(b, "beta.md");
    });
    open();
  }
  std::vector<std::string> picker_names() {
    std::vector<std::string> names;
    for (const auto& row : notebook().tag_items) names.push_back(row.name);
    return names;
  }
  // A row that is not in the tree gives an empty list, just like a row without badges. To tell the
  // two apart, look at row_named as well.
  std::vector<std::string> badges(std::string_view row) {
    std::vector<std::string> names;
    if (const auto* r = row_named(row)) {
      for (const auto& badge : r->tag_badges) names.push_back(badge.name);
    }
    return names;
  }
  // beta open in the active tab, alpha selected in the tree.
  void open_beta_and_select_alpha() {
    const auto notes = backend().fetch_notes({.directory_id = backend().root_id()}).value();
    // The search compares the id member of each note with beta, so it does not depend on the order
    // in which the back end lists the notes.
    const auto tab_note = std::ranges::find(notes, beta, &Note::id);
    // ASSERT_NE returns from this helper alone, which is why it is void and why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Without the wrapper a test would go on with no tab set.
    ASSERT_NE(tab_note, notes.end());
    notebook().tabs = {store::Tab{.note = *tab_note}};
    notebook().active_tab = 0;
    select_row("alpha.md");
  }
  // "n", the name, Enter: the colour picker is open for it.
  void type_new_tag(std::string_view name) {
    press("n");
    press(name);
    // No tag exists yet after this Enter: the caller still has to choose a colour with Enter or
    // press "s" for none. A blank name is refused here and the colour picker does not open.
    press(KeyKind::Enter);
  }
  std::string tag_id(std::string_view name) {
    const auto tags = backend().fetch_tags({}).value();
    for (const auto& tag : tags) {
      if (tag.name == name) return tag.id;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // without stopping and the caller goes on with an empty id.
    ADD_FAILURE() << "no tag " << name;
    return {};
  }
};

TEST_F(TagsTest, WithoutTagsThePickerOpensEmptyWithoutAnAlert) {
  select_row("alpha.md");
  run(TuiActionKind::OpenTagPicker);
  EXPECT_EQ(alert(), "");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::TagPicker));
  EXPECT_TRUE(notebook().tag_items.empty());
  // The index is 0 even though there is no row 0, so code that uses it has to check it against the
  // length of the list.
  EXPECT_EQ(notebook().tag_picker_state.selected, 0u);

  press(KeyKind::Esc);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
}

// The first tag made in an empty picker is the highlighted row: Enter
// assigns it to the note.
TEST_F(TagsTest, TheFirstTagMadeInAnEmptyPickerIsHighlighted) {
  select_row("alpha.md");
  run(TuiActionKind::OpenTagPicker);
  (void)screen_text();  // drawn empty, nothing highlighted
  type_new_tag("first");
  press("s");
  ASSERT_EQ(alert(), "Created tag 'first'");
  app->context.alert_message.reset();
  // The empty list has already been drawn once, and the index must still be 0 after that and after
  // the creation; with no index set, Enter below would have no row to assign.
  EXPECT_EQ(notebook().tag_picker_state.selected, 0u);
  press(KeyKind::Enter);
  const auto tags = backend().fetch_note_tags({.note_id = alpha}).value();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].name, "first");
}

TEST_F(TagsTest, WithoutANoteOrABackEndNothingOpens) {
  // The section header is a row without a note, and no tab is open that could supply one instead.
  select_row("Workspaces");
  run(TuiActionKind::OpenTagPicker);
  EXPECT_EQ(alert(), "No note selected");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));

  // Leaving for the entry screen takes the back end away, so the missing connection is now
  // reported rather than the missing note.
  app->store.return_to_entry();
  for (const TuiActionKind kind : {TuiActionKind::OpenTagPicker, TuiActionKind::OpenTagFilter}) {
    // Both actions give the same message. Without the reset, the text left by the first would
    // satisfy the check for the second.
    app->context.alert_message.reset();
    run(kind);
    EXPECT_EQ(alert(), "No database connection");
  }
}

TEST_F(TagsTest, CreatedWithAPaletteColourOrNoneAndNotAssigned) {
  select_row("alpha.md");
  run(TuiActionKind::OpenTagPicker);
  type_new_tag("  urgent  ");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::TagColorPicker));
  // The blanks around the name are cut off before it is kept as pending: ten typed characters
  // become the six of "urgent".
  EXPECT_EQ(notebook().pending_tag_name, "urgent");
  press("jjj");  // Emerald, Sky, Violet, Rose
  // The highlight starts on the first colour, so three steps down reach the fourth, whose value
  // "#F43F5E" is checked below.
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Created tag 'urgent'");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::TagPicker));
  // The pending name is used up by the creation, so a later colour choice cannot create the same
  // tag again.
  EXPECT_FALSE(notebook().pending_tag_name);

  type_new_tag("plain");
  // "s" skips the colour, which is stored as no value at all rather than as an empty string.
  press("s");
  EXPECT_EQ(alert(), "Created tag 'plain'");

  const auto tags = backend().fetch_tags({}).value();
  ASSERT_EQ(tags.size(), 2u);
  // The list comes back in order of creation; sorted by name, "plain" would be first.
  EXPECT_EQ(tags[0].name, "urgent");
  EXPECT_EQ(tags[0].color, "#F43F5E");
  EXPECT_EQ(tags[1].name, "plain");
  EXPECT_EQ(tags[1].color, std::nullopt);
  EXPECT_EQ(picker_names(), (std::vector<std::string>{"urgent", "plain"}));
  // Creating a tag from a note's picker only adds the row. Assigning it takes a separate Enter on
  // that row.
  EXPECT_FALSE(notebook().tag_items[0].assigned);
  EXPECT_TRUE(backend().fetch_note_tags({.note_id = alpha}).value().empty());
}

TEST_F(TagsTest, ABlankNameIsRefusedWithThePromptHoldingWhatWasTyped) {
  select_row("alpha.md");
  run(TuiActionKind::OpenTagPicker);
  type_new_tag("   ");
  EXPECT_EQ(alert(), "Tag name cannot be empty");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::TagPicker));
  // The prompt gives back the raw three blanks, not the trimmed text, so the user can go on from
  // what was typed.
  EXPECT_EQ(app->context.take_prompt_input(), "   ");
  EXPECT_TRUE(backend().fetch_tags({}).value().empty());

  // The colourless path refuses the same way and retries in the coloured one.
  app->context.prompt = ContextPrompt::with_mask({}, Action::none(), " ", std::nullopt, false);
  // The action is run directly and takes its name from the prompt set above, whose own action is
  // none. The prompt found afterwards carries a different action, so it was set anew by the
  // refusal.
  run(TuiActionKind::CreateTag);
  EXPECT_EQ(alert(), "Tag name cannot be empty");
  ASSERT_TRUE(app->context.prompt);
  EXPECT_EQ(app->context.prompt->action(), Action(TuiActionKind::ShowTagColorPicker));

  // Without a pending name the colour choice has nothing to create.
  notebook().mode = NotebookModeKind::TagColorPicker;
  // The mode was set by hand and no name was accepted before it, so this reaches the colour step
  // with nothing pending. It must fall back to the tag list instead of staying in the colour
  // picker.
  run(TuiActionKind::CreateTagWithColor);
  EXPECT_EQ(alert(), "No tag name pending");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::TagPicker));
}

// The note menu is opened on a tree row: its pickers act on that row's
// note, not on the note of the active tab, and keep to it while open.
TEST_F(TagsTest, TheMenuRowsNoteIsTaggedRatherThanTheActiveTabs) {
  ASSERT_TRUE(backend().add_tag({.name = "work"}));
  ASSERT_NO_FATAL_FAILURE(open_beta_and_select_alpha());

  // The picker fixes its note here, while alpha is selected. After the next line both the tree and
  // the active tab point at beta, so only a note remembered from the opening can give alpha.
  run(TuiActionKind::OpenTagPicker);
  select_row("beta.md");  // the tree moved under the open picker
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Tag added");
  EXPECT_TRUE(notebook().tag_items[0].assigned);
  EXPECT_EQ(backend().fetch_note_tags({.note_id = alpha}).value().size(), 1u);
  EXPECT_TRUE(backend().fetch_note_tags({.note_id = beta}).value().empty());
  EXPECT_EQ(badges("alpha.md"), (std::vector<std::string>{"work"}));
  EXPECT_TRUE(badges("beta.md").empty());

  // Opened again on beta's row, the picker shows beta's tags: none.
  press(KeyKind::Esc);
  select_row("beta.md");
  run(TuiActionKind::OpenTagPicker);
  ASSERT_EQ(notebook().tag_items.size(), 1u);
  // The assigned flags are worked out for the note on each opening; the mark set for alpha must
  // not carry over to beta.
  EXPECT_FALSE(notebook().tag_items[0].assigned);
}

TEST_F(TagsTest, BadgesFollowAssignRenameRemoveAndDeleteWithoutADirectoryReload) {
  ASSERT_TRUE(backend().add_tag({.name = "work", .color = "#10B981"}));
  select_row("alpha.md");
  run(TuiActionKind::OpenTagPicker);
  press(KeyKind::Enter);
  EXPECT_EQ(badges("alpha.md"), (std::vector<std::string>{"work"}));
  // The size is asserted before the first badge is read, since indexing an empty list would be
  // undefined behaviour.
  ASSERT_EQ(row_named("alpha.md")->tag_badges.size(), 1u);
  EXPECT_EQ(row_named("alpha.md")->tag_badges[0].color, "#10B981");

  // 'e' opens the prompt on the row's name.
  press("e");
  ASSERT_TRUE(app->context.prompt);
  press(KeyKind::End);
  // One Backspace for each letter of "work". End comes first so that the cursor stands behind the
  // whole name.
  for (int i = 0; i < 4; ++i) press(KeyKind::Backspace);
  press("focus");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Tag renamed");
  EXPECT_EQ(picker_names(), (std::vector<std::string>{"focus"}));
  EXPECT_EQ(badges("alpha.md"), (std::vector<std::string>{"focus"}));

  press(KeyKind::Enter);  // assigned: removes
  EXPECT_EQ(alert(), "Tag removed");
  EXPECT_FALSE(notebook().tag_items[0].assigned);
  EXPECT_TRUE(badges("alpha.md").empty());

  // Assigns the tag again, so that the deletion below has a badge to take away; after the removal
  // above, the check for empty badges would otherwise prove nothing.
  press(KeyKind::Enter);
  press("d");
  ASSERT_TRUE(app->context.confirm);
  EXPECT_EQ(app->context.confirm->message, "Delete tag 'focus'?");
  // "d" only asks. The tag is deleted when the question is confirmed with Enter.
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Tag deleted");
  EXPECT_TRUE(badges("alpha.md").empty());
  EXPECT_TRUE(backend().fetch_tags({}).value().empty());
}

TEST_F(TagsTest, RenameWithoutAPromptDoesNothing) {
  ASSERT_TRUE(backend().add_tag({.name = "work"}));
  // The action gets the id as its argument but the new name from the prompt. With no prompt open
  // there is no name, and it ends without an alert or a change.
  run_with(TuiActionKind::RenameTag, {tag_id("work")});
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_EQ(backend().fetch_tags({}).value()[0].name, "work");
}

TEST_F(TagsTest, DeletingKeepsTheSelectionOnARowThatRemains) {
  // tags are created in the order given, selected and deleted are row indexes before the deletion,
  // and left and selection are what must remain. With b deleted from a, b, c, index 1 stays and
  // now means c. With c deleted, index 2 is past the end and drops to 1. With the only row gone
  // there is no index at all.
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    std::size_t selected;
    std::size_t deleted;
    std::vector<std::string> left;
    std::optional<std::size_t> selection;
  };
  const Case cases[] = {
      {"the middle row", {"a", "b", "c"}, 1, 1, {"a", "c"}, 1},
      {"the last row", {"a", "b", "c"}, 2, 2, {"a", "b"}, 1},
      {"the only row", {"a"}, 0, 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto old = backend().fetch_tags({}).value();
    // The cases share one notebook, so the tags of the case before go first: the first case, for
    // example, leaves a and c behind.
    for (const auto& tag : old) ASSERT_TRUE(backend().remove_tag({.tag_id = tag.id}));
    for (const auto& name : c.tags) ASSERT_TRUE(backend().add_tag({.name = name}));
    select_row("alpha.md");
    run(TuiActionKind::OpenTagPicker);
    notebook().tag_picker_state.select(c.selected);
    // Running the action with an id skips the confirmation, and lets a case name the deleted row
    // independently of the selected one.
    run_with(TuiActionKind::DeleteTag, {notebook().tag_items[c.deleted].id});
    EXPECT_EQ(alert(), "Tag deleted");
    EXPECT_EQ(picker_names(), c.left);
    EXPECT_EQ(notebook().tag_picker_state.selected, c.selection);
    // Closes the picker so that the next case opens it afresh and loads its own rows.
    run(TuiActionKind::CloseTagPicker);
  }
}

TEST_F(TagsTest, TheFilterListsEachNameOnceInByteOrder) {
  run(TuiActionKind::OpenTagFilter);
  EXPECT_EQ(alert(), "No tags available");
  // With nothing to choose from, the filter list does not open and the tree keeps the keys.
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));

  for (const char* name : {"zeta", "alpha", "Beta"}) ASSERT_TRUE(backend().add_tag({.name = name}));
  press("t");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::Filter));
  // Byte order puts capitals before small letters: "B" is 0x42 and "a" is 0x61, so "Beta" precedes
  // "alpha".
  EXPECT_EQ(notebook().filter_tags, (std::vector<std::string>{"Beta", "alpha", "zeta"}));
  // Opening the list already sets a tag filter, with an empty name until a row is chosen.
  EXPECT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Tag, ""}));
  // From row 0, "Beta", down to row 1, "alpha".
  press("j");
  press(KeyKind::Enter);
  EXPECT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Tag, "alpha"}));
  press("T");
  EXPECT_FALSE(notebook().tree_filter);
}

// A chosen filter keeps only the matching notes in the tree, also across
// a reload of the tree, until it is cleared.
TEST_F(TagsTest, TheTagFilterShowsOnlyTheTaggedNotes) {
  const auto work = backend().add_tag({.name = "work"}).value();
  ASSERT_TRUE(backend().add_note_tag({.note_id = beta, .tag_id = work.id}));
  // The tag was attached in the back end without the UI knowing. Draining the queued work brings
  // the cached tags up to date before the filter is used.
  app->process_background();
  press("t");
  press(KeyKind::Enter);
  ASSERT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Tag, "work"}));
  EXPECT_TRUE(row_named("beta.md"));
  EXPECT_FALSE(row_named("alpha.md"));
  // The tree is rebuilt here with the filter still set, so the new rows have to be filtered again.
  run(TuiActionKind::RefreshTree);
  EXPECT_TRUE(row_named("beta.md"));
  EXPECT_FALSE(row_named("alpha.md"));
  press("T");
  EXPECT_TRUE(row_named("alpha.md"));
  EXPECT_TRUE(row_named("beta.md"));
}

TEST_F(TagsTest, TheCacheQueuedOnOpeningLoadsTheBadges) {
  const auto work = backend().add_tag({.name = "work"}).value();
  // The link is made after the load was queued but before it runs, so the badge shows that the
  // load reads the back end when it runs, not when it is queued.
  ASSERT_TRUE(backend().add_note_tag({.note_id = beta, .tag_id = work.id}));
  // Opening queued the load; the drain runs it.
  app->process_background();
  EXPECT_EQ(badges("beta.md"), (std::vector<std::string>{"work"}));
}

// A row of the note menu that opens a dialog of its own leaves the store's
// menu too: once that dialog is closed, j and k walk the tree again.
TEST_F(TagsTest, AfterTheNoteMenuOpensADialogTheTreeKeysWalkAgain) {
  const struct {
    const char* label;
    // Also the number of presses of "j" needed from the top of the menu, so adding or moving a
    // menu row means changing these numbers.
    int row;  // in the note menu
    bool dialog;  // else only an alert, closed by the next key
  } cases[] = {{"Add to workspace", 3, true},
               {"Manage tags", 4, true},
               {"Toggle sync", 7, false},
               {"Version History", 9, true},
               {"Show note info", 10, true}};
  walk_to("alpha.md");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    press("m");
    ASSERT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteActions));
    for (int i = 0; i < c.row; ++i) press("j");
    press(KeyKind::Enter);
    // Esc is sent only where a dialog is open; the alert of the other case is cleared by the line
    // below.
    if (c.dialog) press(KeyKind::Esc);
    app->context.alert_message.reset();
    // Shows that no dialog is left over that could swallow the "j" below, so a failure there
    // points to the mode or the menu.
    EXPECT_FALSE(app->context.has_active_modal_overlay());
    press("j");
    ASSERT_NE(notebook().selected_item(), nullptr);
    EXPECT_EQ(notebook().selected_item()->name(), "beta.md");
    EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
    // Besides testing the way up, this returns to alpha.md, the row from which the next case opens
    // the menu.
    press("k");
    EXPECT_EQ(notebook().selected_item()->name(), "alpha.md");
  }
}

// Workspaces have a picker of their own but no colour step, so Enter in the name prompt creates
// one at once.
class WorkspacesTest : public TagsTest {
 protected:
  // Hides the function of the same name in the base class, which is not virtual: in these tests
  // the name means the workspace rows, not the tags.
  std::vector<std::string> picker_names() {
    std::vector<std::string> names;
    for (const auto& row : notebook().workspace_items) names.push_back(row.name);
    return names;
  }
  void create_from_picker(std::string_view name) {
    press("n");
    press(name);
    press(KeyKind::Enter);
  }
};

TEST_F(WorkspacesTest, CreatedAssignedRemovedAndDeletedFromThePicker) {
  select_row("alpha.md");
  run(TuiActionKind::OpenWorkspacePicker);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::WorkspacePicker));
  EXPECT_TRUE(notebook().workspace_items.empty());

  create_from_picker("  Research ");
  EXPECT_EQ(alert(), "Created workspace 'Research'");
  create_from_picker("Home");
  EXPECT_EQ(picker_names(), (std::vector<std::string>{"Research", "Home"}));
  // The section lists the cached workspaces by name.
  EXPECT_NE(row_named("Home"), nullptr);
  // This row stands in for an empty section: it is gone once a workspace exists and returns below
  // when the last is deleted.
  EXPECT_EQ(row_named("Create Workspace"), nullptr);

  // Creating "Home" did not move the highlight, so Enter still acts on row 0, "Research".
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Added to workspace");
  EXPECT_TRUE(notebook().workspace_items[0].assigned);
  // The id is kept because the name is about to change; it still finds the workspace for the
  // deletion at the end.
  const auto research = notebook().workspace_items[0].id;
  EXPECT_EQ(backend().fetch_notes_by_workspace({.workspace_id = research}).value().size(), 1u);
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Removed from workspace");
  EXPECT_FALSE(notebook().workspace_items[0].assigned);

  press("e");
  press(KeyKind::End);
  // "Research" has eight letters, so eight presses from the end clear the prompt.
  for (int i = 0; i < 8; ++i) press(KeyKind::Backspace);
  press("Study");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Workspace renamed");
  EXPECT_EQ(picker_names(), (std::vector<std::string>{"Study", "Home"}));
  EXPECT_NE(row_named("Study"), nullptr);

  // The last row deleted: the new last row selected; then the only one.
  press("j");
  press("d");
  ASSERT_TRUE(app->context.confirm);
  EXPECT_EQ(app->context.confirm->message, "Delete workspace 'Home'?");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Workspace deleted");
  EXPECT_EQ(picker_names(), (std::vector<std::string>{"Study"}));
  // Row 1 of two was deleted, so the index drops to 0, the only row left.
  EXPECT_EQ(notebook().workspace_picker_state.selected, 0u);
  run_with(TuiActionKind::DeleteWorkspace, {research});
  EXPECT_TRUE(picker_names().empty());
  // An emptied list has no selection, unlike a picker that is opened empty, where the tag tests
  // find index 0.
  EXPECT_EQ(notebook().workspace_picker_state.selected, std::nullopt);
  EXPECT_NE(row_named("Create Workspace"), nullptr);

  press(KeyKind::Esc);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
}

// The first workspace made in an empty picker is the highlighted row:
// Enter puts the note in it.
TEST_F(WorkspacesTest, TheFirstWorkspaceMadeInAnEmptyPickerIsHighlighted) {
  select_row("alpha.md");
  run(TuiActionKind::OpenWorkspacePicker);
  (void)screen_text();  // drawn empty, nothing highlighted
  create_from_picker("First");
  ASSERT_EQ(alert(), "Created workspace 'First'");
  app->context.alert_message.reset();
  (void)screen_text();
  // The list has been drawn both empty and with its new row by now, so the index must hold through
  // both draws.
  EXPECT_EQ(notebook().workspace_picker_state.selected, 0u);
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Added to workspace");
  const auto workspaces = backend().fetch_note_workspaces({.note_id = alpha}).value();
  ASSERT_EQ(workspaces.size(), 1u);
  EXPECT_EQ(workspaces[0].name, "First");
}

TEST_F(WorkspacesTest, ABlankNameKeepsThePromptAndSendsNothing) {
  run(TuiActionKind::PromptNewWorkspace);
  press("  ");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Workspace name cannot be empty");
  // As with tags, the prompt keeps the blanks as typed rather than the trimmed name.
  EXPECT_EQ(app->context.take_prompt_input(), "  ");
  EXPECT_TRUE(backend().fetch_workspaces({}).value().empty());

  // Without a notebook no name is asked for. A prompt open when the back
  // end went: creating keeps it; renaming closes it.
  app->store.return_to_entry();
  run(TuiActionKind::PromptNewWorkspace);
  EXPECT_EQ(alert(), "Workspaces belong to a notebook: open one first (f: Files on the entry screen).");
  // The refusal comes before a prompt is opened, so nobody types a name that could not be saved.
  EXPECT_FALSE(app->context.prompt);
  app->context.prompt = ContextPrompt::with_mask({}, Action::none(), "Inbox", std::nullopt, false);
  run(TuiActionKind::CreateWorkspace);
  EXPECT_EQ(alert(), "No database connection");
  // The typed name survives a failed creation.
  EXPECT_TRUE(app->context.prompt);
  app->context.prompt = ContextPrompt::with_mask({}, Action::none(), "Later", std::nullopt, false);
  run_with(TuiActionKind::RenameWorkspace, {"id"});
  EXPECT_EQ(alert(), "No database connection");
  EXPECT_FALSE(app->context.prompt);
}

TEST_F(WorkspacesTest, TheFirstWorkspaceShowsAHiddenSectionAndStoresIt) {
  // Both flags are set by hand: a section that is shown but still collapsed would hide the new row
  // just as well, so creation has to reset both.
  notebook().show_workspaces_section = false;
  notebook().workspaces_collapsed = true;
  run(TuiActionKind::PromptNewWorkspace);
  press("Inbox");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Created workspace 'Inbox'");
  EXPECT_TRUE(notebook().show_workspaces_section);
  EXPECT_FALSE(notebook().workspaces_collapsed);
  // The setting is stored as the text "true" or "false", and is written by the creation as well as
  // by the toggle below.
  EXPECT_EQ(store->get("show_workspaces_section").value(), "true");
  EXPECT_NE(row_named("Inbox"), nullptr);

  run(TuiActionKind::ToggleWorkspacesSectionVisibility);
  EXPECT_EQ(row_named("Inbox"), nullptr);
  EXPECT_EQ(store->get("show_workspaces_section").value(), "false");
}

TEST_F(WorkspacesTest, EnteringShowsItsNotesAndLeavingBringsTheTreeBack) {
  const auto work = backend().add_workspace({.name = "Work"}).value();
  ASSERT_TRUE(backend().add_note_workspace({.note_id = beta, .workspace_id = work.id}));
  // The workspace was added in the back end directly; its row is in the tree only after the cache
  // is loaded, and select_row below needs it.
  run(TuiActionKind::LoadWorkspacesCache);
  // Taken before entering, so that the rows after leaving can be compared with the whole list and
  // its order.
  const auto tree = row_names();
  select_row("Work");
  press(KeyKind::Enter);
  EXPECT_EQ(notebook().current_workspace_id, work.id);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"beta.md"}));
  EXPECT_EQ(notebook().tree_state.selected, 0u);
  // Assigning elsewhere leaves the view as it was entered.
  run(TuiActionKind::OpenWorkspacePicker);
  // The picker's only row is "Work", which beta is already in, so this Enter takes beta out of it.
  // The view still lists beta afterwards, as it is not recomputed while it is shown.
  press(KeyKind::Enter);
  press(KeyKind::Esc);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"beta.md"}));

  press("h");
  EXPECT_FALSE(notebook().current_workspace_id);
  EXPECT_EQ(row_names(), tree);
}

// Walked into by keys, a view's note is the one the store acts on (Enter,
// the menus), not the note the tree passed last; and again the tree's row
// once the view is left.
TEST_F(WorkspacesTest, TheStoreActsOnTheRowTheViewShows) {
  const auto work = backend().add_workspace({.name = "Work"}).value();
  ASSERT_TRUE(backend().add_note_workspace({.note_id = alpha, .workspace_id = work.id}));
  run(TuiActionKind::LoadWorkspacesCache);
  const auto store_selection = [&] { return (*app->store.get_inner())->get_selected_id().value_or("<none>"); };
  walk_to("beta.md");
  walk_to("Work");
  // A workspace row is not a note, so stepping onto it leaves the store on beta, the last note
  // walked over.
  EXPECT_EQ(store_selection(), beta);
  press(KeyKind::Enter);
  ASSERT_EQ(row_names(), (std::vector<std::string>{"alpha.md"}));
  // Entering puts the view's cursor on its first row and must pass that on to the store; otherwise
  // Enter or a menu would still act on beta.
  EXPECT_EQ(store_selection(), alpha);

  press("h");
  ASSERT_NE(notebook().selected_item(), nullptr);
  const auto* shown = notebook().selected_item();
  // The row shown after leaving may be a note or a directory, so the id is taken from whichever it
  // is. The test does not fix the row, only that the store and the tree agree on it.
  const std::string shown_id = shown->note() ? shown->note()->id : shown->directory() ? shown->directory()->id : "";
  EXPECT_EQ(store_selection(), shown_id);
}

TEST_F(WorkspacesTest, TheFilterOffersTheNamesInByteOrder) {
  run(TuiActionKind::OpenWorkspaceFilter);
  EXPECT_EQ(alert(), "No workspaces available");
  // Added in reverse, so that the expected order cannot come from the order of creation.
  for (const char* name : {"b", "a"}) ASSERT_TRUE(backend().add_workspace({.name = name}));
  press("w");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::Filter));
  EXPECT_EQ(notebook().filter_workspaces, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Workspace, ""}));
  // Esc keeps the filter with its empty name until it is cleared.
  press(KeyKind::Esc);
  EXPECT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Workspace, ""}));
  press("W");
  EXPECT_FALSE(notebook().tree_filter);
}

TEST_F(WorkspacesTest, TheWorkspaceFilterShowsOnlyItsNotes) {
  const auto inbox = backend().add_workspace({.name = "Inbox"}).value();
  // This workspace gets no notes, so filtering by it must hide both rows instead of falling back
  // to the full tree.
  ASSERT_TRUE(backend().add_workspace({.name = "Other"}));
  ASSERT_TRUE(backend().add_note_workspace({.note_id = alpha, .workspace_id = inbox.id}));
  press("w");
  press(KeyKind::Enter);
  ASSERT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Workspace, "Inbox"}));
  EXPECT_TRUE(row_named("alpha.md"));
  EXPECT_FALSE(row_named("beta.md"));
  // The list opens again while a filter is set. "Inbox" is row 0 and "Other" row 1, and the new
  // choice replaces the old one.
  press("w");
  press("j");
  press(KeyKind::Enter);
  ASSERT_EQ(notebook().tree_filter, (TreeFilter{TreeFilter::Kind::Workspace, "Other"}));
  EXPECT_FALSE(row_named("alpha.md"));
  EXPECT_FALSE(row_named("beta.md"));
  press("W");
  EXPECT_TRUE(row_named("alpha.md"));
  EXPECT_TRUE(row_named("beta.md"));
}

TEST_F(WorkspacesTest, TheMenuRowsNoteJoinsRatherThanTheActiveTabs) {
  ASSERT_TRUE(backend().add_workspace({.name = "Inbox"}));
  ASSERT_NO_FATAL_FAILURE(open_beta_and_select_alpha());

  run(TuiActionKind::OpenWorkspacePicker);
  ASSERT_EQ(picker_names(), (std::vector<std::string>{"Inbox"}));
  // Moves the tree to beta, which is also in the active tab, while the picker is open; the note
  // that joins must still be alpha.
  select_row("beta.md");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Added to workspace");
  EXPECT_EQ(backend().fetch_note_workspaces({.note_id = alpha}).value().size(), 1u);
  EXPECT_TRUE(backend().fetch_note_workspaces({.note_id = beta}).value().empty());
}

TEST_F(WorkspacesTest, OnADirectoryRowWithoutATabThereIsNoNote) {
  // The first row of the tree is a directory. With a tab open its note could be used, but here
  // there is none, so the picker must refuse and leave the mode as it was.
  select_row(row_names().front());
  run(TuiActionKind::OpenWorkspacePicker);
  EXPECT_EQ(alert(), "No note selected");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
}

}  // namespace
}  // namespace mw::tui::testing
