// What the editor and the sidebar tree hand back to the main window, over
// a started state and the real core: the windows they open, the note they
// select, the sheets that keep the note they were opened for, the alias
// save's two tree refreshes, and the move that reloads the tree whatever
// happened.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "tests/desktop/views/windows/main/note_actions_fixture.hpp"

namespace mw::test::note_actions_tests {

using note_actions_fixture::NoteActionsHome;
using note_actions_fixture::settles;

// The fixture for this file's tests, with two ways of reading a result. tree_lists_folder looks at
// the rows the state already holds, so it can lag behind the core until the tree is loaded again;
// stored_note loads the note anew on each call. The failed move test depends on that difference.
class NoteActionsTest : public NoteActionsHome {
 protected:
  // Whether the state's tree lists a folder of that name.
  bool tree_lists_folder(const std::string& name) {
    const auto& rows = state_->tree_items()->rows();
    return std::any_of(rows.begin(), rows.end(), [&](const models::TreeItem& item) {
      // A row that is no folder gives an empty value here, so a note with the same name doesn't
      // count.
      const auto folder = item.as_directory();
      return folder && folder->name == name;
    });
  }
  // Empty when the load fails. Tests that use -> on the result straight away count on the note
  // being there.
  std::optional<models::Note> stored_note(const std::string& id) {
    auto loaded = wait(state_->load_note(id));
    if (!loaded) return std::nullopt;
    return *loaded;
  }
};

// ---- Windows opened by name ----------------------------------------------------

struct WindowCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* window;
  // Which closure of the editor's, and of the tree's, asks for it.
  std::function<void(views::editor::NoteEditorCallbacks&, const models::Note&)> editor;
  // The editor's and the tree's callbacks are different types, hence one closure for each.
  std::function<void(views::tree::TreeOwnerCallbacks&, const models::Note&)> tree;
  // The note the window edits, as the state records it: "tags",
  // "workspaces" or "" for none.
  const char* editing;
};

class NoteActionsWindowTest : public NoteActionsTest, public ::testing::WithParamInterface<WindowCase> {
 protected:
  std::optional<std::string> editing_note(const char* which) {
    // Copied into a std::string so that == compares the text and not two pointers.
    const std::string kind = which;
    if (kind == "tags") return state_->editing_tags_for_note_id();
    if (kind == "workspaces") return state_->editing_workspaces_for_note_id();
    // Reached for "" too, but both tests look for an empty `editing` first and then don't ask.
    return std::nullopt;
  }
};

TEST_P(NoteActionsWindowTest, TheEditorsActionOpensItsWindowForTheNote) {
  const WindowCase& asked = GetParam();
  const models::Note note = note_named("Plans");
  // Kept in a variable because the case's closure takes a non-const reference, which a temporary
  // can't bind to.
  auto callbacks = actions_->editor_callbacks();
  asked.editor(callbacks, note);

  // The whole list is compared, so a second window, or the same one opened twice, fails as well.
  EXPECT_EQ(opened_windows_, QStringList{QString::fromUtf8(asked.window)});
  if (*asked.editing != '\0') {
    // An empty optional never equals the id, so a state that recorded nothing fails here too.
    EXPECT_EQ(editing_note(asked.editing), note.id);
  }
}

TEST_P(NoteActionsWindowTest, TheTreesActionOpensTheWindowAtOnceAndThenSelectsTheClickedNote) {
  const WindowCase& asked = GetParam();
  const models::Note shown = note_named("Shown");
  const models::Note clicked = note_named("Clicked");
  // With another note selected first, finding the clicked one later can only come from the action.
  select(shown);
  auto callbacks = actions_->tree_callbacks();
  asked.tree(callbacks, clicked);

  // Read without waiting: the window has to be on record by the time the callback returns, before
  // the note has loaded.
  EXPECT_EQ(opened_windows_, QStringList{QString::fromUtf8(asked.window)});
  if (*asked.editing != '\0') {
    EXPECT_EQ(editing_note(asked.editing), clicked.id);
  } else {
    // The window goes with the clicked note once it has loaded.
    EXPECT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->id == clicked.id; }));
  }
}

