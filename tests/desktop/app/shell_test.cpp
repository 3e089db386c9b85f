/*
 * Runs the desktop shell over a real notebook in a temporary home and checks what a user would
 * notice: windows and their places, keys, links, the tray panel, and what becomes of typed text at
 * quit. Many tests begin with start_shell(), which comes back with the notebook open; those about
 * the time before that use make_shell() and start() and wait on state() themselves. Notes a test
 * needs beforehand are made by made_notes(), which must return before the shell starts. A key
 * press merely sets work going, so its outcome in files or state is polled for up to 30 s, while a
 * command passed to wait() is checked as soon as that returns.
 */
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/views/editor/note_editor_controller.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/holder_process.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// The length is passed along because a string_view need not end in a null byte; the cast is there
// because its size is unsigned and Qt's is signed.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Adds two helpers to the shell's home: one fills the notebook before a shell exists, the other
// fetches the editor once a note has loaded in it. Tests that reach for the editor go through the
// second, since an editor still loading does not hold the note's text yet.
class ShellTest : public ShellHome {
 protected:
  // Notes made through a core object of their own, which lets the notebook
  // go before the shell opens it.
  std::vector<std::string> made_notes(const std::vector<std::string>& names) {
    // A local of this function, so it is destroyed on return. A test that calls this after
    // starting its shell would have two cores wanting one notebook.
    bridge::MarblewickCore core;
    std::vector<std::string> ids;
    EXPECT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto root = wait(core.get_root_directory());
    EXPECT_TRUE(root);
    // EXPECT_TRUE records the failure but goes on, so this return keeps the null root from being
    // read. The caller gets an empty list, and its at(0) throws instead of reading past the end.
    if (!root) return ids;
    for (const auto& name : names) {
      auto made = wait(core.create_note(root->id, name, note_file(name)));
      // The text after << is evaluated on failure alone, so error() is not asked of a note that
      // was made.
      EXPECT_TRUE(made) << made.error().description();
      // A note that could not be made leaves an empty id in its place, so ids.at(i) still belongs
      // to names[i].
      ids.push_back(made ? made->id : std::string());
    }
    return ids;
  }

  // The main window's editor of the open note, once its text is in.
  views::editor::NoteEditorController* loaded_editor() {
    // Filled in by the lambda below at each poll, so the pointer returned is the one seen at the
    // last look, not one from before the note was opened.
    views::editor::NoteEditorController* editor = nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] {
          // The cast gives null for a null object or one of another type, and both count as not
          // loaded yet.
          editor = qobject_cast<views::editor::NoteEditorController*>(shell_->main_window_objects().detail().editor());
          return editor != nullptr && !editor->is_loading();
        },
        30000);
    // On a timeout the editor may be there but still loading; null is returned then too, so
    // callers assert on the pointer before they use it.
    return loaded ? editor : nullptr;
  }
};

TEST_F(ShellTest, EachAuxiliaryWindowOpensOnceAtItsSize) {
  start_shell();
  struct Case {
    const char* id;
    const char* title;
    int width;
    int height;
    bool resizable;
  } const cases[] = {
      {"discovery", "Discover Files", 800, 500, true},
      {"obsidian-import", "Import from Obsidian", 520, 440, false},
      {"mirrors", "File Mirrors", 800, 500, true},
      {"teams", "Teams", 500, 400, false},
      {"version-history", "Version History", 420, 500, false},
      {"tags", "Tags", 400, 450, false},
      {"workspaces", "Workspaces", 400, 450, false},
      {"note-info", "Note Info", 400, 500, false},
      {"ping-notifications", "Ping Notifications", 400, 350, false},
  };
  auto& windows = shell_->windows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(windows.open(c.id));
    QQuickWindow* window = windows.window(c.id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), c.title);
    // The size in the table is the window's minimum. A fixed window has the same size as its
    // maximum, while a resizable one must have room to grow in both directions.
    EXPECT_EQ(window->minimumSize(), QSize(c.width, c.height));
    if (c.resizable) {
      EXPECT_GT(window->maximumWidth(), c.width);
      EXPECT_GT(window->maximumHeight(), c.height);
    } else {
      EXPECT_EQ(window->maximumSize(), QSize(c.width, c.height));
    }
    // The same id again, with the window still open: the registry must hand back the same pointer.
    ASSERT_TRUE(windows.open(c.id));
    EXPECT_EQ(windows.window(c.id), window) << "an open window comes forward; no second one is made";
  }
  // Nine ids were opened twice each, which makes nine windows and not eighteen.
  EXPECT_EQ(windows.open_count(), 9);
  // The registry has no window under this id: open() answers false, and the count stays at nine.
  EXPECT_FALSE(windows.open("settings"));
  EXPECT_EQ(windows.open_count(), 9);
}

