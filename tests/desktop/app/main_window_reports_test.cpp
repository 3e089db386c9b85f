// What the main window's editor reports, as the shell wires it: its unsaved
// edits known to the state, a failed closing save said in the window and
// the log, a conflict met by a save opening the conflict sheet, and
// "Reload" replacing unsaved edits with the note as stored. Then the Note
// Info window as the Window menu opens it, closing the last window with
// and without the tray icon, and the Security pane's way to the recovery
// key.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/security/secret_string.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/windows/main/main_window_alerts.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

constexpr int reports_patience_ms = 30000;

class MainWindowReportsTest : public ShellHome {
 protected:
  // A new note open in the main window's editor, its text loaded.
  views::editor::NoteEditorController* open_new_note() {
    wait(shell_->commands().create_note());
    EXPECT_TRUE(state().selected_note_id());
    views::editor::NoteEditorController* editor = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          editor = shell_->main_window_objects().detail().controller();
          return editor != nullptr && !editor->is_loading();
        },
        reports_patience_ms));
    return editor;
  }

  // The one note file of the notebook's notes folder.
  fs::path note_file_on_disk() {
    const auto files = markdown_files(config_dir() / "notes");
    EXPECT_EQ(files.size(), 1U);
    return files.empty() ? fs::path() : files.front();
  }

  // Another writer's version of the open note, written through the
  // notebook itself.
  void written_elsewhere(const std::string& text) {
    const std::string id = *state().selected_note_id();
    auto note = wait(state().core().get_note(id));
    ASSERT_TRUE(note);
    auto written = wait(state().core().update_note_content_versioned(id, text, note->version_number));
    ASSERT_TRUE(written) << written.error().description();
  }

  views::main_window::MainWindowAlerts* alerts() {
    return qobject_cast<views::main_window::MainWindowAlerts*>(
        engine_->rootContext()->contextProperty(QStringLiteral("mainAlerts")).value<QObject*>());
  }
};

TEST_F(MainWindowReportsTest, AFailedClosingSaveIsSaidInTheWindowAndTheLog) {
  start_shell();
  views::editor::NoteEditorController* editor = open_new_note();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(state().has_unsaved_changes());
  editor->edit(QStringLiteral("# Typed in the window\n"), 10);
  EXPECT_TRUE(state().has_unsaved_changes()) << "the state knows what the editor holds unsaved";

  // Nothing can be written where the note's file was.
  const fs::path file = note_file_on_disk();
  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  LogCapture log;
  state().set_selected_note_id(std::nullopt);

  ASSERT_TRUE(QTest::qWaitFor([&] { return state().error_message().has_value(); }, reports_patience_ms));
  const std::string said = *state().error_message();
  EXPECT_EQ(said.rfind("Your last changes to \"", 0), 0U) << "it names the note: " << said;
  const fs::path recovery = config_dir() / "recovery";
  ASSERT_TRUE(fs::is_directory(recovery));
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(recovery)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_NE(read_file(kept.front()).find("# Typed in the window"), std::string::npos);
  EXPECT_NE(said.find("They are kept in " + kept.front().string() + "."), std::string::npos) << said;
  ASSERT_NE(alerts(), nullptr);
  EXPECT_EQ(alerts()->error_text().toStdString(), said) << "the window's Error alert says it";
  EXPECT_NE(log.text().find("could not be saved"), std::string::npos) << log.text();
  EXPECT_FALSE(state().has_unsaved_changes()) << "a closed editor holds nothing";
}

TEST_F(MainWindowReportsTest, AConflictMetBySavingIsToldAndTheSheetOpensOnlyWhenAsked) {
  start_shell();
  views::editor::NoteEditorController* editor = open_new_note();
  ASSERT_NE(editor, nullptr);
  editor->edit(QStringLiteral("# Mine\n"), 6);
  written_elsewhere("# Theirs\n");
  auto& content = shell_->main_window_objects().content();
  ASSERT_FALSE(content.show_conflict_resolution());

  editor->save_now();
  ASSERT_NE(alerts(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts()->save_conflict_shown(); }, reports_patience_ms));
  EXPECT_FALSE(content.show_conflict_resolution()) << "the sheet waits to be asked for";
  EXPECT_NE(alerts()->save_conflict_message().indexOf(editor->title()), -1) << "the notice names the note";
  EXPECT_TRUE(editor->has_conflict());
  alerts()->showSaveConflicts();
  EXPECT_TRUE(content.show_conflict_resolution());
  EXPECT_FALSE(alerts()->save_conflict_shown());
  EXPECT_FALSE(state().error_message()) << "a conflict is no error alert";
  EXPECT_TRUE(state().has_unsaved_changes()) << "the typed text stays unsaved";
}

