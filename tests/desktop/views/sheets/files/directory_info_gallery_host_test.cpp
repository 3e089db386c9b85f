// The gallery's folder details host over a real notebook: the sample
// folders are made once and the deepest one's sheet shows what the notebook
// holds; the calls are named as the sheet makes them; the switch fails the
// note count; Done closes the sheet.

#include "desktop/views/sheets/files/directory_info_gallery_host.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

using views::sheets::DirectoryInfoController;
using views::sheets::DirectoryInfoGalleryHost;

// Drives the host over the started state of the base class, so folders and notes are really
// written and counted. A showing has two stages: the host makes or finds the sample folders and
// puts up a sheet, and the sheet then loads its counts and path. shown_sheet waits for both, while
// the page test waits for what appears in the window.
class DirectoryInfoGalleryHostTest : public StartedStateHome {
 protected:
  ~DirectoryInfoGalleryHostTest() override { host_.reset(); }

  // The sheet the host shows once the samples are in, loaded.
  DirectoryInfoController* shown_sheet() {
    // A QPointer turns null when the old sheet is deleted, so a new sheet that happens to get the
    // same address is not taken for the old one.
    const QPointer<DirectoryInfoController> open = host_->info_sheet();
    host_->showSample();
    // The open sheet stays until the new one replaces it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host_->info_sheet() != nullptr && host_->info_sheet() != open; }, 30000))
        << host_->status().toStdString();
    DirectoryInfoController* sheet = host_->info_sheet();
    // The host shows the sheet before its counts are in, so the load is awaited as well. After a
    // timeout the sheet may be null, which callers check.
    if (sheet != nullptr) wait(sheet->load_task());
    return sheet;
  }

  int folders_named(const std::string& name) {
    auto folders = wait(state_->directory_tree(std::nullopt));
    EXPECT_TRUE(folders);
    int count = 0;
    // Adds one for each folder in the tree with this name. If the tree could not be read, the loop
    // runs over an empty list and the result is 0, with the failure already reported above.
    for (const auto& folder : folders ? *folders : std::vector<models::Directory>{}) count += folder.name == name;
    return count;
  }

  // The base class is constructed first, so state_ can be dereferenced here.
  std::unique_ptr<DirectoryInfoGalleryHost> host_ = std::make_unique<DirectoryInfoGalleryHost>(*state_);
};

TEST_F(DirectoryInfoGalleryHostTest, ShowsTheDeepestSampleFolderWithWhatTheNotebookHolds) {
  DirectoryInfoController* sheet = shown_sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->name(), "Short Stories");
  ASSERT_FALSE(sheet->has_error()) << sheet->error_text().toStdString();
  EXPECT_EQ(sheet->note_count(), 2);
  EXPECT_EQ(sheet->subdirectory_count(), 0);
  std::vector<std::string> path;
  for (const auto& folder : sheet->parent_path()) path.push_back(folder.name);
  ASSERT_EQ(path.size(), 4u);
  // The root's name is the notebook's own, so it is compared with the state's, and the list below
  // then reuses it as its first entry.
  EXPECT_EQ(path.front(), state_->root_directory()->name);
  EXPECT_EQ(path, (std::vector<std::string>{path.front(), "Sample Library", "Fiction", "Short Stories"}));

  const QString id = sheet->directory_id();
  const QStringList calls = host_->calls();
  // One call for the notes, one for the subfolders and three for the parents Fiction, Sample
  // Library and the root; the folder itself is the fourth entry of the path and needs no call.
  ASSERT_EQ(calls.size(), 5);
  EXPECT_EQ(calls[0], QStringLiteral("fetchNotes(%1)").arg(id));
  EXPECT_EQ(calls[1], QStringLiteral("fetchSubdirectories(%1)").arg(id));
  EXPECT_EQ(calls[2], QStringLiteral("fetchDirectory(%1)").arg(QString::fromStdString(sheet->directory().parent_id)));
}

TEST_F(DirectoryInfoGalleryHostTest, ShowingAgainReusesTheSamplesAndLoadsAgain) {
  DirectoryInfoController* first = shown_sheet();
  ASSERT_NE(first, nullptr);
  const QString id = first->directory_id();
  // Clears the first showing's calls, so that the entry at index 0 below can only come from the
  // second.
  host_->clearCalls();
  DirectoryInfoController* second = shown_sheet();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->directory_id(), id);
  EXPECT_EQ(second->note_count(), 2);
  EXPECT_EQ(host_->calls().value(0), QStringLiteral("fetchNotes(%1)").arg(id));
  // A second showing that made the samples again would leave two folders of a name.
  for (const char* name : DirectoryInfoGalleryHost::sample_folder_names) EXPECT_EQ(folders_named(name), 1) << name;
}