TEST_F(ShellTest, ANoteWindowShowsItsPlaceholderUntilANoteIsChosen) {
  // Made before the shell starts, so the note is in the notebook but nothing has selected it.
  const std::string id = made_notes({"Plan"}).at(0);
  start_shell();
  auto& windows = shell_->windows();
  struct Case {
    const char* id;
    const char* message;
  } const cases[] = {
      {"version-history", "Select a note to view its version history."},
      {"note-info", "Select a note to view its information."},
      {"tags", "Select a note to manage its tags."},
      {"workspaces", "Select a note to manage its workspaces."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The four windows stay open after the loop; the second half of the test looks at these same
    // windows once a note is selected.
    ASSERT_TRUE(windows.open(c.id));
    QQuickWindow* window = windows.window(c.id);
    EXPECT_TRUE(visible(item_named(window, "placeholderTitle")));
    EXPECT_EQ(text_of(item_named(window, "placeholderTitle")), "No Note Selected");
    EXPECT_EQ(text_of(item_named(window, "placeholderMessage")), c.message);
  }

  // Choosing a note in the main window replaces the placeholder of every
  // open note window: each follows the note in front.
  wait(state().open_note(id));
  ASSERT_EQ(state().selected_note_id(), id);
  EXPECT_FALSE(visible(item_named(windows.window("version-history"), "placeholderTitle")));
  EXPECT_FALSE(visible(item_named(windows.window("note-info"), "placeholderTitle")));
  EXPECT_FALSE(visible(item_named(windows.window("tags"), "placeholderTitle")));
  EXPECT_FALSE(visible(item_named(windows.window("workspaces"), "placeholderTitle")));
  // The placeholder is gone as soon as open_note() is done, but the sheet may take longer to show,
  // so this one is polled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return visible(item_named(windows.window("note-info"), "noteInfoSheet")); }, 30000))
      << "the selected note's info shows";
}

// Another program holding the notebook: the windows that work on it say
// so, naming the holder, and make their views once the notebook is open.
TEST_F(ShellTest, TheNotebooksWindowsSayWhoHoldsIt) {
  fs::create_directories(config_dir());
  // The holder takes the same directory the shell will open, which is why the directory is created
  // first. It has to be running before the shell starts, or the shell would get the notebook.
  HolderProcess holder({MW_LOCK_HOLDER, config_dir().string(), "tui"});
  ASSERT_GT(holder.pid(), 0);
  make_shell();
  // start_shell() would not do here: it waits for the notebook to open, which cannot happen while
  // the holder runs. The test waits for the locked message instead.
  ASSERT_TRUE(shell_->start());
  ASSERT_TRUE(QTest::qWaitFor([this] { return state().database_locked_message().has_value(); }, 30000));
  auto& windows = shell_->windows();
  const char* const needing[] = {"discovery", "mirrors", "obsidian-import", "version-history", "note-info", "tags"};
  for (const char* id : needing) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(windows.open(id));
    QQuickWindow* window = windows.window(id);
    QQuickItem* held = item_named(window, "notebookHeldPlaceholder");
    ASSERT_TRUE(visible(held));
    // Searched for inside the held placeholder and not from the window, because other placeholders
    // use the same object name for their message.
    const QString said = text_of(item_named(held, QStringLiteral("placeholderMessage")));
    EXPECT_TRUE(said.contains(QStringLiteral("the terminal"))) << said.toStdString();
    // Visibility alone would not tell the two apart, as a title of this name may be on show for
    // another reason. What must not appear is the title that asks for a note.
    EXPECT_FALSE(visible(item_named(window, "placeholderTitle")) &&
                 text_of(item_named(window, "placeholderTitle")) == "No Note Selected");
  }
  // The loader's active property tells whether the view is made at all, which looking for a
  // visible item would not settle.
  EXPECT_FALSE(QQmlProperty::read(item_named(windows.window("discovery"), "discoveryViewLoader"), "active").toBool())
      << "no tracking is offered over a notebook held elsewhere";
  // Windows that need only the cloud open as they do.
  ASSERT_TRUE(windows.open("teams"));
  EXPECT_FALSE(visible(item_named(windows.window("teams"), "notebookHeldPlaceholder")));

  // The holder must let go before initialize() is called again, or the second try would meet the
  // same lock.
  ASSERT_TRUE(holder.release());
  wait(state().initialize());
  ASSERT_TRUE(state().is_initialized()) << state().error_message().value_or("no error");
  // These windows were opened while the notebook was held and are not opened again: they have to
  // change over by themselves.
  EXPECT_FALSE(visible(item_named(windows.window("discovery"), "notebookHeldPlaceholder")));
  EXPECT_TRUE(QQmlProperty::read(item_named(windows.window("discovery"), "discoveryViewLoader"), "active").toBool());
  EXPECT_TRUE(QQmlProperty::read(item_named(windows.window("mirrors"), "mirrorsViewLoader"), "active").toBool());
}

