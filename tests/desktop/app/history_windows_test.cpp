/*
 * Takes a note through two of the shell's screens and checks that the result reaches the file on
 * disk: one test merges a version conflict by hand, the other restores an earlier snapshot. Each
 * test builds its data through the core, waiting for every call to finish, and then polls until
 * the controller behind the screen has loaded. From there it works through clicks, a property
 * write and one direct controller call. The file and the core are read only once the screen shows
 * that it is done, since saving runs on after the click returns.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/state/note_metadata.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"
#include "desktop/views/windows/history/version_history_controller.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

using views::conflicts::ConflictsController;

class HistoryWindowsTest : public ShellHome {};

TEST_F(HistoryWindowsTest, AConflictMergedByHandInTheScreenEndsInTheFileAndIsGone) {
  start_shell();
  auto root = wait(state().core().get_root_directory());
  ASSERT_TRUE(root);
  auto made = wait(state().core().create_note(root->id, "Plan", note_file("Plan")));
  ASSERT_TRUE(made) << made.error().description();
  const std::string id = made->id;
  // This write names the current version, so it goes through and moves the note on. From here
  // made->version_number is out of date, which the next write depends on.
  auto moved = wait(state().core().update_note_content_versioned(id, "# Plan\n\nwritten here\n", made->version_number));
  ASSERT_TRUE(moved) << moved.error().description();
  // A write that still names the version before: the conflict.
  auto stale =
      wait(state().core().update_note_content_versioned(id, "# Plan\n\nwritten elsewhere\n", made->version_number));
  // The stale write still reports success: a conflict is recorded for later and not returned as an
  // error. The list of unresolved conflicts is therefore what proves it.
  ASSERT_TRUE(stale) << stale.error().description();
  auto before = wait(state().core().get_unresolved_conflicts());
  ASSERT_TRUE(before);
  ASSERT_EQ(before->size(), 1U);

  QQuickWindow* window = shell_->main_window();
  // The same flag is read again at the end of the test, where Done must have cleared it.
  shell_->main_window_objects().content().set_show_conflict_resolution(true);
  ConflictsController* screen = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The view that holds the screen's content.
        QQuickItem* view = item_named(window, "conflictsContent");
        while (view != nullptr && !view->property("conflicts").isValid()) view = view->parentItem();
        // The named item need not carry the property itself, so the loop climbs its parents until
        // one does or none is left. A null here just means another round of polling.
        screen = view == nullptr ? nullptr
                                 : qobject_cast<ConflictsController*>(view->property("conflicts").value<QObject*>());
        return screen != nullptr && screen->has_loaded();
      },
      30000));

  click_shown(window, "conflictMerge");
  click_shown(window, "conflictDetailMerge");
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->show_merge(); }, 30000));
  const QString merged = QStringLiteral("# Plan\n\nwritten here\nwritten elsewhere\n");
  // As if typed into the editor.
  QQuickItem* editor = shown_item(window, "mergeText");
  ASSERT_NE(editor, nullptr);
  // The whole text is set in one step, without key events. It holds the lines of both writes, so
  // neither side alone could satisfy the file check below.
  editor->setProperty("text", merged);
  click_shown(window, "mergeSave");
  // The merge view closing is the sign that the save is through. If it stays open for 30 seconds,
  // the message prints the controller's state to show where it stopped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->show_merge(); }, 30000))
      << screen->failure_message().toStdString() << " confirm=" << screen->show_confirmation()
      << " saving=" << screen->merge_saving() << " text=" << screen->merge_text().toStdString();
  EXPECT_FALSE(screen->shows_failure()) << screen->failure_message().toStdString();
  EXPECT_EQ(screen->rows().count(), 0);

  const std::string file = read_file(note_file("Plan"));
  EXPECT_NE(file.find(merged.toStdString()), std::string::npos) << file;
  // The text put in the editor has no id in it, so an id in the file can't have come from there.
  EXPECT_NE(file.find(id), std::string::npos) << "the file keeps its id: " << file;
  auto after = wait(state().core().get_unresolved_conflicts());
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());

  // Done closes the screen.
  click_shown(window, "conflictsDone");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !shell_->main_window_objects().content().show_conflict_resolution(); }, 30000));
}

TEST_F(HistoryWindowsTest, ARestoreInTheVersionHistoryWindowEndsInTheEditorAndTheFile) {
  start_shell();
  auto root = wait(state().core().get_root_directory());
  ASSERT_TRUE(root);
  auto made = wait(state().core().create_note(root->id, "Plan", note_file("Plan")));
  ASSERT_TRUE(made) << made.error().description();
  const std::string id = made->id;
  // Each write replaces the one before, so afterwards the first text is left only in the history.
  for (const char* body : {"the first text\n", "the second text\n", "the third text\n"}) {
    auto written = wait(state().core().update_note_content(id, state::ensure_note_id_metadata(body, id)));
    ASSERT_TRUE(written) << written.error().description();
  }
  // windows.open is given no note id below, so the note is selected before the window opens.
  wait(state().open_note(id));
  ASSERT_EQ(state().selected_note_id(), id);

  auto& windows = shell_->windows();
  ASSERT_TRUE(windows.open("version-history"));
  QQuickWindow* window = windows.window("version-history");
  // The null check comes first so that the wait is never handed a null window.
  ASSERT_TRUE(window != nullptr && QTest::qWaitForWindowExposed(window));
  views::history::VersionHistoryController* history = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* view = item_named(window, "versionHistoryContent");
        while (view != nullptr && !view->property("history").isValid()) view = view->parentItem();
        history =
            view == nullptr
                ? nullptr
                : qobject_cast<views::history::VersionHistoryController*>(view->property("history").value<QObject*>());
        return history != nullptr && history->has_loaded();
      },
      30000));
  // Having loaded doesn't mean having succeeded, so the error is checked separately.
  ASSERT_FALSE(history->has_error()) << history->error_text().toStdString();
  // The snapshot that holds the first text.
  std::optional<std::int64_t> first;
  // The text is looked up snapshot by snapshot, so no version number is assumed. A snapshot that
  // can't be fetched is skipped, and if several match, the last one listed wins.
  for (const auto& version : history->versions()) {
    auto snapshot = wait(state().core().get_note_version(id, version.version_number));
    if (snapshot && snapshot->content.find("the first text") != std::string::npos) first = version.version_number;
  }
  ASSERT_TRUE(first);
  // Counted before the restore, for the comparison at the end.
  const std::size_t snapshots_before = history->versions().size();

  const std::string row = "versionRow_" + std::to_string(*first);
  QQuickItem* restore = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* found = item_named(window, row.c_str());
        // The button is searched for inside its row, because its name holds no version number and
        // so can't tell one row from another.
        restore = found == nullptr ? nullptr : item_named(found, QStringLiteral("versionRowRestore"));
        return restore != nullptr && restore->isVisible();
      },
      30000));
  ASSERT_TRUE(stands_still(window, restore));
  // Clicks the button's centre in scene coordinates: a button 80 wide and 24 high is hit at (40,
  // 12) from its own corner. The point is computed once, so the button must have stopped moving by
  // now.
  QTest::mouseClick(window, Qt::LeftButton, {},
                    restore->mapToScene(QPointF(restore->width() / 2, restore->height() / 2)).toPoint());
  // The click alone restores nothing; it only asks. The question is answered on the controller,
  // not through the dialog.
  ASSERT_TRUE(history->shows_restore_confirmation());
  history->confirmRestore();
  // The lookup gives null once the window is gone. After this the test reads the file, the state
  // and the core, and no longer touches history.
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window("version-history") == nullptr; }, 30000))
      << "the window closes after the restore";

  EXPECT_NE(read_file(note_file("Plan")).find("the first text"), std::string::npos) << read_file(note_file("Plan"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state().edited_note().written_text().value_or("").find("the first text") != std::string::npos; },
      30000))
      << "the editor shows the restored text: " << state().edited_note().written_text().value_or("");
  auto after = wait(state().core().get_note_versions(id));
  ASSERT_TRUE(after);
  // A restore adds to the history and doesn't cut it back to the chosen version.
  EXPECT_GT(after->size(), snapshots_before);
}

}  // namespace
}  // namespace mw::test
