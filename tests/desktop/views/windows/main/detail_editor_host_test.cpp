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
#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/state/note_file_watcher.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/theme.hpp"
#include "tests/desktop/views/windows/main/note_actions_fixture.hpp"
#include "tests/support/files.hpp"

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

  // The editor of `note`, loaded, with `typed` added to its text unsaved.
  NoteEditorController* editor_typing(const models::Note& note, const QString& typed) {
    select(note);
    NoteEditorController* editor = editor_for(note);
    if (editor == nullptr) return nullptr;
    // The screen starts the load as it shows.
    editor->load_content();
    if (!settles([&] { return !editor->is_loading(); })) return nullptr;
    const QString text = editor->content() + typed;
    editor->edit(text, static_cast<int>(text.size()));
    return editor;
  }

  // The note's file as this device maps it.
  std::filesystem::path file_of(const std::string& note_id) {
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), note_id));
    EXPECT_TRUE(path && *path) << (path ? "no path" : path.error().description());
    return path && *path ? std::filesystem::path(**path) : std::filesystem::path();
  }

  // The editor of `note`, loaded, watching its file.
  NoteEditorController* watching_editor(const models::Note& note) {
    select(note);
    NoteEditorController* editor = editor_for(note);
    if (editor == nullptr) return nullptr;
    editor->load_content();
    const std::filesystem::path file = file_of(note.id);
    const bool ready = settles([&] {
      const auto* watcher = editor->findChild<state::NoteFileWatcher*>();
      return !editor->is_loading() && watcher != nullptr && watcher->file() == file;
    });
    return ready ? editor : nullptr;
  }
};

std::filesystem::path watched_file(NoteEditorController& editor) {
  const auto* watcher = editor.findChild<state::NoteFileWatcher*>();
  return watcher == nullptr ? std::filesystem::path() : watcher->file();
}

// Another program renames the open note's file: the editor follows it and
// never calls it deleted; its saves land in it, and a later write there by
// another program is read as any other.
TEST_F(DetailEditorHostTest, ANoteFileRenamedByAnotherProgramIsFollowedAndNeverCalledDeleted) {
  const models::Note note = note_named("Plan");
  NoteEditorController* editor = watching_editor(note);
  ASSERT_NE(editor, nullptr);
  const std::filesystem::path before = file_of(note.id);
  const std::filesystem::path renamed = before.parent_path() / "Plan renamed.md";
  std::filesystem::rename(before, renamed);
  ASSERT_TRUE(settles([&] { return watched_file(*editor) == renamed || editor->show_file_gone(); }));
  EXPECT_EQ(watched_file(*editor), renamed);
  EXPECT_FALSE(editor->show_file_gone()) << editor->file_gone_message().toStdString();

  const QString typed = editor->content() + QStringLiteral("Typed after the rename.\n");
  editor->edit(typed, static_cast<int>(typed.size()));
  editor->save_now();
  ASSERT_TRUE(settles([&] {
    return !editor->is_saving() && test::read_file(renamed).find("Typed after the rename.") != std::string::npos;
  })) << editor->action_error().toStdString();
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_FALSE(std::filesystem::exists(before)) << "nothing is made again at the old name";

  // Another program's write, after the save's own: read, and still no
  // word of a deletion.
  test::write_file(renamed, test::read_file(renamed) + "From another program.\n");
  ASSERT_TRUE(settles([&] { return editor->content().contains(QStringLiteral("From another program.")); }));
  EXPECT_FALSE(editor->show_file_gone());
  EXPECT_FALSE(editor->show_action_error_alert()) << editor->action_error().toStdString();
  EXPECT_EQ(watched_file(*editor), renamed);
}