TEST_F(ShellTest, AWindowReopensWhereItWasClosed) {
  start_shell();
  auto& windows = shell_->windows();
  ASSERT_TRUE(windows.open("mirrors"));
  QQuickWindow* window = windows.window("mirrors");
  // A place on the offscreen screen (800 x 800).
  window->setPosition(0, 30);
  // The width is the window's minimum and fills the 800 wide screen from x = 0. The height of 540
  // differs from the default 500, so a window reopened at its default size would fail the test.
  window->resize(800, 540);
  // Read back from the window, so the comparison below is with the place it really got.
  const QPoint placed = window->position();
  QSignalSpy closed(&windows, &shell::WindowRegistry::windowClosed);
  window->close();
  // The signal may come during close() itself. Waiting without looking at the count first would
  // then wait for a second signal that never comes.
  ASSERT_TRUE(closed.count() == 1 || closed.wait(2000));
  // A closed window leaves the registry, so the next open() makes a new one, and its place can
  // come from nothing but what was stored.
  EXPECT_EQ(windows.window("mirrors"), nullptr);

  ASSERT_TRUE(windows.open("mirrors"));
  window = windows.window("mirrors");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->position(), placed);
  EXPECT_EQ(window->size(), QSize(800, 540));
  EXPECT_TRUE(shell_->preferences()->contains("com.marblewick.mirrors/geometry"));

  // The main window's place is kept at quit and taken at the next start.
  shell_->main_window()->setGeometry(60, 50, 1000, 640);
  // Must come before the shell is destroyed, as this is the step that stands for quitting.
  shell_->will_terminate();
  // The old shell goes first because make_shell() replaces the engine before the shell, and the
  // old shell was built with a reference to the old engine.
  shell_.reset();
  make_shell();
  ASSERT_TRUE(shell_->start());
  // The geometry is right as soon as start() returns. It is taken as stored, although 60 + 1000
  // reaches past the 800 wide screen.
  EXPECT_EQ(shell_->main_window()->geometry(), QRect(60, 50, 1000, 640));
}