TEST_F(MainWindowReportsTest, ReloadShowsTheStoredNoteOverUnsavedEdits) {
  start_shell();
  views::editor::NoteEditorController* editor = open_new_note();
  ASSERT_NE(editor, nullptr);
  editor->edit(QStringLiteral("# Typed here\n"), 8);
  written_elsewhere("# From the other device\n");
  state().set_selected_note_remotely_modified(true);
  ASSERT_NE(alerts(), nullptr);
  ASSERT_TRUE(alerts()->note_modified_shown());

  alerts()->reload();
  EXPECT_FALSE(alerts()->note_modified_shown());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return editor->content().contains(QStringLiteral("# From the other device")); }, reports_patience_ms))
      << editor->content().toStdString();
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_FALSE(state().has_unsaved_changes());
  EXPECT_EQ(shell_->main_window_objects().detail().controller(), editor);
}

// The Window menu's item, as a person chooses it.
void reports_choose_from_window_menu(QQuickWindow* window, const QString& text) {
  QObject* chosen = nullptr;
  for (QObject* action : window->findChildren<QObject*>()) {
    if (action->metaObject()->indexOfMethod("trigger(QObject*)") >= 0 && action->property("text") == text) {
      chosen = action;
    }
  }
  ASSERT_NE(chosen, nullptr) << text.toStdString();
  QMetaObject::invokeMethod(chosen, "trigger", Q_ARG(QObject*, nullptr));
}

TEST_F(MainWindowReportsTest, NoteInfoFromTheWindowMenuShowsTheSelectedNotesPath) {
  start_shell();
  views::editor::NoteEditorController* editor = open_new_note();
  ASSERT_NE(editor, nullptr);
  const fs::path file = note_file_on_disk();
  // A save since the note was opened: the window shows the stored version.
  editor->edit(QStringLiteral("# Saved once\n"), 8);
  editor->save_now();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->is_saving() && !editor->has_unsaved_changes(); },
                              reports_patience_ms));
  const auto stored = wait(state().core().get_note(*state().selected_note_id()));
  ASSERT_TRUE(stored);
  ASSERT_GT(stored->version_number, state().selected_note()->version_number) << "the selection's record is older";
  reports_choose_from_window_menu(shell_->main_window(), QStringLiteral("Note Info"));
  QQuickWindow* info = shell_->windows().window(QStringLiteral("note-info"));
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(info));

  QQuickItem* sheet = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = shown_item(info, "noteInfoSheet")) != nullptr; }, reports_patience_ms));
  QObject* extras = sheet->property("extras").value<QObject*>();
  ASSERT_NE(extras, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !extras->property("isLoadingExtras").toBool(); }, reports_patience_ms));
  EXPECT_FALSE(extras->property("hasError").toBool()) << extras->property("error").toString().toStdString();
  EXPECT_EQ(fs::path(extras->property("localPath").toString().toStdString()), file);
  QObject* model = sheet->property("sheet").value<QObject*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->property("noteId").toString().toStdString(), *state().selected_note_id());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* now = shown_item(info, "noteInfoSheet");
        QObject* shown = now != nullptr ? now->property("sheet").value<QObject*>() : nullptr;
        return shown != nullptr && shown->property("version").toString() == QString::number(stored->version_number);
      },
      reports_patience_ms));
  EXPECT_EQ(item_named(info, "notAvailable"), nullptr);

  // Another note chosen in the main window: the window follows it.
  const std::string first = *state().selected_note_id();
  ASSERT_NE(open_new_note(), nullptr);
  ASSERT_NE(*state().selected_note_id(), first);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* now = shown_item(info, "noteInfoSheet");
        QObject* shown = now != nullptr ? now->property("sheet").value<QObject*>() : nullptr;
        return shown != nullptr && shown->property("noteId").toString().toStdString() == *state().selected_note_id();
      },
      reports_patience_ms));

  // Done closes the window.
  QMetaObject::invokeMethod(shown_item(info, "noteInfoSheet")->property("sheet").value<QObject*>(), "dismiss");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !info->isVisible(); }, reports_patience_ms));
}