// Remove Note in the deleted-file alert, the file being there after all
// (another program put it back under another name, where the watcher does
// not look): nothing is deleted without asking, and the question names the
// file; Cancel keeps the note and its file.
TEST_F(DetailEditorHostTest, RemoveNoteOverAFileThatIsThereAfterAllAsksAndNamesIt) {
  const models::Note note = note_named("Plan");
  NoteEditorController* editor = watching_editor(note);
  ASSERT_NE(editor, nullptr);
  const std::filesystem::path file = file_of(note.id);
  // Made before the file goes, so that its making tells the watcher nothing later.
  const std::filesystem::path elsewhere = file.parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const std::string kept = test::read_file(file);
  std::filesystem::remove(file);
  ASSERT_TRUE(settles([&] { return editor->show_file_gone(); }));

  const std::filesystem::path moved = elsewhere / "Plan moved.md";
  test::write_file(moved, kept);
  editor->remove_gone_note();
  ASSERT_TRUE(settles([&] { return editor->show_delete_confirm() || detail_->editor() == nullptr; }));
  ASSERT_NE(detail_->editor(), nullptr) << "the note was removed without asking";
  EXPECT_TRUE(editor->delete_message().contains(QString::fromStdString(moved.string())))
      << editor->delete_message().toStdString();
  EXPECT_TRUE(std::filesystem::exists(moved));
  EXPECT_TRUE(wait(state_->load_note(note.id))) << "the note is still there";

  editor->cancel_delete();
  EXPECT_FALSE(editor->show_delete_confirm());
  EXPECT_EQ(watched_file(*editor), moved) << "the editor follows the file found";
  EXPECT_TRUE(std::filesystem::exists(moved));
  EXPECT_TRUE(wait(state_->load_note(note.id)));
}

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
    NoteEditorController* editor = editor_typing(note, QStringLiteral("Typed, never saved.\n"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->has_unsaved_changes());

    if (c.whole_folder) {
      ASSERT_TRUE(done(state_->delete_directory(folder)));
    } else {
      ASSERT_TRUE(done(state_->delete_note(note.id)));
    }
    const std::string kept_name = name + " (unsaved changes)";
    ASSERT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->name == kept_name; }))
        << state_->error_message().value_or("no message");
    const std::string kept_text = state_->edited_note().written_text().value_or("");
    EXPECT_NE(kept_text.find("Typed, never saved."), std::string::npos) << kept_text;
    EXPECT_EQ(
        state_->error_message(),
        "\"" + name + "\" was deleted with unsaved changes. They are kept in the new note \"" + kept_name + "\".");
    const auto recovery = home() / "config-recovery" / "recovery";
    EXPECT_TRUE(!std::filesystem::exists(recovery) || std::filesystem::is_empty(recovery))
        << "the text is a note, not a hidden file";
    state_->set_error_message(std::nullopt);
  }
}

// Every way into the version history writes the open editor's edits first
// and opens the window only then: the editor's menu, the tree's note menu
// and the Window menu alike.
TEST_F(DetailEditorHostTest, EveryWayIntoTheVersionHistoryWritesTheOpenEditsFirst) {
  struct Way {
    const char* name;
    std::function<void(NoteEditorController&, const models::Note&)> open;
  };
  const Way ways[] = {
      {"the editor's menu",
       [](NoteEditorController& editor, const models::Note&) {
         editor.handle_menu_action(QStringLiteral("versionHistory"), false);
       }},
      {"the tree's note menu",
       [this](NoteEditorController&, const models::Note& note) {
         actions_->tree_callbacks().on_view_version_history(note);
       }},
      {"the Window menu", [this](NoteEditorController&, const models::Note&) { actions_->open_version_history(); }},
  };
  int round = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const models::Note note = note_named("History " + std::to_string(++round));
    NoteEditorController* editor = editor_typing(note, QStringLiteral("Typed before the history.\n"));
    ASSERT_NE(editor, nullptr);
    opened_windows_.clear();
    bool written_when_opened = false;
    way.open(*editor, note);
    ASSERT_TRUE(settles([&] {
      if (opened_windows_.contains(QStringLiteral("version-history")) && !written_when_opened) {
        auto stored = wait(state_->core().get_note_content(note.id));
        written_when_opened = stored && stored->find("Typed before the history.") != std::string::npos;
        return true;
      }
      return false;
    })) << "the window never opened";
    EXPECT_TRUE(written_when_opened) << "the window opened over edits not written";
    EXPECT_FALSE(editor->has_unsaved_changes());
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