TEST_F(ShellTest, NewNoteMakesAFileWithItsIdAndOpensIt) {
  start_shell();
  QQuickWindow* window = shell_->main_window();
  press(window, Qt::Key_N, Qt::ControlModifier);
  // The key press returns before the note exists. Waiting for both the selection and can_save()
  // means that the note is chosen and also ready to be written.
  ASSERT_TRUE(QTest::qWaitFor([this] { return state().selected_note_id() && state().can_save(); }, 30000))
      << state().error_message().value_or("no error");
  const std::string id = *state().selected_note_id();
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  EXPECT_NE(read_file(files.front()).find(id), std::string::npos) << "the file carries the note's id";
  EXPECT_TRUE(state().can_save());
  EXPECT_FALSE(state().error_message());

  // Two quick presses make two notes under two names.
  press(window, Qt::Key_N, Qt::ControlModifier);
  // Sent without waiting for the first press to finish, so two creations can overlap. With the
  // note from above that makes 1 + 2 = 3 files; two notes under one name would leave fewer or set
  // an error message.
  press(window, Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return markdown_files(config_dir() / "notes").size() == 3; }, 30000))
      << state().error_message().value_or("no error");
  EXPECT_FALSE(state().error_message());
}

TEST_F(ShellTest, NewFolderMakesNewFolderUnderTheRoot) {
  start_shell();
  press(shell_->main_window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        // The command gives the test no id to look up, so the folder is found by its name in the
        // index.
        for (const auto& [id, folder] : state().notebook_index().folders()) {
          if (folder.name == "New Folder") return true;
        }
        return false;
      },
      30000))
      << state().error_message().value_or("no error");
  EXPECT_FALSE(state().selected_note_id()) << "the new folder is not opened";
}

TEST_F(ShellTest, WithoutTheNotebookNewNoteAndNewFolderDoNothing) {
  // Made but not started, so no notebook has been opened when the commands run. They still have to
  // finish, since wait() returns only once they do.
  make_shell();
  wait(shell_->commands().create_note());
  wait(shell_->commands().create_folder());
  EXPECT_FALSE(state().error_message());
  EXPECT_TRUE(markdown_files(config_dir() / "notes").empty());
}

TEST_F(ShellTest, TheFocusAndSettingsKeysAnnounceThemselves) {
  start_shell();
  QQuickWindow* window = shell_->main_window();
  auto& announcements = shell_->app_signals();
  // The spies must be in place before the first key, as a spy counts nothing sent before it was
  // made.
  QSignalSpy editor(&announcements, &shell::AppSignals::focusEditor);
  QSignalSpy sidebar(&announcements, &shell::AppSignals::focusSidebar);
  QSignalSpy settings(&announcements, &shell::AppSignals::showSettings);

  press(window, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(sidebar.count(), 1);
  EXPECT_EQ(editor.count(), 0) << "Focus Editor needs Shift";
  press(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(editor.count(), 1);
  press(window, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(settings.count(), 1);
  // Counted again at the end: neither of the two later keys may have announced the sidebar a
  // second time.
  EXPECT_EQ(sidebar.count(), 1);
}

TEST_F(ShellTest, FocusEditorGivesTheOpenNotesTextTheKeysAndFocusSidebarTakesThemBack) {
  start_shell();
  QQuickWindow* window = shell_->main_window();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shown_item(window, "rawTextArea") != nullptr; }, 30000));
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // Gives an empty string when no item has the focus, so the comparisons below need no null check.
  const auto focused = [&] {
    const QQuickItem* item = window->activeFocusItem();
    return item == nullptr ? QString() : item->objectName();
  };
  // The new note takes the keys once it shows; only then is there anything
  // for Focus Sidebar to take them from.
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("rawTextArea"); }, 30000))
      << focused().toStdString();

  press(window, Qt::Key_0, Qt::ControlModifier);
  // Only that the text area lost the focus is asked here, not which item has it now.
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() != QStringLiteral("rawTextArea"); }, 30000)) << focused().toStdString();
  press(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("rawTextArea"); }, 30000))
      << focused().toStdString();
}

