// The note details sheet: its dates in a fixed locale and zone, then the
// sheet drawn offscreen over held provider answers: what shows while the
// extras load, once they are in, and after a failure with Retry; the note's
// own rows; and "Show in File Manager" handing the file to the reveal, or
// saying the file is gone.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/date.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"
#include "desktop/views/sheets/notes/note_info_sheet_model.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/views/sheets/fake_note_info_provider.hpp"
#include "tests/support/fake_file_manager_reveal.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using views::sheets::NoteInfoDates;
using views::sheets::NoteInfoSheetModel;

// The result is dereferenced unchecked, so pass only text that read_date can read.
models::Date info_date(const char* text) { return *models::read_date(text); }

// ---- Dates -----------------------------------------------------------------

struct DateCase {
  const char* locale;
  const char* zone;
  // The instant in UTC; `shown` is the same instant in the case's zone and locale.
  const char* utc;
  const char* shown;
};

class NoteInfoDatesTest : public ::testing::TestWithParam<DateCase> {};

// In March New York is five hours behind UTC, so 15:20:30Z reads 10:20 AM there; the seconds are
// not shown.
TEST_P(NoteInfoDatesTest, ShowsTheMediumDateAndShortTimeInTheGivenZone) {
  const DateCase& shown = GetParam();
  const NoteInfoDates dates(icu::Locale(shown.locale), shown.zone);
  EXPECT_EQ(dates.format(info_date(shown.utc)), shown.shown);
}

// Auckland is 13 hours ahead in March, which takes 15:20 UTC to 4:20 on the next day, and Berlin
// one hour ahead, which makes it 16:20.
INSTANTIATE_TEST_SUITE_P(
    LocalesAndZones, NoteInfoDatesTest,
    ::testing::Values(
        // American English: abbreviated month, 12-hour clock (a narrow
        // no-break space before the day period).
        DateCase{"en_US", "America/New_York", "2024-03-05T15:20:30Z", "Mar 5, 2024, 10:20\u202fAM"},
        // Daylight saving moves the same UTC hour by one.
        DateCase{"en_US", "America/New_York", "2024-07-05T15:20:30Z", "Jul 5, 2024, 11:20\u202fAM"},
        // Past midnight in the zone is the next day there.
        DateCase{"en_US", "Pacific/Auckland", "2024-03-05T15:20:30Z", "Mar 6, 2024, 4:20\u202fAM"},
        DateCase{"en_GB", "Europe/London", "2024-03-05T15:20:30Z", "5 Mar 2024, 15:20"},
        DateCase{"de_DE", "Europe/Berlin", "2024-03-05T15:20:30Z", "05.03.2024, 16:20"},
        // A zone that does not exist reads as UTC.
        DateCase{"en_GB", "Nowhere/Atlantis", "2024-03-05T15:20:30Z", "5 Mar 2024, 15:20"}));

// ---- The sheet ---------------------------------------------------------------

models::Note info_note() {
  models::Note note;
  note.id = "5f0c9d4e-8a7b-4c1d-9e2f-3a4b5c6d7e8f";
  note.directory_id = "dir-3";
  note.name = "Plans.md";
  // Both dates fall outside British summer time, so in the sheet's Europe/London zone the clock
  // times stay those written here, 15:20 and 08:05.
  note.created_at = info_date("2024-03-05T15:20:30Z");
  note.updated_at = info_date("2024-11-20T08:05:00Z");
  // Four digits, so that a thousands separator would show: the row has to read "1234", not
  // "1,234".
  note.version_number = 1234;
  note.alias = "Roadmap";
  note.origin = models::NoteOrigin::created;
  return note;
}

// Read from the theme at each call, so the expectation follows whatever theme is in use.
QColor info_primary() { return kit::ThemeManager::shared().colors().primary; }