// The texts a window's items show, their alerts' messages among them.
QStringList reports_shown_texts(QQuickWindow* window) {
  QStringList texts;
  for (QObject* item : window->findChildren<QObject*>()) {
    for (const char* name : {"text", "message"}) {
      const QString text = item->property(name).toString();
      if (!text.isEmpty()) texts.append(text);
    }
  }
  return texts;
}

// Without the cloud nobody is signed in to it: the Teams and Ping windows
// say so, never that the application is not initialized.
TEST_F(MainWindowReportsTest, TeamsAndPingsWithoutTheCloudSayNobodyIsSignedIn) {
  start_shell();
  for (const char* id : {"teams", "ping-notifications"}) {
    SCOPED_TRACE(id);
    reports_choose_from_window_menu(shell_->main_window(),
                            QString::fromLatin1(std::string_view(id) == "teams" ? "Teams" : "Ping Notifications"));
    QQuickWindow* window = shell_->windows().window(QString::fromLatin1(id));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reports_shown_texts(window).filter(QStringLiteral("Not logged in")).size() > 0; }, reports_patience_ms))
        << reports_shown_texts(window).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(reports_shown_texts(window).filter(QStringLiteral("not been initialized")).isEmpty());
  }
}

// A notice still shown as the application ends: anything that clears what
// it tells does so while its window stands, never as the window's items go
// (Qt would then lay them out over parts of the window already freed).
TEST_F(MainWindowReportsTest, ANoticeStillShownAtTheEndIsLetGoWhileItsWindowStands) {
  start_shell();
  QQuickWindow* window = shell_->main_window();
  ASSERT_NE(window, nullptr);
  state().set_error_message("Something to tell");
  QObject* alert = window->findChild<QObject*>(QStringLiteral("errorAlert"));
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("visible").toBool(); }, reports_patience_ms));
  // A banner has no closing of its own: the message changes, if at all,
  // only while its window is whole.
  std::optional<bool> window_whole;
  QObject::connect(&state(), &state::AppState::errorMessageChanged,
                   [&] { window_whole = qobject_cast<QQuickWindow*>(static_cast<QObject*>(window)) != nullptr; });
  end_shell();
  EXPECT_NE(window_whole, false);
}

TEST_F(MainWindowReportsTest, ClosingTheLastWindowQuitsUnlessTheTrayIconShows) {
  struct Case {
    bool tray_available;
    bool icon_on;
    bool quits;
  } const cases[] = {
      {true, true, false},
      {true, false, true},
      {false, true, true},
      {false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tray " << c.tray_available << " icon " << c.icon_on);
    shell_.reset();
    engine_.reset();
    tray_available_ = c.tray_available;
    start_shell();
    shell_->set_show_menu_bar_icon(c.icon_on);
    EXPECT_EQ(shell_->quits_on_last_window_closed(), c.quits);
    EXPECT_EQ(QGuiApplication::quitOnLastWindowClosed(), c.quits);
  }
  // Switching the icon on and off follows at once.
  shell_->set_show_menu_bar_icon(true);
  EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed()) << "no tray on this desktop";
}

TEST_F(MainWindowReportsTest, TheSecurityPaneLeadsToTheRecoveryKeyOnceEncryptionIsSetUp) {
  start_shell();
  ASSERT_TRUE(wait(state().vault().setup_encryption(SecretString(std::string("a long vault password")))));
  QQuickWindow* window = shell_->main_window();
  press(window, Qt::Key_Comma, Qt::ControlModifier);
  click_shown(window, "settingsTab_Security");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text_of(shown_item(window, "securityStatusValue")) == QStringLiteral("Unlocked"); }, reports_patience_ms));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return text_of(shown_item(window, "securityKeyManagementRow")) == QStringLiteral("Recovery Key and Reset");
      },
      reports_patience_ms));
  click_shown(window, "securityKeyManagementRow");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(window, "encryptionSettingsView") != nullptr; }, reports_patience_ms));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(window, "encryptionExportLink") != nullptr; }, reports_patience_ms));
  EXPECT_NE(shown_item(window, "encryptionResetButton"), nullptr);
  EXPECT_EQ(text_of(shown_item(window, "encryptionStatusValue")), QStringLiteral("Unlocked"));
  click_shown(window, "encryptionExportLink");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_item(window, "recoveryKeyExportPage") != nullptr; }, reports_patience_ms));
}

}  // namespace
}  // namespace mw::test