// Keys typed right after Ctrl+N, before its note is there, are neither
// lost nor put in front of the heading: they go after it, and so do the
// keys typed once the note shows.
TEST_F(ShellTest, KeysTypedWhileCtrlNMakesItsNoteGoInAfterTheHeading) {
  start_shell();
  QQuickWindow* window = shell_->main_window();
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // Sends the characters one after another with no wait for the note, which is what puts the first
  // ones ahead of it.
  const auto type = [&](const char* text) {
    for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(window, *c);
  };
  press(window, Qt::Key_N, Qt::ControlModifier);
  type("held");
  const auto shown_text = [&] {
    QQuickItem* area = test::shown_item(window, "rawTextArea");
    return area == nullptr ? QString() : area->property("text").toString();
  };
  // Waits for the four letters in one piece, wherever they stand. The exact comparison after it
  // settles the place: "held# Untitled" would end this wait and then fail there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_text().contains(QStringLiteral("held")); }, 30000))
      << shown_text().toStdString();
  EXPECT_EQ(shown_text(), QStringLiteral("# Untitled\n\nheld"));
  type(" then");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_text() == QStringLiteral("# Untitled\n\nheld then"); }, 30000))
      << shown_text().toStdString();
}

TEST_F(ShellTest, RefreshWaitsForTheNotebookAndSaveForTypedText) {
  make_shell();
  ASSERT_TRUE(shell_->start());
  QQuickWindow* window = shell_->main_window();
  // Looked up in the window's object tree, because item_named() walks visual items only and would
  // miss an object that is not one.
  QObject* refresh = window->findChild<QObject*>("refresh");
  QObject* save = window->findChild<QObject*>("save");
  ASSERT_NE(refresh, nullptr);
  ASSERT_NE(save, nullptr);
  // Read straight after start(), before the test lets events run, while the notebook is still
  // being opened.
  EXPECT_FALSE(refresh->property("enabled").toBool());
  EXPECT_FALSE(save->property("enabled").toBool());

  ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized(); }, 30000));
  EXPECT_TRUE(refresh->property("enabled").toBool());
  // An open notebook is enough for Refresh, but Save stays off as there is no edited note yet.
  EXPECT_FALSE(save->property("enabled").toBool());

  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().selected_note_id());
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(save->property("enabled").toBool()) << "nothing typed yet";
  editor->edit(QStringLiteral("# Typed\n"), 0);
  EXPECT_TRUE(save->property("enabled").toBool());
}

TEST_F(ShellTest, SaveWritesTheEditorsText) {
  start_shell();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().selected_note_id());
  const std::string id = *state().selected_note_id();
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  editor->edit(QStringLiteral("# Written in the editor\n"), 0);
  press(shell_->main_window(), Qt::Key_S, Qt::ControlModifier);
  // The path is taken once and read again at each poll, so the test relies on the file keeping its
  // name although the heading has changed.
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return read_file(files.front()).find("# Written in the editor") != std::string::npos; }, 30000))
      << state().error_message().value_or("no error");
  EXPECT_NE(read_file(files.front()).find(id), std::string::npos) << "the id block stays";
}

// Window > Version History writes the open editor's edits before its
// window opens, as the editor's own history button does.
TEST_F(ShellTest, TheWindowMenusVersionHistoryWritesTheOpenEditsFirst) {
  start_shell();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().selected_note_id());
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  editor->edit(QStringLiteral("# Written before the history\n"), 0);
  // The window is not there when this returns: the edits are written first, and the wait below is
  // for the window.
  shell_->commands().openWindow(QStringLiteral("version-history"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->windows().window("version-history") != nullptr; }, 30000))
      << state().error_message().value_or("no error");
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  // Read once and not polled. With the window there the write has to be finished already, and a
  // wait would hide a window that opened too early.
  EXPECT_NE(read_file(files.front()).find("# Written before the history"), std::string::npos)
      << "the window opened over edits not written";
  EXPECT_FALSE(editor->has_unsaved_changes());
}