// The sheet in a window over held provider answers and a fake reveal.
class NoteInfoSheetWindow {
 public:
  // Builds the model first, then the engine with its types and the context property, then the
  // window. A QML error does not throw: it leaves ready() false and its text in error(), which is
  // why tests assert ready() before anything else.
  explicit NoteInfoSheetWindow(models::Note note, bool with_dismiss = true) {
    std::function<void()> on_dismiss;
    // Without this the function stays empty, which is how a sheet with no dismissal is made.
    if (with_dismiss) on_dismiss = [this] { ++dismissals; };
    model_ = std::make_unique<NoteInfoSheetModel>(std::move(note), provider, reveal, std::move(on_dismiss),
                                                  NoteInfoDates(icu::Locale("en_GB"), "Europe/London"));
    // The types have to be registered before the component is compiled below, or its import and
    // NoteInfoSheet would not resolve.
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    // Set before the component is created, since the sheet's binding looks up `infoSheet` by this
    // name. The context does not own the model.
    engine_.rootContext()->setContextProperty(QStringLiteral("infoSheet"), model_.get());
    QQmlComponent component(&engine_);
    component.setData(
        "import QtQuick\nimport Marblewick.Sheets\n"
        "Window { width: 400; height: 500; visible: true;"
        " NoteInfoSheet { objectName: \"noteInfoSheet\"; sheet: infoSheet } }",
        QUrl(QStringLiteral("qrc:/tests/note_info_sheet.qml")));
    // create() returns null when the QML has errors; the cast below then gives null as well, and
    // the wait for the window is skipped.
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ != nullptr) {
      window_->requestActivate();
      // Mouse clicks and grabs need a window that is really on show, so the result is kept for
      // ready().
      exposed_ = QTest::qWaitForWindowExposed(window_);
    }
  }
  // The items go first, because their bindings read the model, and the model goes before the
  // engine, the provider and the reveal, which are destroyed only after this body.
  ~NoteInfoSheetWindow() {
    root_.reset();
    model_.reset();
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickItem* item(const char* name) const { return item_named(window_, name); }
  // False both for an item that does not exist and for one that is hidden, itself or through a
  // parent, since isVisible() takes the parents into account.
  [[nodiscard]] bool shows(const char* name) const {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible();
  }
  [[nodiscard]] NoteInfoSheetModel& model() const { return *model_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }

  // Lays the sheet out and draws it once, so that positions and cut
  // texts follow what was last answered.
  void settle() const { (void)window_->grabWindow(); }

  // Sends a real mouse click to the middle of the item, so an item that is covered or misplaced
  // does not pass by accident. A failed ASSERT leaves only this function; the test goes on.
  void click(const char* name) const {
    // Layout has to be up to date before the position is taken, or the click could land where the
    // item used to be.
    settle();
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name;
    ASSERT_TRUE(target->isVisible()) << name;
    // Mouse events take window coordinates, so the item's own middle is mapped to the scene.
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
  }

  // Answers load number `load`, the tags last, so that nothing may show
  // before all four are in.
  void answer(std::size_t load, std::vector<models::Tag> tags, std::vector<models::Workspace> workspaces,
              std::optional<models::Directory> directory, std::optional<std::string> path) {
    // These only answer requests already made: number 0 belongs to the load the sheet starts when
    // shown, number 1 to the first Retry.
    provider.paths.answer(load, std::move(path));
    provider.directories.answer(load, std::move(directory));
    provider.workspaces.answer(load, std::move(workspaces));
    provider.tags.answer(load, std::move(tags));
  }

  // The visible rows under `section`, top to bottom, by object name.
  [[nodiscard]] std::vector<std::string> visible_rows(const char* section) const {
    settle();
    // Pairs sort by their first half, so the height in the window decides, and the name only
    // between rows at the same height.
    std::vector<std::pair<double, std::string>> found;
    // A section that does not exist gives an empty list rather than a crash, because collect()
    // returns on null.
    collect(item(section), found);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [y, name] : found) names.push_back(name);
    return names;
  }

  // The visible tag or workspace rows of `section`, top to bottom.
  [[nodiscard]] std::vector<QQuickItem*> label_rows(const char* section) const {
    settle();
    std::vector<std::pair<double, QQuickItem*>> found;
    // Same method as visible_rows(), but it keeps the items themselves, so that a test can look
    // inside a row.
    collect_labels(item(section), found);
    std::sort(found.begin(), found.end());
    std::vector<QQuickItem*> rows;
    for (auto& [y, row] : found) rows.push_back(row);
    return rows;
  }

  // Provider and reveal come before the private members, so both outlive the model that is built
  // over them.
  FakeNoteInfoProvider provider;
  FakeFileManagerReveal reveal;
  // Counts the runs of the dismissal; it stays 0 for a sheet made without one.
  int dismissals = 0;

 private:
  // Walks the item tree in depth and records each visible row with its height in the window.
  // Layout items with other names are passed through, so the tests do not depend on how deeply a
  // row is nested.
  void collect(QQuickItem* under, std::vector<std::pair<double, std::string>>& found) const {
    if (under == nullptr) return;
    for (QQuickItem* child : under->childItems()) {
      // A hidden item is skipped with all it contains.
      if (!child->isVisible()) continue;
      const QString name = child->objectName();
      // The three names excluded here belong to parts inside a row. They are not listed as rows,
      // though the walk still goes on below them.
      if (name.startsWith(QLatin1String("noteInfo")) && name != QLatin1String("noteInfoSwatch") &&
          name != QLatin1String("noteInfoLabelName") && name != QLatin1String("noteInfoPathValue")) {
        found.emplace_back(child->mapToScene(QPointF(0, 0)).y(), name.toStdString());
        // A row that was found is not searched further, so named items within it do not turn up as
        // rows of their own.
        continue;
      }
      collect(child, found);
    }
  }

  // The same walk as collect(), but only the two label row names match, so loading rows are left
  // out.
  void collect_labels(QQuickItem* under, std::vector<std::pair<double, QQuickItem*>>& found) const {
    if (under == nullptr) return;
    for (QQuickItem* child : under->childItems()) {
      if (!child->isVisible()) continue;
      const QString name = child->objectName();
      if (name == QLatin1String("noteInfoTag") || name == QLatin1String("noteInfoWorkspace")) {
        found.emplace_back(child->mapToScene(QPointF(0, 0)).y(), child);
        continue;
      }
      collect_labels(child, found);
    }
  }

  // Declared before root_, so the items made by the engine are gone before the engine is.
  QQmlEngine engine_;
  std::unique_ptr<NoteInfoSheetModel> model_;
  std::unique_ptr<QObject> root_;
  // Points into root_, which owns the window; null when the QML could not be created.
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