// Four cases through two tests make eight runs. The closures take `auto&`, so the same text fits
// the editor's callbacks in the first place and the tree's in the second.
INSTANTIATE_TEST_SUITE_P(
    Windows, NoteActionsWindowTest,
    ::testing::Values(WindowCase{"Tags", "tags", [](auto& c, const auto& n) { c.on_manage_tags(n); },
                                 [](auto& c, const auto& n) { c.on_manage_tags(n); }, "tags"},
                      WindowCase{"Workspaces", "workspaces", [](auto& c, const auto& n) { c.on_manage_workspaces(n); },
                                 [](auto& c, const auto& n) { c.on_manage_workspaces(n); }, "workspaces"},
                      WindowCase{"VersionHistory", "version-history",
                                 [](auto& c, const auto& n) { c.on_view_version_history(n); },
                                 [](auto& c, const auto& n) { c.on_view_version_history(n); }, ""},
                      WindowCase{"Info", "note-info", [](auto& c, const auto& n) { c.on_view_info(n); },
                                 [](auto& c, const auto& n) { c.on_view_info(n); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteActionsTest, ATreeSelectionMakesTheNoteTheSelectedOne) {
  const models::Note note = note_named("Journal");
  actions_->tree_callbacks().on_select_note(note);
  // The selected note is tested before its id is read, since there may be none while the clicked
  // one loads.
  EXPECT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->id == note.id; }));
  EXPECT_TRUE(opened_windows_.isEmpty());
}

TEST_F(NoteActionsTest, TheEditorsDismissClearsTheSelection) {
  const models::Note note = note_named("Gone");
  select(note);
  actions_->editor_callbacks().on_dismiss();
  EXPECT_FALSE(state_->selected_note_id().has_value());
}

// ---- The share sheet ------------------------------------------------------------

TEST_F(NoteActionsTest, TheTreesShareSheetNamesTheClickedNoteWhileAnotherIsSelected) {
  const models::Note selected = note_named("Selected");
  const models::Note clicked = note_named("Clicked");
  select(selected);

  actions_->tree_callbacks().on_share_to_team(clicked);
  EXPECT_TRUE(actions_->show_tree_share_to_team());
  // Editor and tree each have a flag of their own, and a request from one must leave the other's
  // down.
  EXPECT_FALSE(actions_->show_editor_share_to_team());
  EXPECT_EQ(actions_->share_sheet_note_id(), QString::fromStdString(clicked.id));
  EXPECT_EQ(actions_->share_sheet_note_name(), QStringLiteral("Clicked"));
  // The selection follows the click; the sheet stays with its note.
  EXPECT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->id == clicked.id; }));
  // Read again now that the selection has moved: a sheet that looked its note up through the
  // selection could pass the first check by chance of timing.
  EXPECT_EQ(actions_->share_sheet_note_name(), QStringLiteral("Clicked"));

  actions_->closeShareSheet();
  EXPECT_FALSE(actions_->share_sheet_visible());
  EXPECT_TRUE(actions_->share_sheet_note_id().isEmpty());
}

TEST_F(NoteActionsTest, TheEditorsShareSheetIsTheEditorsOwn) {
  const models::Note note = note_named("Draft");
  actions_->editor_callbacks().on_share_to_team(note);
  EXPECT_TRUE(actions_->show_editor_share_to_team());
  EXPECT_FALSE(actions_->show_tree_share_to_team());
  EXPECT_EQ(actions_->share_sheet_note_name(), QStringLiteral("Draft"));
}

// ---- The alias sheet ------------------------------------------------------------

TEST_F(NoteActionsTest, AnAliasSaveStoresBothAndRebuildsTheTreeTwice) {
  const models::Note selected = note_named("Selected");
  const models::Note clicked = note_named("Clicked");
  select(selected);
  actions_->tree_callbacks().on_edit_alias(clicked);
  auto* sheet = actions_->alias_sheet_object();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->note_id(), QString::fromStdString(clicked.id));
  EXPECT_TRUE(actions_->show_tree_alias_sheet());

  sheet->set_alias(QStringLiteral("Nickname"));
  sheet->set_show_filename(false);
  // The raw sheet pointer isn't used after this wait, because a save that succeeds closes the
  // sheet.
  wait(sheet->save_task());

  // An absolute count: nothing before the save, neither making the notes nor opening the sheet,
  // may ask for a refresh.
  EXPECT_EQ(tree_refreshes_, 2);
  EXPECT_EQ(stored_note(clicked.id)->alias, std::optional<std::string>("Nickname"));
  // The selected note is the one a save through the selection would have renamed by mistake.
  EXPECT_EQ(stored_note(selected.id)->alias, std::nullopt);
  EXPECT_FALSE(preferences_.show_filename(QString::fromStdString(clicked.id)));
  EXPECT_FALSE(actions_->show_tree_alias_sheet());
}