TEST_F(ShellTest, TextBeingSavedAsTheApplicationGoesIsWrittenOrKept) {
  start_shell();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().selected_note_id());
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  // Collected while the shell lives; after the reset the test has just this path and the recovery
  // directory to go by.
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  editor->edit(QStringLiteral("# Typed as it closed\n"), 0);
  // No event is handled between this call and the reset below, so the shell goes with the save's
  // answer still to come.
  editor->save_now();
  // The state goes while the save is out; its answer arrives afterwards.
  shell_.reset();
  // After the shell, in the same order as end_shell(), because the shell was built with a
  // reference to the engine. The fixture's own end_shell() later finds both pointers empty, which
  // does no harm.
  engine_.reset();
  // Either outcome will do, as long as the text is not lost: in the note's file, or in some file
  // under the recovery directory.
  const auto kept_somewhere = [&] {
    if (read_file(files.front()).find("# Typed as it closed") != std::string::npos) return true;
    const auto recovery = config_dir() / "recovery";
    // Iterating over a directory that does not exist throws, and it may be missing if the save
    // went through.
    if (!std::filesystem::exists(recovery)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(recovery)) {
      if (read_file(entry.path()).find("# Typed as it closed") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(kept_somewhere, 30000));
}

TEST_F(ShellTest, ALinkOpensItsNoteAlsoBeforeTheNotebookIsOpen) {
  const auto ids = made_notes({"Plan", "Later"});
  const std::string& plan = ids.at(0);
  const std::string& later = ids.at(1);
  make_shell();
  ASSERT_TRUE(shell_->start());
  // Sent right after start(), so the link has to be kept until the notebook is open. The part
  // after the id is ignored.
  shell_->open_url(qt("marblewick://note/" + plan + "/extra"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().selected_note_id() == plan; }, 30000))
      << state().error_message().value_or("no error");

  shell_->open_url(qt("marblewick://notes/" + later));
  // Two links that must do nothing: the one above has "notes" where "note" belongs, this one has
  // another scheme.
  shell_->open_url(qt("other://note/" + later));
  // There is no event to wait for when nothing should happen, so a short fixed time lets a wrongly
  // accepted link take effect.
  QTest::qWait(50);
  EXPECT_EQ(state().selected_note_id(), plan);
  // The same id in a well-formed link does open, so the two links above were refused for their
  // form and not for the note.
  shell_->open_url(qt("marblewick://note/" + later));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().selected_note_id() == later; }, 30000));
}

TEST_F(ShellTest, TheTrayPanelShowsTheStateTheLastThreeNotesAndTheMirrors) {
  made_notes({"One", "Two", "Three", "Four", "Five"});
  make_shell();
  ASSERT_TRUE(shell_->start());
  // Opened before the notebook is, so the panel is seen in its loading state first and must then
  // update while it stays open.
  QQuickWindow* panel = shell_->toggle_tray_panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 260);
  EXPECT_EQ(text_of(item_named(panel, "trayStatus")), "Loading");
  EXPECT_FALSE(item_named(panel, "trayRefresh")->property("enabled").toBool());

  ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized(); }, 30000));
  EXPECT_EQ(text_of(item_named(panel, "trayStatus")), "Active");
  EXPECT_TRUE(item_named(panel, "trayRefresh")->property("enabled").toBool());
  // Five notes were made and the model stops at three. The model is polled first; the list in the
  // panel is then checked to show as many rows.
  ASSERT_TRUE(QTest::qWaitFor([this] { return shell_->tray().recent_notes()->rowCount() == 3; }, 30000));
  QObject* recent = item_named(panel, "recentNotes");
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->property("count").toInt(), 3);
  EXPECT_FALSE(visible(item_named(panel, "noRecentNotes")));
  // No mirror was set up in this home, so the count beside the entry is zero.
  EXPECT_EQ(item_named(panel, "manageMirrors")->property("trailing").toString(), "0");

  // A recent note chosen opens in the main window.
  const QString first = shell_->tray()
                            .recent_notes()
                            ->data(shell_->tray().recent_notes()->index(0), shell::NoteListModel::NoteIdRole)
                            .toString();
  wait(shell_->tray().open_note(first));
  EXPECT_EQ(state().selected_note_id(), first.toStdString());
}