// Carries the same id as the directory_id of info_note().
models::Directory info_folder() {
  models::Directory directory;
  directory.id = "dir-3";
  directory.name = "Projects";
  return directory;
}

// The whole value of an info row (what it shows may be cut to fit).
QString info_value(QQuickItem* info_row) {
  // A missing row gives an empty string, so a comparison fails with a message instead of the test
  // crashing.
  return info_row == nullptr ? QString() : info_row->property("value").toString();
}

// No answer is given until the end, so all that is checked here is what the sheet can show from
// the note alone.
TEST(NoteInfoSheetTest, WhileLoadingShowsTheNotesOwnRowsAndALoadingRowForEachExtra) {
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();

  // Shown, the sheet asks for all four: the folder by the note's folder id.
  ASSERT_EQ(sheet.provider.tags.calls(), 1u);
  EXPECT_EQ(sheet.provider.directories.arguments, std::vector<std::string>{"dir-3"});
  EXPECT_EQ(sheet.provider.paths.arguments, std::vector<std::string>{info_note().id});

  EXPECT_EQ(text_of(sheet.item("noteInfoTitle")), "Note Info");
  // The lists compare order as well as presence, since visible_rows() sorts from top to bottom.
  EXPECT_EQ(sheet.visible_rows("noteInfoDetails"),
            (std::vector<std::string>{"noteInfoName", "noteInfoAlias", "noteInfoCreated", "noteInfoUpdated"}));
  EXPECT_EQ(info_value(sheet.item("noteInfoName")), "Plans.md");
  EXPECT_EQ(info_value(sheet.item("noteInfoAlias")), "Roadmap");
  EXPECT_EQ(info_value(sheet.item("noteInfoCreated")), "5 Mar 2024, 15:20");
  EXPECT_EQ(info_value(sheet.item("noteInfoUpdated")), "20 Nov 2024, 08:05");
  // Folder and path have their loading rows at the very places where their values will stand, with
  // the id between them.
  EXPECT_EQ(sheet.visible_rows("noteInfoMetadata"),
            (std::vector<std::string>{"noteInfoVersion", "noteInfoOrigin", "noteInfoDirectoryLoading", "noteInfoId",
                                      "noteInfoPathLoading"}));
  EXPECT_EQ(info_value(sheet.item("noteInfoVersion")), "1234");
  EXPECT_EQ(info_value(sheet.item("noteInfoId")), QString::fromStdString(info_note().id));
  EXPECT_TRUE(sheet.item("noteInfoId")->property("isMonospace").toBool());
  EXPECT_EQ(sheet.visible_rows("noteInfoTags"), std::vector<std::string>{"noteInfoTagsLoading"});
  EXPECT_EQ(sheet.visible_rows("noteInfoWorkspaces"), std::vector<std::string>{"noteInfoWorkspacesLoading"});
  // There is no path yet, so there is nothing to reveal.
  EXPECT_FALSE(sheet.shows("noteInfoReveal"));
  EXPECT_FALSE(sheet.shows("noteInfoError"));

  sheet.answer(0, {}, {}, std::nullopt, std::nullopt);
}

