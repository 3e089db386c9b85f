// The rename sheet over a real notebook, typed into as the user types: a
// note renamed through it is renamed in the notebook, read back through a
// core of its own once the state let the notebook go; a name that is a
// path is refused in the sheet and changes nothing, on disk or in the
// notebook; a folder renamed through its sheet is renamed likewise.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using views::sheets::RenameSheetController;

// A test first makes a note or folder in the started state, then calls show with a controller
// whose rename runs on that state, types through rename_to and waits with settles, because the
// rename ends some time after Return is pressed. stored_name takes the window, the controller and
// the state down again, so it has to be the last step.
class RenameSheetOverNotebookTest : public StartedStateHome {
 protected:
  // The window goes first because its QML reads the controller through the context property, and
  // the controller goes next because its rename was built on the state. Both are gone before the
  // base class destructor runs. After stored_name the pointers are already empty and the resets do
  // nothing.
  ~RenameSheetOverNotebookTest() override {
    root_item_.reset();
    sheet_.reset();
  }

  // Returns an empty note when the creation fails instead of reading a missing value. EXPECT is
  // used because ASSERT needs a function that returns void, so the test goes on after a failure
  // here.
  models::Note made_note(const std::string& name) {
    auto made = wait(state_->create_note(root_id(), name, "Text.\n"));
    EXPECT_TRUE(made) << made.error().description();
    return made ? *made : models::Note{};
  }

  // The lookup can fail, and it can also succeed without a path, so the result is unwrapped twice.
  // Either case records a failure and gives an empty path, which the callers' is_regular_file
  // check then stops on.
  fs::path file_of(const std::string& note_id) {
    auto path = wait(state_->note_details().note_path(note_id));
    EXPECT_TRUE(path) << path.error().description();
    EXPECT_TRUE(path && *path);
    return path && *path ? fs::path(**path) : fs::path();
  }

  // The sheet drawn in a window, as its owner shows it.
  void show(std::unique_ptr<RenameSheetController> sheet) {
    sheet_ = std::move(sheet);
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    // Has to be set before the component is created, so that `sheet: renameSheet` finds the
    // controller when it is first evaluated. The engine gets a bare pointer, and sheet_ stays the
    // owner.
    engine_.rootContext()->setContextProperty(QStringLiteral("renameSheet"), sheet_.get());
    QQmlComponent component(&engine_);
    // The QML is compiled from this string. The address that goes with it serves as its base and
    // name in error messages, so no such resource needs to exist.
    component.setData(
        "import QtQuick\nimport Marblewick.Sheets\n"
        "Window { width: 400; height: 400; visible: true; RenameSheet { sheet: renameSheet } }",
        QUrl(QStringLiteral("qrc:/tests/rename_sheet.qml")));
    root_item_.reset(component.create());
    // A failed ASSERT leaves show but not the test that called it, which then runs on with window_
    // null or not exposed.
    ASSERT_NE(root_item_, nullptr) << component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_item_.get());
    ASSERT_NE(window_, nullptr);
    // The field can take the keyboard focus that rename_to insists on once its window is active.
    window_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  // The field emptied, `text` typed and Return pressed.
  void rename_to(std::string_view text) {
    QQuickItem* field = item_named(window_, "renameField");
    ASSERT_NE(field, nullptr);
    // The click is given in window coordinates, so the middle of the field is mapped from the
    // field's own coordinates to the scene.
    const QPointF middle = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
    ASSERT_TRUE(field->hasActiveFocus());
    // The field opens with the current name in it, so everything is selected and deleted before
    // typing. Otherwise the new text would be mixed with the old.
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Delete);
    // Sends one key for each byte, so the text has to be ASCII; a letter of several UTF-8 bytes
    // would not arrive as one key.
    for (const char c : text) QTest::keyClick(window_, c);
    // Checked before Return, so that a lost key shows up here and not as a wrong name later.
    ASSERT_EQ(text_of(field), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QTest::keyClick(window_, Qt::Key_Return);
  }

  // Runs the event loop while waiting, which lets the rename and the QML make progress. It returns
  // as soon as the condition holds, or false after 10 seconds; the condition is asked repeatedly
  // and should change nothing.
  bool settles(const std::function<bool()>& holds) { return QTest::qWaitFor(holds, 10000); }