TEST_F(ShellTest, AnEmptyNotebookShowsNoNotesYet) {
  start_shell();
  QQuickWindow* panel = shell_->toggle_tray_panel();
  ASSERT_NE(panel, nullptr);
  // Loads the list to its end first, so that "no notes" is the notebook's answer and not just a
  // list that has not been filled yet.
  wait(shell_->tray().load_recent_notes());
  EXPECT_TRUE(visible(item_named(panel, "noRecentNotes")));
}

TEST_F(ShellTest, TheTraySwitchesKeepTheirSettings) {
  start_shell();
  auto& tray = shell_->tray();
  QSignalSpy dictation_changed(&shell_->app_signals(), &shell::AppSignals::dictationSettingsDidChange);
  EXPECT_TRUE(tray.ping_enabled());
  tray.set_ping_enabled(false);
  EXPECT_FALSE(QSettings(shell_->preferences()->fileName(), QSettings::IniFormat).value("pingEnabled").toBool());

  tray.set_dictation_enabled(true);
  // The fixture's save callback writes this member, so the switch is seen to reach its store and
  // not just the tray's own copy.
  EXPECT_EQ(dictation_enabled_, true);
  EXPECT_EQ(dictation_changed.count(), 1);
  // Saved as it was stored, the settings announce nothing.
  dictation_enabled_ = false;
  // The store was changed above without the tray knowing. Showing the panel makes it read the
  // store again, which turns its switch from true to false.
  tray.shown();
  EXPECT_FALSE(tray.dictation_enabled()) << "the panel reads the stored switch each time it is shown";
}

TEST_F(ShellTest, TheTrayDictationSwitchWritesTheApplicationsDictationSettings) {
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // Built by hand because make_shell() puts in the fixture's own dictation switch. With none
  // given, the shell uses the application's dictation settings, which is what this test is about.
  shell_ = std::make_unique<shell::Shell>(shell::ShellOptions{.state = test_options()}, *engine_);
  ASSERT_TRUE(shell_->start());
  ASSERT_TRUE(QTest::qWaitFor([this] { return shell_->state().is_initialized(); }, 30000));
  auto& tray = shell_->tray();
  QSignalSpy dictation_changed(&shell_->app_signals(), &shell::AppSignals::dictationSettingsDidChange);
  EXPECT_FALSE(tray.dictation_enabled());

  tray.set_dictation_enabled(true);
  EXPECT_EQ(dictation_changed.count(), 1) << "one change, announced once";
  const QString stored = QSettings(shell_->preferences()->fileName(), QSettings::IniFormat)
                             .value("marblewick.dictation.settings")
                             .toString();
  // The settings are stored as one JSON string under a single key, so the switch is looked for as
  // a fragment of it.
  EXPECT_TRUE(stored.contains(QStringLiteral("\"enabled\":true"))) << stored.toStdString();
  // The settings view reads the same settings through the state.
  const auto loaded = wait(shell_->state().dictation().load_settings());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->enabled);
}

TEST_F(ShellTest, TheTrayIconFollowsItsSettingAtOnce) {
  start_shell();
  EXPECT_TRUE(shell_->show_menu_bar_icon());
  EXPECT_TRUE(shell_->tray_icon_shown());
  shell_->set_show_menu_bar_icon(false);
  // Checked with no wait between: the icon has to follow within the call.
  EXPECT_FALSE(shell_->tray_icon_shown());
  EXPECT_FALSE(QSettings(shell_->preferences()->fileName(), QSettings::IniFormat).value("showMenuBarIcon").toBool());
  shell_->set_show_menu_bar_icon(true);
  EXPECT_TRUE(shell_->tray_icon_shown());
}