struct OwnFieldsCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits only.
  const char* name;
  std::optional<std::string> alias;
  models::NoteOrigin origin;
  std::int64_t version;
  bool shows_alias;
  const char* origin_text;
  const char* version_text;
};

class NoteInfoOwnFieldsTest : public ::testing::TestWithParam<OwnFieldsCase> {};

TEST_P(NoteInfoOwnFieldsTest, ShowsTheAliasOnlyWhenSetTheOriginInWordsAndTheVersionInDigits) {
  const OwnFieldsCase& shown = GetParam();
  models::Note note = info_note();
  note.alias = shown.alias;
  note.origin = shown.origin;
  note.version_number = shown.version;
  NoteInfoSheetWindow sheet(note);
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  // An empty alias counts as none: the "EmptyAlias" case expects no row, just as "NoAlias" does.
  EXPECT_EQ(sheet.shows("noteInfoAlias"), shown.shows_alias);
  EXPECT_EQ(info_value(sheet.item("noteInfoOrigin")), shown.origin_text);
  // The largest 64-bit version has to keep every digit. A QML number is a double and exact only up
  // to 2^53, so 9223372036854775807 would come out changed if it went through one.
  EXPECT_EQ(info_value(sheet.item("noteInfoVersion")), shown.version_text);
  sheet.answer(0, {}, {}, std::nullopt, std::nullopt);
}