TEST_F(DirectoryInfoGalleryHostTest, TheSwitchFailsTheNoteCountAndDoneClosesTheSheet) {
  DirectoryInfoController* sheet = shown_sheet();
  ASSERT_NE(sheet, nullptr);
  // Turning the switch makes the open sheet load again without a new showing, and the task awaited
  // next is that load.
  host_->set_fail_counts(true);
  wait(sheet->load_task());
  EXPECT_TRUE(sheet->has_error());
  EXPECT_FALSE(sheet->error_text().isEmpty());
  // The counts of the load that worked stay behind the error.
  EXPECT_EQ(sheet->note_count(), 2);

  host_->set_fail_counts(false);
  wait(sheet->load_task());
  EXPECT_FALSE(sheet->has_error());

  // Dismissing closes the sheet within the call, so the pointer is not used after this line.
  sheet->dismiss();
  EXPECT_EQ(host_->sheet(), nullptr);
  EXPECT_EQ(host_->calls().back(), "onDismiss");
}

// Counts the items of this name in the tree below the given item, itself included. A hidden item
// ends the search of its branch, so rows inside a closed part do not count. Needed because all
// rows of the path share one object name.
int shown_count(QQuickItem* item, const QString& name) {
  if (!item->isVisible()) return 0;
  int count = item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += shown_count(child, name);
  return count;
}

// The page as the gallery shows it, used with the mouse.
TEST_F(DirectoryInfoGalleryHostTest, ThePageShowsTheSampleFoldersSheetAndItsFailure) {
  QQmlEngine engine;
  kit::register_kit(engine);
  views::sheets::register_note_sheets(engine);
  engine.rootContext()->setContextProperty(QStringLiteral("directoryInfoHost"), host_.get());
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Marblewick.Sheets\n"
      "Window { width: 900; height: 520; visible: true; DirectoryInfoGalleryPage { anchors.fill: parent; host: "
      "directoryInfoHost } }",
      QUrl(QStringLiteral("qrc:/tests/directory_info_page.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Gives an empty string while no such item is shown, so it can be polled before the sheet
  // exists.
  const auto notes_shown = [window] {
    QQuickItem* notes = shown_item(window, "directoryInfoNotes");
    return notes == nullptr ? QString() : notes->property("value").toString();
  };

  click_shown(window, "galleryDirectoryInfoShow");
  // The first showing also has to write the sample folders and notes, hence the long limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return notes_shown() == "2"; }, 30000)) << host_->status().toStdString();
  EXPECT_EQ(text_of(item_named(window, "directoryInfoTitle")), "Directory Info");
  EXPECT_EQ(shown_item(window, "directoryInfoSubdirectories")->property("value").toString(), "0");
  EXPECT_EQ(shown_item(window, "directoryInfoName")->property("value").toString(), "Short Stories");
  // One row each for the root, Sample Library, Fiction and Short Stories.
  EXPECT_EQ(shown_count(window->contentItem(), QStringLiteral("directoryInfoPathRow")), 4);
  EXPECT_TRUE(visible(item_named(window, "directoryInfoParentId")));
  EXPECT_EQ(text_of(item_named(window, "galleryDirectoryInfoStatus")), "Showing \"Short Stories\".");

  click_shown(window, "galleryDirectoryInfoFail");
  // Makes sure that the click reached the host, since otherwise the wait for the error would only
  // run out.
  ASSERT_TRUE(host_->fail_counts());
  // A new showing loads again, and the note count fails.
  click_shown(window, "galleryDirectoryInfoShow");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_item(window, "directoryInfoError") != nullptr; }, 30000));
  EXPECT_FALSE(text_of(item_named(window, "errorMessage")).isEmpty());
  // The error takes the place of the list, although the sheet behind it could have kept older
  // counts.
  EXPECT_EQ(shown_item(window, "directoryInfoList"), nullptr);

  click_shown(window, "directoryInfoDone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->sheet() == nullptr; }, 30000));
  EXPECT_FALSE(visible(item_named(window, "galleryDirectoryInfoSheet")));
  EXPECT_EQ(host_->calls().back(), "onDismiss");
}

}  // namespace
}  // namespace mw::test
