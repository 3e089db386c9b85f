// The detail column over a started state and the real core: the selected
// note's editor, a new one for another note, none once the selection is
// cleared, the unsaved text of an open note deleted here kept as a new
// note; and, drawn offscreen, the editor screen or the logo, the editor's
// share sheet and its move sheet.

#include <gtest/gtest.h>

#include <QColor>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/theme.hpp"
#include "tests/desktop/views/windows/main/note_actions_fixture.hpp"

namespace mw::test::detail_editor_host_tests {

using note_actions_fixture::ContentViewStandIn;
using note_actions_fixture::MainColumnsWindow;
using note_actions_fixture::NoteActionsHome;
using note_actions_fixture::settles;
using views::editor::NoteEditorController;

QColor detail_theme_color(const char* name) {
  const kit::ThemeColorSet& colors = kit::ThemeManager::shared().colors();
  const QMetaObject& meta = kit::ThemeColorSet::staticMetaObject;
  return meta.property(meta.indexOfProperty(name)).readOnGadget(&colors).value<QColor>();
}

class DetailEditorHostTest : public NoteActionsHome {
 protected:
  void SetUp() override {
    NoteActionsHome::SetUp();
    make_hosts();
  }

  // The editor shown for `note`, once its load has put it there.
  NoteEditorController* editor_for(const models::Note& note) {
    const bool shown = settles(
        [&] { return detail_->controller() != nullptr && detail_->controller()->current_note().id == note.id; });
    return shown ? detail_->controller() : nullptr;
  }
};

TEST_F(DetailEditorHostTest, NoEditorWhileNoNoteIsSelected) { EXPECT_EQ(detail_->editor(), nullptr); }

TEST_F(DetailEditorHostTest, SelectingAnotherNoteReplacesTheEditorWithANewOne) {
  const models::Note first = note_named("First");
  const models::Note second = note_named("Second");
  select(first);
  QPointer<NoteEditorController> first_editor = editor_for(first);
  ASSERT_NE(first_editor, nullptr);

  select(second);
  NoteEditorController* second_editor = editor_for(second);
  ASSERT_NE(second_editor, nullptr);
  EXPECT_NE(second_editor, first_editor.data());
  // The first one goes once the event loop lets it.
  EXPECT_TRUE(settles([&] { return first_editor.isNull(); }));
}

TEST_F(DetailEditorHostTest, ANewerRecordOfTheSameNoteKeepsItsEditor) {
  const models::Note note = note_named("Kept");
  select(note);
  NoteEditorController* editor = editor_for(note);
  ASSERT_NE(editor, nullptr);
  models::Note renamed = *state_->selected_note();
  renamed.version_number += 1;
  state_->set_selected_note(renamed);
  EXPECT_EQ(detail_->controller(), editor);
}

TEST_F(DetailEditorHostTest, TheEditorsDismissLeavesTheLogo) {
  const models::Note note = note_named("Dismissed");
  select(note);
  ASSERT_NE(editor_for(note), nullptr);
  ContentViewStandIn content_view;
  MainColumnsWindow window(&content_view, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  ASSERT_TRUE(settles([&] { return window.shows("noteDetailEditor"); }));
  EXPECT_FALSE(window.shows("noteDetailLogo"));

  actions_->editor_callbacks().on_dismiss();

  EXPECT_FALSE(state_->selected_note_id().has_value());
  EXPECT_EQ(detail_->editor(), nullptr);
  ASSERT_TRUE(settles([&] { return window.shows("noteDetailLogo") && !window.shows("noteDetailEditor"); }));
  QQuickItem* logo = window.item("noteDetailLogo");
  EXPECT_EQ(logo->width(), 80);
  EXPECT_EQ(logo->height(), 80);
  EXPECT_DOUBLE_EQ(logo->opacity(), 0.6);
  EXPECT_EQ(logo->property("color").value<QColor>(), detail_theme_color("textTertiary"));
  EXPECT_EQ(logo->property("symbol").toString(), QStringLiteral("Logo"));
}

TEST_F(DetailEditorHostTest, DeletingTheNoteFromItsEditorLeavesTheLogo) {
  const models::Note note = note_named("Deleted");
  select(note);
  NoteEditorController* editor = editor_for(note);
  ASSERT_NE(editor, nullptr);
  editor->handle_menu_action(QStringLiteral("delete"), false);
  editor->confirm_delete();
  EXPECT_TRUE(settles([&] { return detail_->editor() == nullptr; }));
  EXPECT_FALSE(state_->selected_note_id().has_value());
}

// The tree's Delete of the open note, or of the folder holding it, while
// its editor holds typed text: the text becomes a note of its own, opened
// and named in the alert, and nothing is left in the recovery folder.
TEST_F(DetailEditorHostTest, AnOpenNoteDeletedHereWithUnsavedEditsKeepsThemAsANewNote) {
  struct Case {
    const char* deleted;
    bool whole_folder;
  } const cases[] = {{"the note", false}, {"its folder", true}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    const std::string name = "Inbox " + std::to_string(++round);
    const std::string folder = provided(state_->create_directory(root_id(), "Box " + std::to_string(round))).id;
    const models::Note note = provided(state_->create_note(folder, name, "Saved line.\n"));
    select(note);
    NoteEditorController* editor = editor_for(note);
    ASSERT_NE(editor, nullptr);
    // The screen starts the load as it shows.
    editor->load_content();
    ASSERT_TRUE(settles([&] { return !editor->is_loading(); }));
    const QString typed = editor->content() + QStringLiteral("Typed, never saved.\n");
    editor->edit(typed, static_cast<int>(typed.size()));
    ASSERT_TRUE(editor->has_unsaved_changes());

    if (c.whole_folder) {
      ASSERT_TRUE(done(state_->delete_directory(folder)));
    } else {
      ASSERT_TRUE(done(state_->delete_note(note.id)));
    }
    const std::string kept_name = name + " (unsaved changes)";
    ASSERT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->name == kept_name; }))
        << state_->error_message().value_or("no message");
    EXPECT_NE(state_->selected_note_content().find("Typed, never saved."), std::string::npos)
        << state_->selected_note_content();
    EXPECT_EQ(
        state_->error_message(),
        "\"" + name + "\" was deleted with unsaved changes. They are kept in the new note \"" + kept_name + "\".");
    const auto recovery = home() / "config-recovery" / "recovery";
    EXPECT_TRUE(!std::filesystem::exists(recovery) || std::filesystem::is_empty(recovery))
        << "the text is a note, not a hidden file";
    state_->set_error_message(std::nullopt);
  }
}