  // The note's name as the notebook keeps it, once the state let go of it.
  std::optional<std::string> stored_name(const std::string& id) {
    root_item_.reset();
    sheet_.reset();
    // The state has to let go of the notebook before the core below opens the same folder. state_
    // must not be used after this call.
    state_.reset();
    bridge::MarblewickCore core;
    EXPECT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto note = wait(core.get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    // An empty result equals no name, so the caller's comparison fails too.
    if (!note) return std::nullopt;
    return note->name;
  }

  // Declared before the controller and the window, so the engine is destroyed after both.
  QQmlEngine engine_;
  std::unique_ptr<RenameSheetController> sheet_;
  std::unique_ptr<QObject> root_item_;
  // Borrowed from root_item_, and dangling once that is reset.
  QQuickWindow* window_ = nullptr;
  // Counts the controller's requests to close: 1 after a rename that went through, 0 while the
  // sheet stays open.
  int dismissals_ = 0;
};

TEST_F(RenameSheetOverNotebookTest, ANoteRenamedThroughTheSheetIsRenamedInTheNotebook) {
  const models::Note note = made_note("Plan");
  const fs::path file = file_of(note.id);
  ASSERT_TRUE(fs::is_regular_file(file));
  show(std::make_unique<RenameSheetController>(note, RenameSheetController::note_rename(*state_, note.id),
                                               [this] { ++dismissals_; }));
  EXPECT_EQ(text_of(item_named(window_, "renameField")), QString::fromStdString(note.name));

  // The spaces at both ends are to be dropped and the inner one kept: "  Roadmap 2025 " becomes
  // "Roadmap 2025".
  rename_to("  Roadmap 2025 ");
  ASSERT_TRUE(settles([this] { return dismissals_ == 1; })) << sheet_->error_message().toStdString();
  EXPECT_FALSE(sheet_->has_error());
  // The index is read while the state still lives; the check at the end reads what was stored.
  EXPECT_EQ(state_->notebook_index().note(note.id).value().name, "Roadmap 2025");
  EXPECT_TRUE(fs::is_regular_file(file)) << "the file keeps its name, as the sheet's info line says";

  EXPECT_EQ(stored_name(note.id), "Roadmap 2025");
}

TEST_F(RenameSheetOverNotebookTest, APathForANameIsRefusedAndChangesNothing) {
  const models::Note note = made_note("Plan");
  const fs::path file = file_of(note.id);
  ASSERT_TRUE(fs::is_regular_file(file));
  show(std::make_unique<RenameSheetController>(note, RenameSheetController::note_rename(*state_, note.id),
                                               [this] { ++dismissals_; }));

  // What lies in the notes folder and the folder above it.
  const auto entries = [&file] {
    std::set<fs::path> found;
    // A name taken as a path would show up in one of these two folders: "../x" in the upper one,
    // "a/b" as a new folder `a` in the notes folder. The listing does not go deeper than that.
    for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path()}) {
      for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path());
    }
    return found;
  };
  const std::set<fs::path> before = entries();

  for (const std::string_view name : {"../x", "a/b", ".."}) {
    SCOPED_TRACE(std::string(name));
    rename_to(name);
    QQuickItem* error = item_named(window_, "renameError");
    ASSERT_TRUE(settles([&] { return visible(error); }));
    // The expected text comes from the controller's own check, so the wording is not repeated
    // here. The dereference relies on that check refusing each of the three names.
    EXPECT_EQ(text_of(error), *RenameSheetController::refusal(QString::fromUtf8(name.data(), name.size())));
    EXPECT_FALSE(sheet_->is_saving());
    EXPECT_EQ(dismissals_, 0) << "the sheet stays open";
    EXPECT_TRUE(fs::is_regular_file(file)) << "the file stays where it was";
    EXPECT_EQ(entries(), before) << "no file made or moved";
    EXPECT_EQ(state_->notebook_index().note(note.id).value().name, note.name);
  }

  EXPECT_EQ(stored_name(note.id), note.name);
}

TEST_F(RenameSheetOverNotebookTest, AFolderRenamedThroughItsSheetIsRenamedInTheNotebook) {
  auto folder = wait(state_->create_directory(root_id(), "Projects"));
  ASSERT_TRUE(folder) << folder.error().description();
  show(std::make_unique<RenameSheetController>(*folder, RenameSheetController::folder_rename(*state_, folder->id),
                                               [this] { ++dismissals_; }));
  // The info line speaks of a note's file keeping its name, so a folder's sheet does not show it.
  EXPECT_FALSE(visible(item_named(window_, "renameInfoLine")));

  rename_to("Archive");
  ASSERT_TRUE(settles([this] { return dismissals_ == 1; })) << sheet_->error_message().toStdString();
  EXPECT_EQ(state_->notebook_index().folder(folder->id).value().name, "Archive");
}

// The notebook's own refusal reaches the error line as its message.
TEST_F(RenameSheetOverNotebookTest, ARenameTheNotebookRefusesShowsItsMessage) {
  const models::Note note = made_note("Plan");
  show(std::make_unique<RenameSheetController>(note, RenameSheetController::note_rename(*state_, note.id),
                                               [this] { ++dismissals_; }));
  // The same rename is first made on the state directly, to learn the message the notebook gives
  // for 300 letters. The sheet has to show exactly that text below.
  auto refused = wait(state_->rename_note(note.id, std::string(300, 'x')));
  ASSERT_FALSE(refused);

  rename_to(std::string(300, 'x'));
  ASSERT_TRUE(settles([this] { return sheet_->has_error(); }));
  EXPECT_FALSE(sheet_->is_saving());
  EXPECT_EQ(text_of(item_named(window_, "renameError")), QString::fromStdString(refused.error().description()));
  EXPECT_EQ(dismissals_, 0);
  EXPECT_EQ(state_->notebook_index().note(note.id).value().name, note.name);
}

}  // namespace
}  // namespace mw::test