// Away from the front the daemon's health is watched; back in front the
// watch ends. The notebook stays with the application meanwhile.
TEST_F(ShellTest, LeavingTheFrontWatchesTheDaemonAndComingBackStopsIt) {
  start_shell();
  shell_->resigned_active();
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(state().daemon().health_timer());
  // A copy of the handle, taken now because became_active() empties the timer. The copy still
  // tells afterwards that the watch was cancelled and not merely dropped.
  const state::TaskHandle watch = *state().daemon().health_timer();
  EXPECT_FALSE(state().daemon().daemon_lifecycle_error()) << "no hand-over on leaving the front";
  shell_->became_active();
  EXPECT_TRUE(watch.is_cancelled());
  EXPECT_FALSE(state().daemon().health_timer());
  EXPECT_TRUE(state().is_initialized());

  shell_->will_terminate();
  // Termination leaves no timer for mirror syncs running either.
  EXPECT_FALSE(state().mirror_syncs().timer());
}

// Text typed in the editor and never saved is written when the
// application quits: the editor's text, the one the user sees.
TEST_F(ShellTest, QuittingWritesWhatTheEditorHoldsUnsaved) {
  start_shell();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().can_save());
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(state().has_unsaved_changes());
  editor->edit(QStringLiteral("# Typed before quitting\n"), 0);
  EXPECT_TRUE(state().has_unsaved_changes());
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  // Makes sure the text is not in the file beforehand; otherwise finding it at the end would prove
  // nothing about quitting.
  ASSERT_EQ(read_file(files.front()).find("# Typed before quitting"), std::string::npos) << "not saved yet";
  shell_->will_terminate();
  // The second half of quitting, after will_terminate(). The write is done when it returns: the
  // file is read right after, with no wait.
  shell_->save_unsaved_note();
  EXPECT_FALSE(state().has_unsaved_changes());
  const std::string written = read_file(files.front());
  EXPECT_NE(written.find("# Typed before quitting"), std::string::npos) << written;
  // Compared whole, while the file is only searched: the file also carries the note's id block,
  // which is no part of the editor's text.
  EXPECT_EQ(state().edited_note().written_text(), std::optional<std::string>("# Typed before quitting\n"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "recovery")) << "written, nothing is kept aside";
}

// A save refused at quit (another program wrote the file meanwhile) keeps
// the editor's typed text beside their file, which stays as they left it.
TEST_F(ShellTest, TextThatCannotBeSavedAtQuitIsKeptForRecovery) {
  start_shell();
  wait(shell_->commands().create_note());
  ASSERT_TRUE(state().can_save());
  const std::string id = *state().selected_note_id();
  views::editor::NoteEditorController* editor = loaded_editor();
  ASSERT_NE(editor, nullptr);
  editor->edit(QStringLiteral("# Typed before quitting\n"), 0);
  // Written after the editor read the note and its edits began.
  const auto files = markdown_files(config_dir() / "notes");
  ASSERT_EQ(files.size(), 1U);
  const std::string theirs = read_file(files.front()) + "\nWritten by another editor.\n";
  // Has to come after edit(), so that the file differs from what the editor read and the save at
  // quit is refused.
  write_file(files.front(), theirs);
  shell_->will_terminate();
  shell_->save_unsaved_note();
  // Compared whole, so a merge of the two texts would fail here just as an overwrite would.
  EXPECT_EQ(read_file(files.front()), theirs);
  std::vector<std::string> kept;
  // Looks at the whole folder of the note, since the name of the copy is not known. Everything
  // there besides the note's own file counts, so a second stray file would fail the test too.
  for (const auto& entry : std::filesystem::directory_iterator(files.front().parent_path())) {
    if (entry.path() != files.front()) kept.push_back(read_file(entry.path()));
  }
  ASSERT_EQ(kept.size(), 1U) << "the typed text is kept beside the note's file";
  EXPECT_NE(kept.front().find("# Typed before quitting"), std::string::npos) << kept.front();
  EXPECT_EQ(kept.front().find(id), std::string::npos) << "the copy is no second file of the note";
}

}  // namespace
}  // namespace mw::test