// Covers the three origins with their wording, and versions that are small, negative and the
// largest possible.
INSTANTIATE_TEST_SUITE_P(Notes, NoteInfoOwnFieldsTest,
                         ::testing::Values(OwnFieldsCase{"NoAlias", std::nullopt, models::NoteOrigin::created, 1, false,
                                                         "Created in app", "1"},
                                           OwnFieldsCase{"EmptyAlias", "", models::NoteOrigin::discovered, -7, false,
                                                         "Discovered (frontmatter)", "-7"},
                                           OwnFieldsCase{"Alias", "Roadmap", models::NoteOrigin::tomlConfig,
                                                         9223372036854775807, true, "TOML config",
                                                         "9223372036854775807"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoteInfoSheetTest, OnceLoadedShowsTheTagsWorkspacesFolderAndPath) {
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  sheet.answer(0, {{.id = "t1", .name = "urgent", .color = "#FF0000"}, {.id = "t2", .name = "later"}},
               {{.id = "w1", .name = "Work", .color = "#33AA55"}}, info_folder(), "/home/u/notes/Plans.md");

  // The same five places as while loading, with folder and path now in place of their loading
  // rows.
  EXPECT_EQ(sheet.visible_rows("noteInfoMetadata"),
            (std::vector<std::string>{"noteInfoVersion", "noteInfoOrigin", "noteInfoDirectory", "noteInfoId",
                                      "noteInfoPath"}));
  EXPECT_EQ(info_value(sheet.item("noteInfoDirectory")), "Projects");
  EXPECT_EQ(text_of(sheet.item("noteInfoPathValue")), "/home/u/notes/Plans.md");
  EXPECT_EQ(sheet.visible_rows("noteInfoTags"), (std::vector<std::string>{"noteInfoTag", "noteInfoTag"}));
  EXPECT_EQ(sheet.visible_rows("noteInfoWorkspaces"), std::vector<std::string>{"noteInfoWorkspace"});

  // Each label's name and swatch, in the provider's order; no colour of
  // its own takes the theme's primary.
  struct Swatch {
    const char* row;  // the section
    // Position among the visible label rows of that section, from the top and starting at 0.
    int index;
    const char* name;
    QColor color;
    // The swatch's width: 8 for a tag, 10 for a workspace.
    double size;
  };
  const std::vector<Swatch> swatches{{"noteInfoTags", 0, "urgent", QColor("#FF0000"), 8},
                                     {"noteInfoTags", 1, "later", info_primary(), 8},
                                     {"noteInfoWorkspaces", 0, "Work", QColor("#33AA55"), 10}};
  for (const Swatch& expected : swatches) {
    SCOPED_TRACE(expected.name);
    const std::vector<QQuickItem*> rows = sheet.label_rows(expected.row);
    // Stops the test when a row is missing, before the index below would read past the end.
    ASSERT_GT(rows.size(), static_cast<std::size_t>(expected.index));
    QQuickItem* row = rows[static_cast<std::size_t>(expected.index)];
    EXPECT_EQ(text_of(item_named(row, QStringLiteral("noteInfoLabelName"))), expected.name);
    QQuickItem* swatch = item_named(row, QStringLiteral("noteInfoSwatch"));
    // Compared as colours, so the way the hexadecimal text is written does not matter.
    EXPECT_EQ(swatch->property("color").value<QColor>(), expected.color);
    EXPECT_EQ(swatch->width(), expected.size);
  }
  EXPECT_TRUE(sheet.shows("noteInfoShowInFileManager"));
  EXPECT_EQ(text_of(sheet.item("noteInfoShowInFileManager")), "Show in File Manager");
  EXPECT_FALSE(sheet.shows("noteInfoError"));
}

// A load that succeeds with nothing found leaves no empty headings or rows behind, and no error
// either.
TEST(NoteInfoSheetTest, NothingFoundHidesTheSectionsTheFolderThePathAndTheButton) {
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  sheet.answer(0, {}, {}, std::nullopt, std::nullopt);

  EXPECT_EQ(sheet.visible_rows("noteInfoMetadata"),
            (std::vector<std::string>{"noteInfoVersion", "noteInfoOrigin", "noteInfoId"}));
  EXPECT_FALSE(sheet.shows("noteInfoTags"));
  EXPECT_FALSE(sheet.shows("noteInfoWorkspaces"));
  EXPECT_FALSE(sheet.shows("noteInfoReveal"));
  EXPECT_FALSE(sheet.shows("noteInfoError"));
}

TEST(NoteInfoSheetTest, AFailureShowsItsMessageAndRetryLoadsAgain) {
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  // Only the workspaces fail: what did load is not shown either.
  sheet.provider.paths.answer(0, std::optional<std::string>("/home/u/notes/Plans.md"));
  sheet.provider.directories.answer(0, std::optional<models::Directory>(info_folder()));
  // The message shown below is made from this kind and text: "Network error: offline".
  sheet.provider.workspaces.fail(0, {models::MarblewickErrorKind::network, "offline"});
  sheet.provider.tags.answer(0, std::vector<models::Tag>{{.id = "t1", .name = "urgent"}});

  ASSERT_TRUE(sheet.shows("noteInfoError"));
  EXPECT_EQ(text_of(sheet.item("noteInfoErrorText")), "Network error: offline");
  EXPECT_TRUE(sheet.shows("noteInfoRetry"));
  // The loading rows are gone although folder and path have no values to put there; only the
  // note's own rows remain.
  EXPECT_EQ(sheet.visible_rows("noteInfoMetadata"),
            (std::vector<std::string>{"noteInfoVersion", "noteInfoOrigin", "noteInfoId"}));
  EXPECT_FALSE(sheet.shows("noteInfoTags"));
  EXPECT_FALSE(sheet.shows("noteInfoReveal"));

  // Starts the second load, which is why the answer further down is number 1.
  sheet.click("noteInfoRetry");
  ASSERT_EQ(sheet.provider.tags.calls(), 2u);
  // The error gives way to the loading rows as soon as Retry is pressed, before any new answer.
  EXPECT_FALSE(sheet.shows("noteInfoError"));
  EXPECT_TRUE(sheet.shows("noteInfoDirectoryLoading"));
  EXPECT_TRUE(sheet.shows("noteInfoTagsLoading"));

  sheet.answer(1, {{.id = "t1", .name = "urgent"}}, {}, info_folder(), "/home/u/notes/Plans.md");
  EXPECT_FALSE(sheet.shows("noteInfoError"));
  EXPECT_EQ(info_value(sheet.item("noteInfoDirectory")), "Projects");
  EXPECT_TRUE(sheet.shows("noteInfoTags"));
  // The second load succeeds without workspaces, so that section stays hidden while the tags show
  // theirs.
  EXPECT_FALSE(sheet.shows("noteInfoWorkspaces"));
  EXPECT_TRUE(sheet.shows("noteInfoShowInFileManager"));
}

TEST(NoteInfoSheetTest, ShowInFileManagerHandsTheNotesFileToTheReveal) {
  TempDir notes;
  const std::filesystem::path file = notes / "Plans.md";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk.
  // It has to exist, since a missing one is never handed to the reveal.
  std::ofstream(file) << "# Plans\n";
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  sheet.answer(0, {}, {}, info_folder(), file.string());

  sheet.click("noteInfoShowInFileManager");
  // The reveal ends only after the click has returned, so the event loop has to run until then,
  // for 30 seconds at the most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
  // Exactly one request, with the very path the provider answered.
  EXPECT_EQ(sheet.reveal.revealed, std::vector<std::filesystem::path>{file});
  EXPECT_FALSE(sheet.shows("noteInfoRevealError"));
}

// By keys alone: Tab reaches Done and Show in File Manager, each with its
// ring, and Return or Space presses the one that has the keys.
TEST(NoteInfoSheetTest, TabReachesDoneAndTheRevealWhichTheKeysPress) {
  TempDir notes;
  const std::filesystem::path file = notes / "Plans.md";
  std::ofstream(file) << "# Plans\n";
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  sheet.answer(0, {}, {}, info_folder(), file.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.shows("noteInfoShowInFileManager"); }, 30000));
  // Focus starts on the sheet itself, which makes Done the first stop for Tab and the reveal
  // button the second.
  sheet.item("noteInfoSheet")->forceActiveFocus();

  QQuickItem* done = sheet.item("noteInfoDone");
  QQuickItem* reveal = sheet.item("noteInfoShowInFileManager");
  ASSERT_NE(done, nullptr);
  ASSERT_NE(reveal, nullptr);
  QTest::keyClick(sheet.window(), Qt::Key_Tab);
  EXPECT_TRUE(done->hasActiveFocus());
  EXPECT_TRUE(visible(item_named(done, QStringLiteral("dialogButtonFocusRing"))));
  QTest::keyClick(sheet.window(), Qt::Key_Tab);
  EXPECT_TRUE(reveal->hasActiveFocus());
  EXPECT_TRUE(visible(item_named(reveal, QStringLiteral("focusRing"))));

  // Return has to press the button that has the focus. Were it taken as a shortcut for Done, the
  // count of dismissals below would not be 0.
  QTest::keyClick(sheet.window(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
  EXPECT_EQ(sheet.reveal.revealed, std::vector<std::filesystem::path>{file});
  EXPECT_EQ(sheet.dismissals, 0);

  // Goes back to Done, which also shows that the focus was still on the reveal button after the
  // press.
  QTest::keyClick(sheet.window(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(done->hasActiveFocus());
  QTest::keyClick(sheet.window(), Qt::Key_Space);
  EXPECT_EQ(sheet.dismissals, 1);
}

TEST(NoteInfoSheetTest, AFileThatIsGoneIsSaidSoAndNoFileManagerIsAsked) {
  TempDir notes;
  const std::filesystem::path elsewhere = notes / "Elsewhere.md";
  std::ofstream(elsewhere) << "text\n";
  std::filesystem::create_directory(notes / "Folder.md");
  // The link points to a regular file that exists, so it counts as gone only if the check looks at
  // the link itself and does not follow it.
  std::filesystem::create_symlink(elsewhere, notes / "Link.md");
  // Missing, a folder in its place, a link in its place.
  for (const char* name : {"Missing.md", "Folder.md", "Link.md"}) {
    SCOPED_TRACE(name);
    NoteInfoSheetWindow sheet(info_note());
    ASSERT_TRUE(sheet.ready()) << sheet.error();
    sheet.answer(0, {}, {}, info_folder(), (notes / name).string());

    sheet.click("noteInfoShowInFileManager");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
    // The file is checked before the file manager is asked, so the fake records nothing.
    EXPECT_TRUE(sheet.reveal.revealed.empty());
    EXPECT_TRUE(sheet.shows("noteInfoRevealError"));
    EXPECT_EQ(text_of(sheet.item("noteInfoRevealError")), "The file no longer exists");
  }
}

TEST(NoteInfoSheetTest, AFileManagerThatFailsIsReportedInPlainWordsAndTheNextTryClearsIt) {
  TempDir notes;
  const std::filesystem::path file = notes / "Plans.md";
  std::ofstream(file) << "# Plans\n";
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  sheet.answer(0, {}, {}, info_folder(), file.string());
  // The text holds a path on purpose: the shown message must not contain it, which is checked
  // below.
  const std::string failure = "Launcher xdg-open " + notes.path().string() + " failed with exit status 3";
  // Makes the fake fail its requests until the failure is reset.
  sheet.reveal.failure = failure;

  sheet.click("noteInfoShowInFileManager");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
  const QString shown = text_of(sheet.item("noteInfoRevealError"));
  EXPECT_EQ(shown, QString::fromUtf8(kit::UserFriendlyError::message(std::string_view(failure))));
  // Without this the two checks beside it would also pass if the message were empty.
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_FALSE(shown.contains(QString::fromStdString(notes.path().string())));

  // Lets the next try succeed, and the message of the failed one has to go with it.
  sheet.reveal.failure.reset();
  sheet.click("noteInfoShowInFileManager");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
  // The fake records a request that fails as well, so both tries count.
  EXPECT_EQ(sheet.reveal.revealed.size(), 2u);
  EXPECT_FALSE(sheet.shows("noteInfoRevealError"));
}

TEST(NoteInfoSheetTest, DoneAndEscapeRunTheDismissalAndWithoutOneDoNothing) {
  {
    NoteInfoSheetWindow sheet(info_note());
    ASSERT_TRUE(sheet.ready()) << sheet.error();
    // Done works while the extras are still loading: no answer has been given yet.
    sheet.click("noteInfoDone");
    EXPECT_EQ(sheet.dismissals, 1);
    // Escape goes to the item that has the focus, so the sheet is given it before the key is sent.
    sheet.item("noteInfoSheet")->forceActiveFocus();
    QTest::keyClick(sheet.window(), Qt::Key_Escape);
    EXPECT_EQ(sheet.dismissals, 2);
    sheet.answer(0, {}, {}, std::nullopt, std::nullopt);
  }
  // Here the dismissal is an empty function, and calling one would throw std::bad_function_call;
  // both ways of closing have to do nothing instead.
  NoteInfoSheetWindow without(info_note(), false);
  ASSERT_TRUE(without.ready()) << without.error();
  without.click("noteInfoDone");
  without.item("noteInfoSheet")->forceActiveFocus();
  QTest::keyClick(without.window(), Qt::Key_Escape);
  EXPECT_TRUE(without.ready());
  without.answer(0, {}, {}, std::nullopt, std::nullopt);
}

// PNG files a person can look at: under the build tree's screenshots/.
TEST(NoteInfoSheetTest, ItsStatesAreSavedAsScreenshots) {
  // The macro is a string literal, joined with the folder's name at compile time.
  const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
  // mkpath() also succeeds when the folder is already there, so a second run passes.
  ASSERT_TRUE(QDir().mkpath(folder));
  TempDir notes;
  // Never created, so that the reveal further down ends in its message about the missing file.
  const std::filesystem::path missing = notes / "Plans.md";
  NoteInfoSheetWindow sheet(info_note());
  ASSERT_TRUE(sheet.ready()) << sheet.error();
  // Grabbing draws the window afresh, so each picture shows the state reached just before. The
  // image format follows from the file name's suffix.
  const auto save = [&](const char* name) {
    const QImage whole = sheet.window()->grabWindow();
    EXPECT_FALSE(whole.isNull()) << name;
    EXPECT_TRUE(whole.save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
  };
  // Taken before any answer, with the loading rows on show.
  save("note_info_sheet_loading.png");

  sheet.provider.paths.answer(0, std::optional<std::string>(missing.string()));
  sheet.provider.directories.answer(0, std::optional<models::Directory>(info_folder()));
  sheet.provider.workspaces.fail(0, {models::MarblewickErrorKind::network, "offline"});
  sheet.provider.tags.answer(0, std::vector<models::Tag>{});
  save("note_info_sheet_error.png");

  sheet.click("noteInfoRetry");
  sheet.answer(1, {{.id = "t1", .name = "urgent", .color = "#E5484D"}, {.id = "t2", .name = "later"}},
               {{.id = "w1", .name = "Work", .color = "#3366FF"}}, info_folder(), missing.string());
  // Pressed before the last picture, so that it shows the loaded rows together with the message
  // that the file no longer exists.
  sheet.click("noteInfoShowInFileManager");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().is_revealing(); }, 30000));
  save("note_info_sheet_loaded.png");
}

}  // namespace
}  // namespace mw::test
