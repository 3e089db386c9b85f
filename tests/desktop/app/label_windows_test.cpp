/*
 * Drives the Tags and Workspaces windows of a running shell with clicks and keys, and checks the
 * outcome both in the picker's rows and in what the core then reports. The fixture makes the note,
 * opens a window by its id and hands back the picker once it has loaded. The picker tests name the
 * note being edited in the state before they open the window. The last test goes through the
 * Window menu instead, and lets the menu decide which note is meant. Changes are saved
 * asynchronously, so checks on the stored result follow a signal or a polled condition.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/sheets/labels/label_picker.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/shell_home.hpp"

namespace mw::test {
namespace {

using views::sheets::LabelPicker;

// Tests set up labels through state().labels() and read them back through state().core(), so a
// mark that shows in the picker but was not stored is still noticed.
class LabelWindowsTest : public ShellHome {
 protected:
  // A note in the notebook the shell opened, and the notebook's lists read.
  std::string made_note(const std::string& name) {
    // A function that returns a value cannot use gtest's ASSERT macros, so a failure is recorded
    // with EXPECT and an empty id goes back.
    auto root = wait(state().core().get_root_directory());
    EXPECT_TRUE(root);
    if (!root) return {};
    auto made = wait(state().core().create_note(root->id, name, note_file(name)));
    // gtest evaluates the streamed text only when the check fails, so error() is not asked of a
    // successful result.
    EXPECT_TRUE(made) << made.error().description();
    return made ? made->id : std::string();
  }

  // The window opened and shown, and the picker drawn in it once its first
  // load has ended.
  LabelPicker* opened_picker(const char* id) {
    auto& windows = shell_->windows();
    EXPECT_TRUE(windows.open(id));
    window_ = windows.window(id);
    // The null check comes first, since the wait for exposure needs a window. With no window the
    // picker is not looked for and the caller gets null.
    EXPECT_TRUE(window_ != nullptr && QTest::qWaitForWindowExposed(window_));
    return window_ == nullptr ? nullptr : loaded_picker(window_);
  }
  // The picker is no visual item: it hangs as the "picker" property on the parent of the content
  // item, so the content is found first and the property read from its parent. The lookup is
  // polled because the content may not exist yet. After a timeout the failure is recorded and the
  // last picker seen is returned, which may be null or not yet loaded.
  LabelPicker* loaded_picker(QQuickWindow* window) {
    LabelPicker* picker = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QQuickItem* sheet = item_named(window, "labelPickerContent");
          if (sheet == nullptr || sheet->parentItem() == nullptr) return false;
          picker = qobject_cast<LabelPicker*>(sheet->parentItem()->property("picker").value<QObject*>());
          return picker != nullptr && picker->has_loaded();
        },
        30000));
    return picker;
  }

  // Asks the core and not the picker, in the order the core gives. A failed read also yields an
  // empty list, and only the recorded failure tells it from a note without tags.
  std::vector<std::string> note_tag_names(const std::string& note_id) {
    std::vector<std::string> names;
    auto tags = wait(state().core().get_note_tags(note_id));
    EXPECT_TRUE(tags);
    if (tags) {
      for (const auto& tag : *tags) names.push_back(tag.name);
    }
    return names;
  }

  // Set when a test opens a window and not cleared when that window closes. Tests therefore ask
  // the window list by id to learn that it is gone.
  QQuickWindow* window_ = nullptr;
};

TEST_F(LabelWindowsTest, TheTagsWindowGivesTheNoteATagByAClickAndTellsTheOtherViews) {
  start_shell();
  const std::string note = made_note("Plan");
  // The tag exists before the window opens, so the picker's first load already lists it.
  ASSERT_TRUE(wait(state().labels().create_tag("urgent", std::string("#FDA4AF"))));
  state().set_editing_tags_for_note_id(note);
  // The spy is in place before the click, or an early signal would be missed.
  QSignalSpy told(&shell_->app_signals(), &shell::AppSignals::noteTagsDidChange);

  LabelPicker* picker = opened_picker("tags");
  ASSERT_NE(picker, nullptr);
  QQuickWindow* window = window_;
  auto& windows = shell_->windows();
  EXPECT_FALSE(visible(item_named(window, "notAvailable")));
  ASSERT_EQ(picker->rows().count(), 1);
  const std::string tag_id = picker->rows().labels().front().id;
  EXPECT_FALSE(picker->rows().is_assigned(tag_id));

  const std::string row = "labelPickerRow_" + tag_id;
  click_shown(window, row.c_str());
  EXPECT_TRUE(picker->rows().is_assigned(tag_id)) << "the mark shows at once";
  // QSignalSpy::wait() waits for a further signal, so one that already came during the click has
  // to be counted first; waiting alone would then time out.
  ASSERT_TRUE(told.count() == 1 || told.wait(5000));
  EXPECT_EQ(note_tag_names(note), std::vector<std::string>{"urgent"});

  // Done closes the window.
  click_shown(window, "labelPickerDone");
  EXPECT_TRUE(QTest::qWaitFor([&] { return windows.window("tags") == nullptr; }, 30000));
}

// By keys alone: Return gives the focused row's tag, Space takes it away.
TEST_F(LabelWindowsTest, ReturnAndSpaceOnTheFocusedRowMarkAndUnmarkTheTag) {
  start_shell();
  const std::string note = made_note("Plan");
  ASSERT_TRUE(wait(state().labels().create_tag("urgent", std::nullopt)));
  state().set_editing_tags_for_note_id(note);

  LabelPicker* picker = opened_picker("tags");
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->rows().count(), 1);
  const std::string tag_id = picker->rows().labels().front().id;
  QQuickItem* row = item_named(window_, ("labelPickerRow_" + tag_id).c_str());
  ASSERT_NE(row, nullptr);
  row->forceActiveFocus(Qt::TabFocusReason);
  // A key sent to the window goes to the item with active focus, so without this check a lost
  // focus would look like a broken key handler.
  ASSERT_TRUE(row->hasActiveFocus());

  QTest::keyClick(window_, Qt::Key_Return);
  EXPECT_TRUE(picker->rows().is_assigned(tag_id));
  QTest::keyClick(window_, Qt::Key_Space);
  EXPECT_FALSE(picker->rows().is_assigned(tag_id));
}

TEST_F(LabelWindowsTest, TheTrashAsksFirstAndDeleteRemovesTheTagFromTheNotebook) {
  start_shell();
  const std::string note = made_note("Plan");
  auto made = wait(state().labels().create_tag("old", std::nullopt));
  ASSERT_TRUE(made);
  // The note carries the tag beforehand, so the deletion has to remove the link as well as the tag
  // itself.
  ASSERT_TRUE(wait(state().labels().add_tag(note, made->id)));
  state().set_editing_tags_for_note_id(note);
  LabelPicker* picker = opened_picker("tags");
  ASSERT_NE(picker, nullptr);
  QQuickWindow* window = window_;
  ASSERT_TRUE(picker->rows().is_assigned(made->id));

  click_shown(window, "labelPickerDelete");
  ASSERT_TRUE(picker->show_delete_confirmation());
  EXPECT_EQ(picker->delete_message(), "Are you sure you want to delete \"old\"?");
  // Cancel must leave the row in place. The second round then deletes the same tag, which shows
  // that a cancelled question can be asked again.
  click_shown(window, "labelPickerDeleteAlertButtonCancel");
  EXPECT_FALSE(picker->show_delete_confirmation());
  EXPECT_EQ(picker->rows().count(), 1);

  click_shown(window, "labelPickerDelete");
  click_shown(window, "labelPickerDeleteAlertButtonDelete");
  // The row goes once the deletion has ended, so the core is read only after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->rows().count() == 0; }, 30000));
  EXPECT_TRUE(note_tag_names(note).empty());
  auto tags = wait(state().core().list_tags());
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->empty());
}

TEST_F(LabelWindowsTest, ATagMadeInTheWindowIsGivenToTheNote) {
  start_shell();
  const std::string note = made_note("Plan");
  state().set_editing_tags_for_note_id(note);
  LabelPicker* picker = opened_picker("tags");
  ASSERT_NE(picker, nullptr);
  QQuickWindow* window = window_;
  EXPECT_TRUE(visible(item_named(window, "labelPickerEmpty")));

  click_shown(window, "labelPickerCreate");
  ASSERT_TRUE(picker->show_editor());
  // The fields are set on the picker and not typed, so this covers saving and not the editor's
  // text input.
  picker->set_edit_name(QStringLiteral("plans"));
  picker->set_edit_color(QStringLiteral("#C4B5FD"));
  picker->save();
  // The editor closes when the save succeeds, so a failed save shows as a timeout here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->show_editor(); }, 30000));
  EXPECT_FALSE(picker->shows_alert()) << picker->alert_message().toStdString();
  EXPECT_EQ(note_tag_names(note), std::vector<std::string>{"plans"});
  auto tags = wait(state().core().list_tags());
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 1U);
  EXPECT_EQ(tags->front().color.value_or(""), "#C4B5FD");
}

TEST_F(LabelWindowsTest, TheWorkspacesWindowListsTheNotebooksWorkspacesWithTheNotesMarked) {
  start_shell();
  const std::string note = made_note("Plan");
  // One workspace is given to the note and one is not: the window has to list both, yet mark Home.
  auto home = wait(state().labels().create_workspace("Home", std::nullopt, std::string("#6EE7B7"), std::nullopt));
  ASSERT_TRUE(home);
  ASSERT_TRUE(wait(state().labels().create_workspace("Work", std::nullopt, std::nullopt, std::nullopt)));
  ASSERT_TRUE(wait(state().labels().add_workspace(note, home->id)));
  state().set_editing_workspaces_for_note_id(note);

  LabelPicker* picker = opened_picker("workspaces");
  ASSERT_NE(picker, nullptr);
  QQuickWindow* window = window_;
  auto& windows = shell_->windows();
  EXPECT_EQ(picker->title(), "Workspaces");
  ASSERT_EQ(picker->rows().count(), 2);
  EXPECT_TRUE(picker->rows().is_assigned(home->id));
  const auto& labels = picker->rows().labels();
  EXPECT_TRUE(std::ranges::all_of(labels, [](const auto& label) { return !label.is_shared; }));

  // Escape is Done.
  window->requestActivate();
  // Qt matches a window's shortcuts while that window is active, so the key waits for the
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return windows.window("workspaces") == nullptr; }, 30000));
}

// The Window menu's item, as a person chooses it.
void labels_choose_from_window_menu(QQuickWindow* window, const QString& text) {
  QObject* chosen = nullptr;
  for (QObject* action : window->findChildren<QObject*>()) {
    // Menu items are recognised by having a trigger(QObject*) method and exactly this text, which
    // avoids naming their type. If several match, the last one found is used.
    if (action->metaObject()->indexOfMethod("trigger(QObject*)") >= 0 && action->property("text") == text) {
      chosen = action;
    }
  }
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_NE(chosen, nullptr) << text.toStdString();
  QMetaObject::invokeMethod(chosen, "trigger", Q_ARG(QObject*, nullptr));
}

// Window > Tags and Window > Workspaces act on the open note, as its own
// menu's items do, also after the note menu chose another note before.
TEST_F(LabelWindowsTest, TheWindowMenusTagsAndWorkspacesActOnTheOpenNote) {
  start_shell();
  const std::string earlier = made_note("Earlier");
  const std::string open = made_note("Plan");
  struct Case {
    const char* item;
    const char* window;
    // Points at the setter that an earlier choice in the note menu would have used, so one loop
    // body serves both windows.
    void (state::AppState::*chosen_before)(std::optional<std::string>);
  } const cases[] = {
      {"Tags", "tags", &state::AppState::set_editing_tags_for_note_id},
      {"Workspaces", "workspaces", &state::AppState::set_editing_workspaces_for_note_id},
  };
  // For Tags, "Earlier" is set as the edited note, "Plan" is opened, and the menu item is chosen;
  // the picker must then hold Plan's id. Were the old choice kept, it would hold Earlier's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    (state().*c.chosen_before)(earlier);
    wait(state().open_note(open));
    ASSERT_EQ(state().selected_note_id(), std::optional<std::string>(open));
    labels_choose_from_window_menu(shell_->main_window(), QString::fromUtf8(c.item));
    auto& windows = shell_->windows();
    window_ = windows.window(c.window);
    ASSERT_TRUE(window_ != nullptr && QTest::qWaitForWindowExposed(window_));
    LabelPicker* picker = loaded_picker(window_);
    ASSERT_NE(picker, nullptr) << "the window shows no note";
    EXPECT_EQ(picker->note_id().toStdString(), open);
    EXPECT_FALSE(visible(item_named(window_, "notAvailable")));
    window_->close();
    // The window must be gone before the next round and before the shell is taken down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.window(c.window) == nullptr; }, 30000));
  }
}

}  // namespace
}  // namespace mw::test
