// A new note in the running shell signed in to the hosted backend's
// emulator: made with New Note, typed into once its first push to the
// cloud has moved its version, and saved with Ctrl+S, it is saved, never
// met as a conflict, and its text reaches the cloud.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <string>

#include "desktop/views/editor/note_editor_controller.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/signed_in_shell.hpp"

namespace mw::test {
namespace {

using views::editor::NoteEditorController;

class NewNoteCloudShellTest : public SignedInShellHome {
 protected:
  NewNoteCloudShellTest() : SignedInShellHome("ada@example.com", "passphrase123") {}

  void SetUp() override {
    start_signed_in_shell();
    window_ = shell_->main_window();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized() && state().is_supabase_connected(); }, 30000));
  }

  NoteEditorController* editor() {
    return qobject_cast<NoteEditorController*>(shell_->main_window_objects().detail().editor());
  }
  std::int64_t stored_version(const std::string& id) {
    auto note = wait(state().core().get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    return note ? note->version_number : -1;
  }
  std::string cloud_text(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id && row["content"].is_string()) return row["content"].get<std::string>();
    }
    return {};
  }
  // Typed at the end of the text.
  void type_at_end(const std::string& typed) {
    click_shown(window_, "rawTextArea");
    press(window_, Qt::Key_End, Qt::ControlModifier);
    for (const char key : typed) QTest::keyClick(window_, key);
    ASSERT_TRUE(editor()->content().contains(QString::fromStdString(typed))) << editor()->content().toStdString();
  }
  // Ctrl+S, and the save it started, to its end. The save may end before
  // the key's release is handled: it is told by its start, not by the
  // editor being still busy afterwards.
  void save_with_keys() {
    QSignalSpy saving(editor(), &NoteEditorController::isSavingChanged);
    press(window_, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(!saving.isEmpty() || saving.wait(30000))
        << "no save started; can save: " << editor()->can_save();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editor()->is_saving(); }, 30000));
  }

  QQuickWindow* window_ = nullptr;
};

TEST_F(NewNoteCloudShellTest, ANewNoteTypedIntoAndSavedAtOnceIsSavedNotAConflict) {
  press(window_, Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return editor() != nullptr && !editor()->is_loading(); }, 30000));
  EXPECT_EQ(editor()->title(), QStringLiteral("Untitled"));
  const std::string id = editor()->current_note().id;
  const std::int64_t opened_at = editor()->current_note().version_number;
  // The push of the new note brings its version in step with the cloud's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stored_version(id) != opened_at; }, 30000))
      << "the first push left the version at " << opened_at;

  ASSERT_NO_FATAL_FAILURE(type_at_end("Plans for the launch."));
  ASSERT_NO_FATAL_FAILURE(save_with_keys());
  EXPECT_FALSE(editor()->has_conflict());
  EXPECT_FALSE(visible(item_named(window_, "noteEditorConflict")));
  EXPECT_FALSE(editor()->has_unsaved_changes());
  auto stored = wait(state().core().get_note_content(id));
  ASSERT_TRUE(stored) << stored.error().description();
  EXPECT_NE(stored->find("Plans for the launch."), std::string::npos) << *stored;

  // Its push follows; the next save, Ctrl+S again (the window's Save holds
  // the key alone, so no press goes unanswered), goes over what that push
  // left.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cloud_text(id).find("Plans for the launch.") != std::string::npos; }, 30000))
      << cloud_text(id);
  ASSERT_NO_FATAL_FAILURE(type_at_end(" Then the party."));
  ASSERT_NO_FATAL_FAILURE(save_with_keys());
  EXPECT_FALSE(editor()->has_conflict());
  EXPECT_FALSE(editor()->has_unsaved_changes());
  auto conflicts = wait(state().core().get_unresolved_conflicts());
  ASSERT_TRUE(conflicts) << conflicts.error().description();
  EXPECT_TRUE(conflicts->empty()) << conflicts->size() << " conflicts recorded";
}

}  // namespace
}  // namespace mw::test