TEST_F(NoteActionsTest, ASecondSaveWhileTheFirstRunsSendsNothingMore) {
  const models::Note note = note_named("Twice");
  actions_->tree_callbacks().on_edit_alias(note);
  // A QPointer turns null when its object is destroyed, which is how the test sees the sheet go
  // after the save.
  QPointer<views::sheets::NoteAliasSheet> sheet = actions_->alias_sheet_object();
  ASSERT_NE(sheet, nullptr);
  sheet->set_alias(QStringLiteral("Once"));

  sheet->save();
  // Shows that the first save is still under way, without which the second call would not test an
  // overlap.
  EXPECT_TRUE(sheet->is_saving());
  sheet->save();

  EXPECT_TRUE(settles([&] { return sheet.isNull(); }));
  // Two refreshes belong to one save; a second save running in full would bring the count to four.
  EXPECT_EQ(tree_refreshes_, 2);
  EXPECT_EQ(stored_note(note.id)->alias, std::optional<std::string>("Once"));
}

TEST_F(NoteActionsTest, AFailedAliasSaveKeepsTheSheetWithItsErrorAndChangesNothingElse) {
  const models::Note note = note_named("Plain");
  actions_->tree_callbacks().on_edit_alias(note);
  auto* sheet = actions_->alias_sheet_object();
  ASSERT_NE(sheet, nullptr);
  // Compared with the count before the save, so only what the failed save adds matters.
  const int refreshes_before = tree_refreshes_;

  // Longer than the notebook takes a name.
  sheet->set_alias(QString(300, QLatin1Char('x')));
  sheet->set_show_filename(false);
  wait(sheet->save_task());

  EXPECT_EQ(tree_refreshes_, refreshes_before);
  // Checked before the sheet is read further: it must be the same object, still open.
  ASSERT_EQ(actions_->alias_sheet_object(), sheet);
  EXPECT_TRUE(sheet->has_error());
  EXPECT_FALSE(sheet->error_message().isEmpty());
  EXPECT_FALSE(sheet->is_saving());
  // Looks for the key itself, because a bool read through the preferences can't tell a stored
  // value from a default.
  EXPECT_FALSE(settings_.contains(views::sheets::NoteDisplayPreferences::key_for(QString::fromStdString(note.id))));
  EXPECT_EQ(stored_note(note.id)->alias, std::nullopt);
}

// ---- The move sheet -------------------------------------------------------------

TEST_F(NoteActionsTest, TheMoveSheetMovesTheNoteItWasOpenedForAndReloadsTheTree) {
  const models::Note moved = note_named("Moved");
  const models::Note other = note_named("Other");
  const std::string folder = provided(state_->create_directory(root_id(), "Archive")).id;
  actions_->editor_callbacks().on_move_note(moved);
  EXPECT_TRUE(actions_->show_editor_move_sheet());
  EXPECT_EQ(actions_->move_sheet_note_name(), QStringLiteral("Moved"));
  const QVariantList folders = actions_->move_directories();
  // The root and "Archive", with the root first.
  ASSERT_EQ(folders.size(), 2);
  EXPECT_TRUE(folders.front().toMap().value(QStringLiteral("isRoot")).toBool());
  EXPECT_EQ(folders.back().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Archive"));
  // Selected after the sheet was opened, so a move that followed the selection would take "Other"
  // and fail the check on its folder below.
  select(other);

  actions_->moveNoteTo(QString::fromStdString(folder));
  EXPECT_FALSE(actions_->show_editor_move_sheet());
  // moveNoteTo closes the sheet at once while the move goes on, so the stored folder is polled.
  EXPECT_TRUE(settles([&] { return stored_note(moved.id)->directory_id == folder; }));
  EXPECT_EQ(stored_note(other.id)->directory_id, root_id());
  EXPECT_FALSE(state_->error_message().has_value());
}

TEST_F(NoteActionsTest, AFailedMoveSaysSoAndStillReloadsTheTree) {
  const models::Note note = note_named("Stays");
  // Made behind the state's back: only a reload shows it.
  ASSERT_TRUE(wait(state_->core().create_directory(root_id(), "Made elsewhere")));
  // Guards the premise: if the tree listed the folder already, finding it at the end would prove
  // nothing about a reload.
  ASSERT_FALSE(tree_lists_folder("Made elsewhere"));

  // Called directly and waited for, so the reload is over too and the tree can be read below
  // without polling.
  wait(actions_->move_note(note.id, "no-such-folder"));

  // A missing message becomes "" and fails the prefix check instead of being dereferenced.
  const std::string error = state_->error_message().value_or("");
  EXPECT_TRUE(error.starts_with("Failed to move note: ")) << error;
  // Longer than the prefix alone, so some reason has to follow it.
  EXPECT_GT(error.size(), std::string("Failed to move note: ").size());
  EXPECT_TRUE(tree_lists_folder("Made elsewhere"));
  EXPECT_EQ(stored_note(note.id)->directory_id, root_id());
}

}  // namespace mw::test::note_actions_tests