// Deleted with nothing unsaved, the note goes and no note is made.
TEST_F(DetailEditorHostTest, AnOpenNoteDeletedHereWithNothingUnsavedLeavesNoNewNote) {
  const models::Note note = note_named("Clean");
  select(note);
  ASSERT_NE(editor_for(note), nullptr);
  ASSERT_TRUE(done(state_->delete_note(note.id)));
  EXPECT_TRUE(settles([&] { return detail_->editor() == nullptr; }));
  auto listed = wait(state_->core().list_notes(root_id()));
  ASSERT_TRUE(listed) << listed.error().description();
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(state_->error_message().has_value()) << *state_->error_message();
}

TEST_F(DetailEditorHostTest, EachNoteGetsItsOwnScreen) {
  const models::Note first = note_named("One");
  const models::Note second = note_named("Two");
  ContentViewStandIn content_view;
  MainColumnsWindow window(&content_view, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  EXPECT_TRUE(window.shows("noteDetailLogo"));

  select(first);
  ASSERT_NE(editor_for(first), nullptr);
  ASSERT_TRUE(settles([&] { return window.shows("noteDetailEditor"); }));
  QPointer<QQuickItem> first_screen = window.item("noteDetailEditor");
  EXPECT_EQ(first_screen->property("controller").value<QObject*>(), detail_->editor());
  EXPECT_FALSE(window.shows("noteDetailLogo"));

  select(second);
  ASSERT_NE(editor_for(second), nullptr);
  ASSERT_TRUE(settles([&] {
    QQuickItem* screen = window.item("noteDetailEditor");
    return first_screen.isNull() && screen != nullptr &&
           screen->property("controller").value<QObject*>() == detail_->editor();
  }));
}

// Without the cloud the sheet says why it has no teams to offer; Escape
// closes it.
TEST_F(DetailEditorHostTest, TheEditorsShareSheetIsForItsNote) {
  const models::Note note = note_named("Shared");
  select(note);
  NoteEditorController* editor = editor_for(note);
  ASSERT_NE(editor, nullptr);
  ContentViewStandIn content_view;
  MainColumnsWindow window(&content_view, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();

  editor->handle_menu_action(QStringLiteral("shareToTeam"), false);
  ASSERT_TRUE(settles([&] { return window.popup_open("editorShareSheet"); }));
  ASSERT_NE(actions_->share_sheet_controller(), nullptr);
  EXPECT_EQ(actions_->share_sheet_controller()->note().id, note.id);
  EXPECT_EQ(actions_->share_sheet_controller()->subtitle(), QStringLiteral("Share \"Shared\" to a team workspace"));
  ASSERT_TRUE(settles([&] { return window.shows("shareErrorView"); }));
  // Only the editor's sheet: the tree's stays closed.
  EXPECT_FALSE(window.popup_open("treeShareSheet"));

  QTest::keyClick(window.window(), Qt::Key_Escape);
  EXPECT_TRUE(settles([&] { return !window.popup_open("editorShareSheet"); }));
  EXPECT_FALSE(actions_->share_sheet_visible());
}

TEST_F(DetailEditorHostTest, TheEditorsMoveSheetMovesItsNote) {
  const models::Note note = note_named("Travelling");
  const std::string folder = provided(state_->create_directory(root_id(), "Destination")).id;
  select(note);
  NoteEditorController* editor = editor_for(note);
  ASSERT_NE(editor, nullptr);
  ContentViewStandIn content_view;
  MainColumnsWindow window(&content_view, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();

  editor->handle_menu_action(QStringLiteral("moveTo"), false);
  ASSERT_TRUE(settles([&] { return window.shows("editorMoveSheet"); }));
  QQuickItem* sheet = window.item("editorMoveSheet");
  EXPECT_EQ(sheet->property("itemName").toString(), QStringLiteral("Travelling"));
  sheet->setProperty("selectedDirectoryId", QString::fromStdString(folder));
  QMetaObject::invokeMethod(sheet, "performMove");

  EXPECT_TRUE(settles([&] { return !window.shows("editorMoveSheet"); }));
  EXPECT_TRUE(settles([&] {
    auto stored = wait(state_->load_note(note.id));
    return stored && stored->directory_id == folder;
  }));
}

}  // namespace mw::test::detail_editor_host_tests
