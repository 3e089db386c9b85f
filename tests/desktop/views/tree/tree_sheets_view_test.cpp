// The tree's sheets and alerts as drawn, offscreen, with real clicks and
// keys: the move sheet on its own, then every sheet and alert presented by
// the whole view over a NoteTreeController loading from fake providers
// (answering at once unless a test holds them), the rows' drag sources,
// and screenshots of each sheet and alert.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::test::tree_sheets_tests {

// Runs the event loop and polls `holds` until it returns true, giving up after ten seconds; the
// result tells which happened. It returns as soon as the condition is met, so the long limit costs
// time only in a failing test. `holds` may be called many times and may keep state between calls,
// as the one in SheetWindow::click does.
template <class Holds>
bool sheet_settles(Holds holds) {
  return QTest::qWaitFor(holds, 10000);
}

// A window holding `body`, QML over the context property `subject`.
class SheetWindow {
 public:
  // Builds the window in one go. The types are registered and `subject` is set before the
  // component is created, because the imports and the bindings in `body` need them. If the QML
  // fails, window_ stays null, ready() is false and error() holds the reason. Tests therefore
  // assert ready() first, as the accessors below use window_ and root_ unchecked.
  SheetWindow(QObject* subject, const QByteArray& body) {
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    views::tree::register_tree_views(engine_);
    // May be null: the tests of the move sheet on its own pass nullptr, and their bodies don't
    // mention `subject`.
    engine_.rootContext()->setContextProperty(QStringLiteral("subject"), subject);
    QQmlComponent component(&engine_);
    // The body lands inside the Window's braces, so it can declare properties of the window as
    // well as child items. That is how `moves` and `dismissals` come to be readable from root().
    component.setData(QByteArray("import QtQuick\nimport Marblewick.Kit\nimport Marblewick.Tree\n"
                                 "Window { width: 420; height: 560; visible: true; ") +
                          body + " }",
                      QUrl(QStringLiteral("qrc:/tests/tree_sheets.qml")));
    root_.reset(component.create());
    // Read after create(), so it covers errors raised while the objects are made as well as those
    // from parsing.
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ != nullptr) {
      // Active focus in Qt Quick follows the window's activation, and the tests both send keys to
      // the focused item and ask which item has focus.
      window_->requestActivate();
      exposed_ = QTest::qWaitForWindowExposed(window_);
    }
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }
  [[nodiscard]] QObject* root() const { return root_.get(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickItem* item(const char* name) const { return item_named(window_, name); }
  // The object the window's property of that name holds.
  [[nodiscard]] QObject* held(const char* name) const { return root_->property(name).value<QObject*>(); }

  // Clicks the middle of `item` once it shows and has stopped moving.
  void click(QQuickItem* item) const {
    // A failed assertion returns from click() alone; the calling test carries on with its failure
    // recorded.
    ASSERT_NE(item, nullptr);
    QRectF last;
    // The item counts as still when two polls about 20 ms apart find the same rectangle. `last`
    // starts empty and the width must be above zero, so the first poll can't succeed and a sheet
    // that is sliding or growing is waited out.
    ASSERT_TRUE(sheet_settles([&] {
      const QRectF now = item->mapRectToScene(item->boundingRect());
      const bool still = item->isVisible() && now == last && now.width() > 0;
      last = now;
      QTest::qWait(20);
      return still;
    }));
    // Worked out after the item has settled, or the click could land where it used to be. The
    // click goes to the window at that point rather than to the item, so whatever lies on top
    // there receives it. A disabled item can be clicked too, since the wait asks only that it be
    // visible.
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
  }
  void press(Qt::Key key) const { QTest::keyClick(window_, key); }
  // The keys go to whatever holds the focus, so a test that types straight after opening a sheet
  // also checks that the sheet focused its field. Keep `text` to Latin-1: toLatin1() turns other
  // characters into 0.
  void type(const QString& text) const {
    for (const QChar each : text) QTest::keyClick(window_, each.toLatin1());
  }

  // The visible items of that object name, top to bottom.
  [[nodiscard]] std::vector<QQuickItem*> all_named(const char* name) const {
    std::vector<QQuickItem*> found;
    // Starts at the content item and leaves out hidden branches. The stable sort then keeps items
    // at the same height in tree order. The pointers belong to the scene and go stale once QML
    // destroys the items.
    collect(window_->contentItem(), QLatin1String(name), found);
    std::stable_sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return found;
  }

  // The window as a PNG under the build tree's screenshots/, once it shows
  // more than a background.
  void save_screenshot(const char* name) const {
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QTest::qWait(300);  // fades and openings
    const QImage whole = window_->grabWindow();
    // Counts the distinct colours in every second pixel of every second row. A window that drew
    // nothing but its background gives one colour and a failed grab gives none, and both fall
    // short of the nine needed.
    std::set<QRgb> colours;
    for (int y = 0; y < whole.height(); y += 2) {
      for (int x = 0; x < whole.width(); x += 2) colours.insert(whole.pixel(x, y));
    }
    // An expectation and not an assertion, so a picture that is too plain is still written out for
    // someone to look at.
    EXPECT_GT(colours.size(), 8u) << name;
    EXPECT_TRUE(whole.save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
  }

 private:
  static void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
    // isVisible() also takes the ancestors into account, so nothing below a hidden item could be
    // visible and the whole branch can be skipped.
    if (!item->isVisible()) return;
    if (item->objectName() == name) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, name, found);
  }

  // Declared before root_ so that it is destroyed after it: the QML objects must go while their
  // engine still exists.
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  // The same object as root_, seen as a window. root_ owns it.
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

// ---- The move sheet on its own ---------------------------------------------

// The sheet over three folders, the root first, recording what it hands on.
constexpr const char* move_sheet_body =
    "property var moves: []; property int dismissals: 0; "
    "MoveItemSheet { objectName: \"sheet\"; anchors.centerIn: parent; itemName: \"Plan\"; "
    "  directories: [{ id: \"root\", name: \"Notes\", isRoot: true }, { id: \"a\", name: \"Archive\" }, "
    "                { id: \"p\", name: \"Projects\" }]; "
    "  onMove: (id) => moves = moves.concat([id]); onDismissed: dismissals += 1; "
    "  Component.onCompleted: forceActiveFocus() }";

// The ids handed to onMove, in order. The list grows by one with each signal, so a move sent twice
// shows up as two entries.
QStringList moves_of(const SheetWindow& window) { return window.root()->property("moves").toStringList(); }
// In these bodies a dismissal is only counted and nothing removes the sheet. It stays on screen
// afterwards, and a test can dismiss it again and see the count rise.
int dismissals_of(const SheetWindow& window) { return window.root()->property("dismissals").toInt(); }

// The folder rows as the user reads them: the name, with " (house)" after
// the root's icon and " *" after the chosen one.
QStringList move_rows(const SheetWindow& window) {
  // The marks are added in a fixed order, so a chosen root reads "Top Level (house) *". Comparing
  // the whole list checks names, order, icon and choice at once.
  QStringList rows;
  for (QQuickItem* row : window.all_named("moveSheetRow")) {
    QString text = text_of(item_named(row, QStringLiteral("moveSheetRowName")));
    if (item_named(row, QStringLiteral("moveSheetRowIcon"))->property("symbol").toString() == "house.fill") {
      text += QStringLiteral(" (house)");
    }
    if (visible(item_named(row, QStringLiteral("moveSheetRowCheck")))) text += QStringLiteral(" *");
    rows.append(text);
  }
  return rows;
}

// Looks for the name as drawn, not the id or the name in `directories`: the root given as "Notes"
// is found as "Top Level". The first match from the top wins. With no match the result is null,
// which click() reports as a failure.
QQuickItem* move_row(const SheetWindow& window, const QString& name) {
  for (QQuickItem* row : window.all_named("moveSheetRow")) {
    if (text_of(item_named(row, QStringLiteral("moveSheetRowName"))) == name) return row;
  }
  return nullptr;
}

// Where each Tab press leaves the keys: the control's name (a folder row
// by its folder), checked to show its focus ring or, in a field, its caret.
QStringList tab_walk(const SheetWindow& window, int presses) {
  // The walk starts from wherever the focus is now, so the first entry is the stop after the
  // current one and a second walk goes on from the end of the first.
  QStringList seen;
  for (int i = 0; i < presses; ++i) {
    window.press(Qt::Key_Tab);
    // Focus can rest on an unnamed item inside a control, so the loop climbs to the nearest
    // ancestor that has a name.
    QQuickItem* at = window.window()->activeFocusItem();
    while (at != nullptr && at->objectName().isEmpty()) at = at->parentItem();
    if (at == nullptr) {
      // An empty entry keeps one entry per press, so a lost focus shows at its own place in the
      // list.
      seen.append(QString());
      continue;
    }
    QString name = at->objectName();
    if (name == QLatin1String("moveSheetRow")) name = text_of(item_named(at, QStringLiteral("moveSheetRowName")));
    seen.append(name);
    // Two names are tried because dialog buttons call their ring differently from other controls.
    QQuickItem* ring = item_named(at, QStringLiteral("focusRing"));
    if (ring == nullptr) ring = item_named(at, QStringLiteral("dialogButtonFocusRing"));
    // Having a cursorPosition property is what marks the control as a text field, where the caret
    // is checked in place of a ring.
    const bool shows = at->property("cursorPosition").isValid() ? at->property("cursorVisible").toBool()
                                                                 : visible(ring);
    EXPECT_TRUE(shows) << name.toStdString() << " shows no focus";
  }
  return seen;
}

TEST(MoveItemSheetTest, TabReachesEveryFolderAndCancelAndSpaceChoosesOne) {
  SheetWindow window(nullptr, move_sheet_body);
  ASSERT_TRUE(window.ready()) << window.error();
  // Four stops and the return to the first: three folders, then Cancel. The disabled Move is
  // skipped, so the fifth press is back at "Top Level".
  EXPECT_EQ(tab_walk(window, 5), (QStringList{"Top Level", "Archive", "Projects", "moveSheetCancelButton", "Top Level"}))
      << "Move is off until a folder is chosen";
  // From "Top Level" one more Tab reaches "Archive", which Space then chooses.
  window.press(Qt::Key_Tab);
  window.press(Qt::Key_Space);
  EXPECT_TRUE(sheet_settles([&] {
    return move_rows(window) == QStringList{"Top Level (house)", "Archive *", "Projects"};
  }));
  EXPECT_TRUE(moves_of(window).isEmpty()) << "choosing moves nothing";
  // The focus is still on "Archive", so the walk goes on at "Projects". With a folder chosen, Move
  // is enabled and has become a stop after Cancel.
  EXPECT_EQ(tab_walk(window, 3), (QStringList{"Projects", "moveSheetCancelButton", "moveSheetMoveButton"}));
  // The focus is on Move by now. What comes out is the folder's id, "a", not its name.
  window.press(Qt::Key_Return);
  EXPECT_EQ(moves_of(window), QStringList{QStringLiteral("a")});
}

TEST(MoveItemSheetTest, SpaceOnTheFocusedCancelClosesWithoutMoving) {
  SheetWindow window(nullptr, move_sheet_body);
  ASSERT_TRUE(window.ready()) << window.error();
  // Choosing a folder first enables Move, so a Space that went to the wrong button would show up
  // as an entry in `moves`.
  window.click(move_row(window, QStringLiteral("Archive")));
  // With Move enabled there are five stops, so five presses reach Cancel from any of them. The
  // limit ends the loop if Tab never gets there, and the assertion after it then fails.
  for (int i = 0; i < 5 && !window.item("moveSheetCancelButton")->hasActiveFocus(); ++i) window.press(Qt::Key_Tab);
  ASSERT_TRUE(window.item("moveSheetCancelButton")->hasActiveFocus());
  window.press(Qt::Key_Space);
  EXPECT_EQ(dismissals_of(window), 1);
  EXPECT_TRUE(moves_of(window).isEmpty());
}

TEST(MoveItemSheetTest, ListsTheFoldersTheRootAsTopLevelAndNamesTheItem) {
  SheetWindow window(nullptr, move_sheet_body);
  ASSERT_TRUE(window.ready()) << window.error();
  EXPECT_EQ(text_of(window.item("moveSheetTitle")), QStringLiteral("Move to..."));
  EXPECT_EQ(text_of(window.item("moveSheetSubtitle")), QStringLiteral("Select destination for \"Plan\""));
  // The root's own name is "Notes", yet its row reads "Top Level". The other folders keep their
  // names and the order they were given in.
  EXPECT_EQ(move_rows(window), (QStringList{"Top Level (house)", "Archive", "Projects"}));
  EXPECT_FALSE(window.item("moveSheetMoveButton")->isEnabled()) << "nothing chosen yet";
  EXPECT_EQ(window.item("sheet")->width(), 280.0);
}

TEST(MoveItemSheetTest, OneFolderIsChosenAtATimeAndMoveHandsOnlyThatOneOn) {
  SheetWindow window(nullptr, move_sheet_body);
  ASSERT_TRUE(window.ready()) << window.error();
  window.click(move_row(window, QStringLiteral("Archive")));
  EXPECT_TRUE(sheet_settles([&] {
    return move_rows(window) == QStringList{"Top Level (house)", "Archive *", "Projects"};
  }));
  window.click(move_row(window, QStringLiteral("Projects")));
  EXPECT_TRUE(sheet_settles([&] {
    return move_rows(window) == QStringList{"Top Level (house)", "Archive", "Projects *"};
  }));
  // A second click on the chosen row must not clear the choice, or Move would switch off again.
  window.click(move_row(window, QStringLiteral("Projects")));
  EXPECT_EQ(move_rows(window), (QStringList{"Top Level (house)", "Archive", "Projects *"})) << "chosen again, kept";
  EXPECT_TRUE(moves_of(window).isEmpty()) << "choosing moves nothing";

  window.click(window.item("moveSheetMoveButton"));
  // A single "p" shows that the earlier choice of "Archive" was replaced and not added to.
  EXPECT_EQ(moves_of(window), QStringList{QStringLiteral("p")});
  EXPECT_EQ(dismissals_of(window), 1);
}

TEST(MoveItemSheetTest, ReturnMovesOnceToTheChosenFolder) {
  SheetWindow window(nullptr, move_sheet_body);
  ASSERT_TRUE(window.ready()) << window.error();
  // The body gives the sheet the focus on completion, so Return reaches it without a click first.
  window.press(Qt::Key_Return);
  EXPECT_TRUE(moves_of(window).isEmpty()) << "Return without a choice does nothing";
  EXPECT_EQ(dismissals_of(window), 0);

  window.click(move_row(window, QStringLiteral("Top Level")));
  window.press(Qt::Key_Return);
  // The sheet is still there after the first Return, since this body doesn't close it. The sheet
  // itself must therefore ignore the second one for `moves` to hold a single "root".
  window.press(Qt::Key_Return);
  EXPECT_EQ(moves_of(window), QStringList{QStringLiteral("root")});
  // At least one, because this test leaves open whether the second Return dismisses again.
  EXPECT_GE(dismissals_of(window), 1);
}

struct MoveEscapeCase {
  const char* name;
  // A QML array literal, pasted as it stands into the body.
  const char* directories;
  // Clicks the first row before closing, so it needs at least one folder in `directories`.
  bool choose_first;
  // False when the "No folders available" text is expected in place of the list; the test checks
  // that exactly one of the two is visible.
  bool shows_list;
};

// Runs the same closing steps with and without a folder to choose. The cases differ only in their
// parameter, and each run builds its own window.
class MoveItemSheetEscapeTest : public ::testing::TestWithParam<MoveEscapeCase> {};

TEST_P(MoveItemSheetEscapeTest, EscapeAndCancelCloseWithoutMoving) {
  const MoveEscapeCase& shown = GetParam();
  const QByteArray body = QByteArray(
                              "property var moves: []; property int dismissals: 0; "
                              "MoveItemSheet { anchors.centerIn: parent; itemName: \"Plan\"; directories: ") +
                          shown.directories +
                          "; onMove: (id) => moves = moves.concat([id]); onDismissed: dismissals += 1; "
                          "Component.onCompleted: forceActiveFocus() }";
  SheetWindow window(nullptr, body);
  ASSERT_TRUE(window.ready()) << window.error();
  EXPECT_EQ(visible(window.item("moveSheetFolders")), shown.shows_list);
  EXPECT_EQ(visible(window.item("moveSheetNoFolders")), !shown.shows_list);
  if (!shown.shows_list) {
    EXPECT_EQ(text_of(window.item("moveSheetNoFolders")), QStringLiteral("No folders available"));
    // With no folders nothing can be chosen, so Return must neither move nor dismiss.
    window.press(Qt::Key_Return);
    EXPECT_EQ(dismissals_of(window), 0) << "Move stays off";
  }
  if (shown.choose_first) window.click(window.all_named("moveSheetRow").front());

  window.press(Qt::Key_Escape);
  EXPECT_EQ(dismissals_of(window), 1);
  // The sheet outlives the Escape because the body only counts, which lets one window check both
  // ways out: the count goes from 1 to 2 while `moves` stays empty.
  window.click(window.item("moveSheetCancelButton"));
  EXPECT_EQ(dismissals_of(window), 2);
  EXPECT_TRUE(moves_of(window).isEmpty());
}

// The case's name becomes part of the test's name, so names must be unique within the list and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sheets, MoveItemSheetEscapeTest,
                         ::testing::Values(MoveEscapeCase{"NoFolders", "[]", false, false},
                                           MoveEscapeCase{"AFolderChosen", "[{ id: \"a\", name: \"Archive\" }]", true,
                                                          true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Presented by the tree -------------------------------------------------

using models::TreeItem;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeSheet;

// The default parent is the id that the fixture gives its root folder, so a folder made without a
// parent sits at the top level.
TreeItem sheet_folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  return folder_item(id, name, parent);
}

// The origin matters to the delete alert, which words its text and button by it. The name shown
// comes from the id: "plan" appears as "plan.md" in the sheets.
TreeItem sheet_note(const std::string& id, const std::string& folder = "root",
                    models::NoteOrigin origin = models::NoteOrigin::created) {
  models::Note made = note_named(id, folder);
  made.origin = origin;
  return TreeItem::note(made);
}

// Puts the real view and controller over fake providers. A test fills fake_ first, then calls
// show(), then drives the controller's menu actions or the window's keys and clicks, and finally
// looks at both the screen and the calls that fake_ recorded.
class TreeSheetsViewTest : public ::testing::Test {
 protected:
  TreeSheetsViewTest() {
    fake_.root.id = "root";
    fake_.root.name = "Notes";
  }
  // The window goes first, so no view is attached when the held calls are answered. Answering
  // happens here, while controller_ and fake_ are both still alive, because a test may end with
  // calls waiting.
  ~TreeSheetsViewTest() override {
    window_.reset();
    fake_.answer_all();
  }
  TreeSheetsViewTest(const TreeSheetsViewTest&) = delete;
  TreeSheetsViewTest& operator=(const TreeSheetsViewTest&) = delete;

  // The view over the controller, shown, and loaded unless the provider
  // holds the load.
  void show(bool loaded = true) {
    // `subject` is the controller here. A failed assertion returns from show() alone, which is why
    // the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    window_ = std::make_unique<SheetWindow>(&controller_, "NoteTreeView { anchors.fill: parent; tree: subject }");
    ASSERT_TRUE(window_->ready()) << window_->error();
    // With the load held this wait would run its full ten seconds and fail, so such a test passes
    // false.
    if (loaded) {
      ASSERT_TRUE(sheet_settles([&] { return !controller_.is_initial_loading(); }));
    }
  }
  // Usable only after show(); before that there is no window to refer to.
  [[nodiscard]] SheetWindow& window() const { return *window_; }

  // The folder f's menu entry ("newNote" or "newFolder"), then its sheet
  // once it shows; null when it does not.
  [[nodiscard]] QQuickItem* open_create(const char* action) {
    // The id is fixed, so a test using this must list a folder "f" among its items. A refused
    // action gives null at once, without waiting for a sheet.
    if (!controller_.folderMenuAction(QStringLiteral("f"), QLatin1String(action))) return nullptr;
    const char* name = std::string_view(action) == "newNote" ? "treeCreateNoteSheet" : "treeCreateFolderSheet";
    if (!sheet_settles([&] { return visible(window_->item(name)); })) return nullptr;
    return window_->item(name);
  }
  [[nodiscard]] bool create_sheet_shown() const {
    // Asks whether a sheet exists, not whether it is visible, so a test waiting for false waits
    // until both sheets have left the scene.
    return window_->item("treeCreateNoteSheet") != nullptr || window_->item("treeCreateFolderSheet") != nullptr;
  }
  // The alert's title on screen; "" when none shows.
  [[nodiscard]] QString alert_title() const {
    // Two titles at once also give "", so a matching title shows in addition that a single alert
    // is up.
    const auto titles = window_->all_named("alertDialogTitle");
    return titles.size() == 1 ? text_of(titles.front()) : QString();
  }
  // The menu's "Delete" (or "Remove Tracking") on that note or folder.
  bool ask_to_delete(const char* row_id) {
    // The note action is tried first and the folder action only if it returns false, so one helper
    // serves both kinds of row and at most one request is accepted.
    const QString id = QString::fromLatin1(row_id);
    return controller_.noteMenuAction(id, QStringLiteral("delete"), false) ||
           controller_.folderMenuAction(id, QStringLiteral("delete"));
  }
  // The arguments of every call of that name so far.
  [[nodiscard]] std::vector<std::string> calls_named(const std::string& name) const {
    // The arguments of a call are joined in one string, such as "plan, a" for a note and its new
    // folder. They keep the order of the calls, and an empty result means that none was made.
    std::vector<std::string> arguments;
    for (const auto& call : fake_.calls()) {
      if (call.name == name) arguments.push_back(call.argument);
    }
    return arguments;
  }
  [[nodiscard]] std::vector<std::string> deletions() const {
    // Keeps the call's name, as in "delete_note(made)", so a folder deleted through the note call
    // would not pass. The list covers the whole test, not just the latest step.
    std::vector<std::string> made;
    for (const auto& call : fake_.calls()) {
      if (call.name == "delete_note" || call.name == "delete_directory") {
        made.push_back(call.name + "(" + call.argument + ")");
      }
    }
    return made;
  }
  // A folder, a note made in the notebook, a found one with an alias and
  // one listed in the configuration.
  static std::vector<TreeItem> delete_alert_items() {
    // The alias differs from the id, so the alert's text shows which of them it uses. The ids to
    // ask for are f, made, found and listed.
    models::Note found = note_named("found");
    found.origin = models::NoteOrigin::discovered;
    found.alias = "Plan";
    return {sheet_folder("f", "Projects"), sheet_note("made"), TreeItem::note(found),
            sheet_note("listed", "root", models::NoteOrigin::tomlConfig)};
  }

  // One fake serves as all three providers, and is declared before the controller that uses it so
  // that it outlives it. A test can switch its mode at any point to hold the calls that follow.
  FakeTreeProviders fake_{FakeTreeProviders::Mode::immediate};
  NoteTreeController controller_{NoteTreeProviders{fake_, fake_, fake_}, [](const std::string&) { return true; }};

 private:
  // Declared last because its QML points at controller_ and must not outlive it.
  std::unique_ptr<SheetWindow> window_;
};

TEST_F(TreeSheetsViewTest, MoveToPresentsTheMoveSheetWhoseEscapeMovesNothing) {
  fake_.items = {sheet_folder("a", "Archive"), sheet_folder("p", "Projects"), sheet_note("plan")};
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("plan"), QStringLiteral("moveTo"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  EXPECT_EQ(text_of(window().item("moveSheetSubtitle")), QStringLiteral("Select destination for \"plan.md\""));
  EXPECT_EQ(move_rows(window()), (QStringList{"Top Level (house)", "Archive", "Projects"}));

  // A folder is chosen before Escape so that there is a move to abandon.
  window().click(move_row(window(), QStringLiteral("Archive")));
  window().press(Qt::Key_Escape);
  EXPECT_TRUE(sheet_settles([&] { return window().item("treeMoveSheet") == nullptr; }));
  // The controller's flag must follow when the sheet closes itself, not just the item on screen.
  EXPECT_FALSE(controller_.showing(TreeSheet::move));
  EXPECT_EQ(fake_.count("move_note"), 0u);

  // Opened again, it starts with nothing chosen.
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("plan"), QStringLiteral("moveTo"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  EXPECT_EQ(move_rows(window()), (QStringList{"Top Level (house)", "Archive", "Projects"}));
  EXPECT_FALSE(window().item("moveSheetMoveButton")->isEnabled());
}

TEST_F(TreeSheetsViewTest, ReturnInTheMoveSheetMovesTheNoteOnceAndClosesIt) {
  fake_.items = {sheet_folder("a", "Archive"), sheet_note("plan")};
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("plan"), QStringLiteral("moveTo"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  window().click(move_row(window(), QStringLiteral("Archive")));
  window().press(Qt::Key_Return);
  // Sent straight after the first, while the sheet may still be closing. The exact list below
  // fails if both Returns moved the note.
  window().press(Qt::Key_Return);
  EXPECT_TRUE(sheet_settles([&] { return window().item("treeMoveSheet") == nullptr; }));
  EXPECT_TRUE(sheet_settles([&] { return fake_.count("move_note") == 1; }));
  EXPECT_EQ(calls_named("move_note"), std::vector<std::string>{"plan, a"});
  EXPECT_FALSE(controller_.showing(TreeSheet::move));
}

TEST_F(TreeSheetsViewTest, AFolderMovedIntoItsOwnSubfolderShowsCannotMoveUntilOk) {
  // "Old" lies inside "Archive", and the sheet lists it by its path, "Archive/Old".
  fake_.items = {sheet_folder("a", "Archive"), sheet_folder("s", "Old", "a")};
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(controller_.folderMenuAction(QStringLiteral("a"), QStringLiteral("moveTo")));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  // The sheet does offer the folder's own subfolder. The refusal comes after Move is pressed, and
  // before the provider is asked.
  window().click(move_row(window(), QStringLiteral("Archive/Old")));
  window().click(window().item("moveSheetMoveButton"));

  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeCannotMoveMessage")); }));
  EXPECT_EQ(alert_title(), QStringLiteral("Cannot Move"));
  EXPECT_EQ(text_of(window().item("treeCannotMoveMessage")),
            QStringLiteral("Cannot move folder into its own subfolder"));
  EXPECT_EQ(window().item("treeMoveSheet"), nullptr) << "the sheet closed first";
  EXPECT_EQ(fake_.count("move_directory"), 0u);
  window().click(window().item("treeCannotMoveOk"));
  EXPECT_TRUE(sheet_settles([&] { return !visible(window().item("treeCannotMoveMessage")); }));
  // OK must clear the controller's error too, not merely hide the alert.
  EXPECT_EQ(controller_.property("dropError").toString(), QString());
}

// ---- The create sheet, presented -------------------------------------------

struct CreateNameCase {
  const char* name;
  const char* action;  // the folder menu's
  const char* typed;
  const char* call;  // the provider call it leads to
};

// Joins the tree fixture with a parameter, so each name runs against a fresh controller and fake.
class TreeCreateNameTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<CreateNameCase> {};

TEST_P(TreeCreateNameTest, CreatesTheItemInTheFolderThenCloses) {
  const CreateNameCase& shown = GetParam();
  fake_.items = {sheet_folder("f", "Projects")};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* sheet = open_create(shown.action);
  ASSERT_NE(sheet, nullptr);
  // Typed without clicking the field: opening the sheet has to put the focus there.
  window().type(QString::fromLatin1(shown.typed));
  window().click(item_named(sheet, QStringLiteral("createSheetCreateButton")));
  EXPECT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));
  const std::string call_name = std::string_view(shown.action) == "newNote" ? "create_note" : "create_directory";
  // For a note the string holds the folder's id, the file name and a third argument that is empty
  // here, hence the trailing comma and space. For a folder it holds the id and the name.
  EXPECT_EQ(calls_named(call_name), std::vector<std::string>{shown.call});
  // The controller keeps the typed name, so it has to be cleared on success or the next sheet
  // would start with it.
  EXPECT_EQ(controller_.new_item_name(), QString());
}

// "  Ideas  " is trimmed and given its extension, becoming "Ideas.md", while "Ideas.md" is left
// alone. The check for the extension is case-sensitive, so "Ideas.MD" becomes "Ideas.MD.md". A
// folder gets no extension.
INSTANTIATE_TEST_SUITE_P(
    Names, TreeCreateNameTest,
    ::testing::Values(CreateNameCase{"PaddedNote", "newNote", "  Ideas  ", "f, Ideas.md, "},
                      CreateNameCase{"NoteWithItsExtension", "newNote", "Ideas.md", "f, Ideas.md, "},
                      CreateNameCase{"UpperCaseExtensionIsNoExtension", "newNote", "Ideas.MD", "f, Ideas.MD.md, "},
                      CreateNameCase{"FolderKeepsItsName", "newFolder", "Archive.md", "f, Archive.md"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeSheetsViewTest, ANewNoteIsSelected) {
  ASSERT_NO_FATAL_FAILURE(show());
  // An empty parent means the root, as the "root" in the recorded call shows.
  controller_.prepareCreateNote(QString());
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeCreateNoteSheet")); }));
  window().type(QStringLiteral("Ideas"));
  window().press(Qt::Key_Return);
  EXPECT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));
  ASSERT_EQ(calls_named("create_note"), std::vector<std::string>{"root, Ideas.md, "});
  // The test asks only that something is selected, since it was started with an empty tree and has
  // no id of its own to compare with.
  EXPECT_TRUE(sheet_settles([&] { return !controller_.property("selectedItemId").toString().isEmpty(); }));
}

TEST_F(TreeSheetsViewTest, TabGoesFromTheNameToCancelAndCreateAndBack) {
  ASSERT_NO_FATAL_FAILURE(show());
  controller_.prepareCreateNote(QString());
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeCreateNoteSheet")); }));
  window().type(QStringLiteral("Ideas"));
  // Create is a stop because a name has been typed. The walk begins in the field, so the field
  // comes last.
  EXPECT_EQ(tab_walk(window(), 3),
            (QStringList{"createSheetCancelButton", "createSheetCreateButton", "createSheetField"}));
  window().press(Qt::Key_Tab);
  window().press(Qt::Key_Space);
  EXPECT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));
  EXPECT_TRUE(calls_named("create_note").empty()) << "Space on Cancel creates nothing";
}

struct BlankNameCase {
  const char* name;
  const char* typed;
};

class TreeCreateBlankTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<BlankNameCase> {};

TEST_P(TreeCreateBlankTest, ABlankNameCannotBeCreatedByClickOrReturn) {
  fake_.items = {sheet_folder("f", "Projects")};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* sheet = open_create("newNote");
  ASSERT_NE(sheet, nullptr);
  const QString typed = QString::fromUtf8(GetParam().typed);
  // Tab leaves a field: a tab only comes in pasted.
  if (typed.contains(QLatin1Char('\t'))) {
    // Written to the field directly, the way pasted text arrives whole; a typed tab would move the
    // focus away instead.
    item_named(sheet, QStringLiteral("createSheetField"))->setProperty("text", typed);
  } else {
    window().type(typed);
  }
  QQuickItem* create = item_named(sheet, QStringLiteral("createSheetCreateButton"));
  EXPECT_FALSE(create->isEnabled());
  window().press(Qt::Key_Return);
  // click() waits for the button to be visible, not enabled, so the press really lands on the
  // disabled button.
  window().click(create);
  EXPECT_TRUE(create_sheet_shown());
  EXPECT_EQ(fake_.count("create_note"), 0u);
  // A blank name is not treated as an error to report: the button stays off and no message
  // appears.
  EXPECT_FALSE(visible(item_named(sheet, QStringLiteral("createSheetError"))));
}

INSTANTIATE_TEST_SUITE_P(Names, TreeCreateBlankTest,
                         ::testing::Values(BlankNameCase{"Empty", ""}, BlankNameCase{"Spaces", "   "},
                                           BlankNameCase{"SpacesAndTabs", " \t \t"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeSheetsViewTest, BeforeTheNotesLoadCreateSaysToWaitAndCreatesNothing) {
  // Set before the view is shown, so that the load itself is left waiting. The fixture's
  // destructor answers it.
  fake_.mode = FakeTreeProviders::Mode::held;
  ASSERT_NO_FATAL_FAILURE(show(false));
  controller_.prepareCreateNote(QString());
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeCreateNoteSheet")); }));
  window().type(QStringLiteral("Ideas"));
  window().click(window().item("createSheetCreateButton"));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("createSheetError")); }));
  EXPECT_EQ(text_of(window().item("createSheetError")), QStringLiteral("Please wait for notes to load"));
  EXPECT_EQ(fake_.count("create_note"), 0u);
  // A refusal must not leave the controller marked as busy. The typed name stays too, so it can be
  // sent again once the notes have loaded.
  EXPECT_FALSE(controller_.is_creating_item());
  EXPECT_EQ(text_of(window().item("createSheetField")), QStringLiteral("Ideas"));
}

struct RefusedCase {
  const char* name;
  const char* typed;
  // Tells the two refusals apart: true for one from the provider after it was called, false for
  // one made before any call.
  bool provider_fails;
};

class TreeCreateRefusedTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TreeCreateRefusedTest, ARefusalShowsUnderTheFieldAndKeepsTheNameForAnotherTry) {
  const RefusedCase& shown = GetParam();
  const models::MarblewickError failure{models::MarblewickErrorKind::database, "disk full"};
  // Set before the view is shown, but it names create_note alone, so the load still succeeds.
  if (shown.provider_fails) fake_.fail("create_note", failure);
  fake_.items = {sheet_folder("f", "Projects")};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* sheet = open_create("newNote");
  ASSERT_NE(sheet, nullptr);
  window().type(QString::fromLatin1(shown.typed));
  window().press(Qt::Key_Return);

  QQuickItem* error = item_named(sheet, QStringLiteral("createSheetError"));
  ASSERT_TRUE(sheet_settles([&] { return visible(error); }));
  if (shown.provider_fails) {
    // The expected text comes from the same function that words errors for display, so the test
    // checks that the sheet shows it without repeating the wording.
    const auto message = kit::UserFriendlyError::message(failure);
    EXPECT_EQ(text_of(error), QString::fromUtf8(message.data(), qsizetype(message.size())));
    EXPECT_EQ(fake_.count("create_note"), 1u);
  } else {
    // Checks just that the message names the character at fault in quotes, leaving the rest of the
    // sentence free to change.
    EXPECT_TRUE(text_of(error).contains(QLatin1String("\"/\""))) << text_of(error).toStdString();
    EXPECT_EQ(fake_.count("create_note"), 0u) << "refused before the notebook is asked";
  }
  EXPECT_TRUE(create_sheet_shown());
  EXPECT_EQ(text_of(item_named(sheet, QStringLiteral("createSheetField"))), QLatin1String(shown.typed));
  EXPECT_TRUE(item_named(sheet, QStringLiteral("createSheetCreateButton"))->isEnabled());
  // The one load is the one from show(). A refused creation changed nothing, so the tree must not
  // be read again.
  EXPECT_EQ(fake_.count("load_full_tree"), 1u) << "no reload";
}

INSTANTIATE_TEST_SUITE_P(Names, TreeCreateRefusedTest,
                         ::testing::Values(RefusedCase{"ProviderFailure", "Ideas", true},
                                           RefusedCase{"SlashInTheName", "a/b", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeSheetsViewTest, WhileCreatingBothButtonsAndKeysAreOffAndCreateReadsCreating) {
  fake_.items = {sheet_folder("f", "Projects")};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* sheet = open_create("newNote");
  ASSERT_NE(sheet, nullptr);
  window().type(QStringLiteral("Ideas"));
  // Switched after the load has finished, so that just the creation is left waiting and the sheet
  // stays in its busy state.
  fake_.mode = FakeTreeProviders::Mode::held;
  window().press(Qt::Key_Return);
  QQuickItem* create = item_named(sheet, QStringLiteral("createSheetCreateButton"));
  QQuickItem* cancel = item_named(sheet, QStringLiteral("createSheetCancelButton"));
  ASSERT_TRUE(sheet_settles([&] { return !create->isEnabled(); }));
  EXPECT_EQ(text_of(item_named(create, QStringLiteral("dialogButtonLabel"))), QStringLiteral("Creating..."));
  EXPECT_FALSE(cancel->isEnabled());
  // Both keys are sent while the first creation waits. Had Return gone through, the count below
  // would be 2; had Escape, the sheet would be gone.
  window().press(Qt::Key_Return);
  window().press(Qt::Key_Escape);
  EXPECT_TRUE(create_sheet_shown()) << "Escape does nothing meanwhile";
  EXPECT_EQ(fake_.count("create_note"), 1u);

  // Once the answer arrives the sheet closes by itself, with no further key.
  fake_.answer_all();
  EXPECT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));
}

TEST_F(TreeSheetsViewTest, CancelAndEscapeCloseTheSheetAndTheNextOpeningIsEmpty) {
  fake_.items = {sheet_folder("f", "Projects")};
  // Every creation fails, so each round leaves a typed name and an error message behind for the
  // next opening to have cleared.
  fake_.fail("create_directory", models::MarblewickError{models::MarblewickErrorKind::database, "locked"});
  ASSERT_NO_FATAL_FAILURE(show());
  // Key_unknown is a marker for clicking Cancel and is not sent as a key. The second round's first
  // checks then prove what Cancel cleared. Escape is checked by the sheet and both controller
  // flags being gone.
  for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Escape}) {
    QQuickItem* sheet = open_create("newFolder");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text_of(item_named(sheet, QStringLiteral("createSheetField"))), QString()) << key;
    EXPECT_FALSE(visible(item_named(sheet, QStringLiteral("createSheetError")))) << key;
    window().type(QStringLiteral("Archive"));
    window().press(Qt::Key_Return);
    ASSERT_TRUE(sheet_settles([&] { return visible(item_named(sheet, QStringLiteral("createSheetError"))); }));
    if (key == Qt::Key_unknown) {
      window().click(item_named(sheet, QStringLiteral("createSheetCancelButton")));
    } else {
      window().press(key);
    }
    EXPECT_TRUE(sheet_settles([&] { return !create_sheet_shown(); })) << key;
    EXPECT_FALSE(controller_.showing(TreeSheet::create_note)) << key;
    EXPECT_FALSE(controller_.showing(TreeSheet::create_directory)) << key;
  }
}

struct CreateModeCase {
  const char* name;
  const char* action;
  const char* title;
  const char* subtitle;
  const char* placeholder;
  // Notes get an extension added and folders don't, so the hint belongs to the note sheet alone.
  bool shows_hint;
};

class TreeCreateModeTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<CreateModeCase> {};

TEST_P(TreeCreateModeTest, ShowsTheModesTexts) {
  const CreateModeCase& shown = GetParam();
  fake_.items = {sheet_folder("f", "Projects")};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* sheet = open_create(shown.action);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(text_of(item_named(sheet, QStringLiteral("createSheetTitle"))), QLatin1String(shown.title));
  EXPECT_EQ(text_of(item_named(sheet, QStringLiteral("createSheetSubtitle"))), QLatin1String(shown.subtitle));
  EXPECT_EQ(item_named(sheet, QStringLiteral("createSheetField"))->property("placeholderText").toString(),
            QLatin1String(shown.placeholder));
  EXPECT_EQ(visible(item_named(sheet, QStringLiteral("createSheetHint"))), shown.shows_hint);
  // Checked in both modes: for a folder the hint is hidden but still carries its text.
  EXPECT_EQ(text_of(item_named(sheet, QStringLiteral("createSheetHintText"))),
            QStringLiteral("The .md extension will be added automatically."));
  EXPECT_EQ(sheet->width(), 280.0);
  EXPECT_FALSE(item_named(sheet, QStringLiteral("createSheetCreateButton"))->isEnabled()) << "no name yet";
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeCreateModeTest,
                         ::testing::Values(CreateModeCase{"Note", "newNote", "New Note",
                                                          "Enter a name for the new note", "Note name", true},
                                           CreateModeCase{"Folder", "newFolder", "New Folder",
                                                          "Enter a name for the new folder", "Folder name", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The alerts, presented -------------------------------------------------

struct DeleteAlertCase {
  const char* name;
  const char* row_id;
  const char* title;
  const char* message;
  const char* button;
  const char* call;  // "name(argument)" of the deletion
};

class TreeDeleteAlertTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<DeleteAlertCase> {};

TEST_P(TreeDeleteAlertTest, IsWordedByKindOriginAndAliasAndOnlyItsButtonDeletes) {
  const DeleteAlertCase& shown = GetParam();
  fake_.items = delete_alert_items();
  ASSERT_NO_FATAL_FAILURE(show());
  // Cancels first and confirms second, on the same item. The second round can find the item only
  // if cancelling left it in place.
  for (const bool confirm : {false, true}) {
    ASSERT_TRUE(ask_to_delete(shown.row_id));
    ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
    EXPECT_EQ(alert_title(), QLatin1String(shown.title));
    EXPECT_EQ(text_of(window().item("treeDeleteAlertMessage")), QString::fromUtf8(shown.message));
    EXPECT_EQ(text_of(window().item("treeDeleteAlertConfirm")), QLatin1String(shown.button));
    EXPECT_EQ(text_of(window().item("treeDeleteAlertCancel")), QStringLiteral("Cancel"));
    window().click(window().item(confirm ? "treeDeleteAlertConfirm" : "treeDeleteAlertCancel"));
    EXPECT_TRUE(sheet_settles([&] { return !visible(window().item("treeDeleteAlertMessage")); }));
    EXPECT_FALSE(controller_.showing(TreeSheet::delete_confirmation));
    // The list has been growing since the test began, so exactly one entry after the second round
    // means that Cancel added none.
    const auto calls = deletions();
    EXPECT_EQ(calls, confirm ? std::vector<std::string>{shown.call} : std::vector<std::string>{}) << confirm;
  }
}

// The origin decides the wording. A created note is deleted from disk, while discovered and
// configured ones merely stop being tracked. The name is the alias where there is one, so "found"
// appears as "Plan" and "listed" as "listed.md".
INSTANTIATE_TEST_SUITE_P(
    Items, TreeDeleteAlertTest,
    ::testing::Values(DeleteAlertCase{"Folder", "f", "Delete Folder?",
                                      "This will remove \"Projects\" and everything in it from the notebook. The "
                                      "files will remain on disk.",
                                      "Delete", "delete_directory(f)"},
                      DeleteAlertCase{"CreatedNote", "made", "Permanently Delete File?",
                                      "This will permanently delete \"made.md\" from disk.", "Delete",
                                      "delete_note(made)"},
                      DeleteAlertCase{"DiscoveredNoteByItsAlias", "found", "Remove Tracking?",
                                      "This will stop tracking \"Plan\". The file will remain on disk.", "Remove",
                                      "delete_note(found)"},
                      DeleteAlertCase{"ConfiguredNote", "listed", "Remove Tracking?",
                                      "This will stop tracking \"listed.md\". The file will remain on disk.", "Remove",
                                      "delete_note(listed)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeSheetsViewTest, EscapeClosesTheDeleteAlertWithoutDeleting) {
  fake_.items = delete_alert_items();
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(ask_to_delete("made"));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
  window().press(Qt::Key_Escape);
  EXPECT_TRUE(sheet_settles([&] { return !visible(window().item("treeDeleteAlertMessage")); }));
  EXPECT_FALSE(controller_.showing(TreeSheet::delete_confirmation));
  // No deletion may follow from Escape, and opening the alert once more shows that closing it this
  // way left the controller ready for another request.
  EXPECT_TRUE(deletions().empty());
  // And it opens again the next time.
  ASSERT_TRUE(ask_to_delete("made"));
  EXPECT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
}

TEST_F(TreeSheetsViewTest, TheAlertDeletesTheItemItWasOpenedOnThoughAnotherMenuActionFollowed) {
  fake_.items = delete_alert_items();
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(ask_to_delete("made"));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
  // Points the controller's menu at another note while the alert is still up. The alert must keep
  // to "made" in both its text and its deletion; had it followed the latest action, the call would
  // read "delete_note(found)".
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("found"), QStringLiteral("moveTo"), false));
  controller_.set_showing(TreeSheet::move, false);
  EXPECT_EQ(text_of(window().item("treeDeleteAlertMessage")),
            QStringLiteral("This will permanently delete \"made.md\" from disk."));
  window().click(window().item("treeDeleteAlertConfirm"));
  EXPECT_TRUE(sheet_settles([&] { return !deletions().empty(); }));
  EXPECT_EQ(deletions(), std::vector<std::string>{"delete_note(made)"});
}

TEST_F(TreeSheetsViewTest, TheAlertsShowANameAsItIsNeverAsMarkup) {
  fake_.items = {sheet_folder("f", "<b>Projects</b>")};
  ASSERT_NO_FATAL_FAILURE(show());
  ASSERT_TRUE(ask_to_delete("f"));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
  QQuickItem* message = window().item("treeDeleteAlertMessage");
  // The tags must be part of the text itself, quoted like any other name.
  EXPECT_TRUE(text_of(message).contains(QLatin1String("\"<b>Projects</b>\""))) << text_of(message).toStdString();
  const auto titles = window().all_named("alertDialogTitle");
  ASSERT_EQ(titles.size(), 1u);
  for (QQuickItem* shown : {titles.front(), message}) {
    // The text property holds the tags even when they are drawn as markup, so the format has to be
    // checked as well. A QML Text left at its default would detect the tags and style the name.
    EXPECT_EQ(shown->property("textFormat").toInt(), int(Qt::PlainText)) << shown->objectName().toStdString();
  }
}

struct SyncAlertCase {
  const char* name;
  bool synced;  // what the notebook holds now
  const char* title;
  const char* message;
  const char* button;
  const char* call;
};

class TreeSyncAlertTest : public TreeSheetsViewTest, public ::testing::WithParamInterface<SyncAlertCase> {};

TEST_P(TreeSyncAlertTest, ProposesTheOtherStateAndConfirmSendsIt) {
  const SyncAlertCase& shown = GetParam();
  models::Note note = note_named("plan");
  note.alias = "Plan";
  fake_.items = {TreeItem::note(note)};
  fake_.sync_flags = {{"plan", shown.synced}};
  ASSERT_NO_FATAL_FAILURE(show());
  // The note's sync state arrives separately from the tree, so loading alone doesn't mean that it
  // is known.
  ASSERT_TRUE(sheet_settles([&] { return controller_.note_sync_state("plan").has_value(); }));
  for (const bool confirm : {false, true}) {
    // Passes the state the note has now, and the alert proposes the opposite: for false it offers
    // the upload, and confirming sends "plan, true".
    ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("plan"), QStringLiteral("toggleSync"), shown.synced));
    ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeSyncAlertMessage")); }));
    EXPECT_EQ(alert_title(), QLatin1String(shown.title));
    EXPECT_EQ(text_of(window().item("treeSyncAlertMessage")), QLatin1String(shown.message));
    EXPECT_EQ(text_of(window().item("treeSyncAlertConfirm")), QLatin1String(shown.button));
    window().click(window().item(confirm ? "treeSyncAlertConfirm" : "treeSyncAlertCancel"));
    EXPECT_TRUE(sheet_settles([&] { return !visible(window().item("treeSyncAlertMessage")); }));
    EXPECT_FALSE(controller_.showing(TreeSheet::sync_confirmation));
    // Only a confirmed round has a call to wait for. The cancelled round is compared at once and
    // must still be empty.
    if (confirm) {
      EXPECT_TRUE(sheet_settles([&] { return !calls_named("set_note_sync").empty(); }));
    }
    EXPECT_EQ(calls_named("set_note_sync"), confirm ? std::vector<std::string>{shown.call} : std::vector<std::string>{})
        << confirm;
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, TreeSyncAlertTest,
    ::testing::Values(SyncAlertCase{"LocalNote", false, "Sync to Cloud?",
                                    "This will upload \"Plan\" to the cloud and sync it across your devices.", "Sync",
                                    "plan, true"},
                      SyncAlertCase{"SyncedNote", true, "Keep Local Only?",
                                    "This will remove \"Plan\" from the cloud and keep it only on this device. The "
                                    "local file will not be deleted.",
                                    "Keep Local", "plan, false"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The rename and alias sheets, presented --------------------------------

TEST_F(TreeSheetsViewTest, RenameAndEditAliasPresentTheirSheetsWhichEscapeCloses) {
  fake_.items = {sheet_note("plan")};
  ASSERT_NO_FATAL_FAILURE(show());
  // The rename field starts from the file name, while the alias field starts empty because this
  // note has no alias.
  struct {
    const char* action;
    const char* sheet;
    const char* field;
    const char* field_text;
  } cases[] = {{"rename", "treeRenameSheet", "renameField", "plan.md"},
               {"editAlias", "treeAliasSheet", "aliasField", ""}};
  for (const auto& each : cases) {
    ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("plan"), QLatin1String(each.action), false));
    ASSERT_TRUE(sheet_settles([&] { return visible(window().item(each.sheet)); })) << each.action;
    // Searched for inside the sheet, so a field of that name elsewhere in the window can't be
    // taken for it.
    QQuickItem* field = item_named(window().item(each.sheet), QLatin1String(each.field));
    ASSERT_NE(field, nullptr) << each.field;
    EXPECT_EQ(text_of(field), QLatin1String(each.field_text)) << each.action;
    window().press(Qt::Key_Escape);
    EXPECT_TRUE(sheet_settles([&] { return window().item(each.sheet) == nullptr; })) << each.action;
  }
  // Escape must leave both the name and the alias alone, so neither provider call may appear.
  EXPECT_EQ(fake_.count("rename_note") + fake_.count("set_note_alias"), 0u);
}

// ---- The rows' drag source -------------------------------------------------

// The offscreen platform ends a drag as soon as it starts: the drag itself
// is the row's own tests' and a real display's; here, that every node row
// is a drag source and drop target for its own id, a pinned note not
// draggable, and that clicks still reach the rows beneath.
TEST_F(TreeSheetsViewTest, EveryNodeRowDragsItsOwnIdAndClicksStillReachTheRows) {
  models::Note pinned = note_named("pinned");
  pinned.is_pinned = true;
  fake_.items = {sheet_folder("f", "Projects"), sheet_note("plan", "f"), TreeItem::note(pinned)};
  ASSERT_NO_FATAL_FAILURE(show());
  QQuickItem* folder_row = nullptr;
  // folder_row is refreshed on each poll and so holds the row found by the last one. The tree may
  // have loaded before its rows are drawn.
  ASSERT_TRUE(sheet_settles([&] {
    const auto rows = window().all_named("treeDirectoryRow");
    folder_row = rows.empty() ? nullptr : rows.front();
    return folder_row != nullptr;
  }));
  // One click both selects the folder and opens it. The note inside then joins the pinned one,
  // which makes the two note rows awaited below.
  window().click(folder_row);
  EXPECT_TRUE(sheet_settles([&] { return controller_.property("selectedItemId").toString() == "f"; }));
  ASSERT_TRUE(sheet_settles([&] { return window().all_named("treeNoteRow").size() == 2; })) << "the folder opened";
  // The rows are sorted from the top, and the folder's note lies above the pinned one, so the
  // first is "plan".
  window().click(window().all_named("treeNoteRow").front());
  EXPECT_TRUE(sheet_settles([&] { return controller_.property("selectedItemId").toString() == "plan"; }));

  QStringList sources;
  for (QQuickItem* each : window().all_named("treeRowDragDrop")) {
    EXPECT_EQ(each->property("tree").value<QObject*>(), &controller_);
    // Notes beside each id whether its row can be dragged, so the single comparison below covers
    // ids, order and the pinned exception.
    sources.append(each->property("rowId").toString() + (each->property("draggable").toBool() ? "" : " (fixed)"));
  }
  EXPECT_EQ(sources, (QStringList{"f", "plan", "pinned (fixed)"}));
  EXPECT_FALSE(controller_.active_dragged_node_id().has_value()) << "clicks drag nothing";
}

// ---- Screenshots -----------------------------------------------------------

TEST_F(TreeSheetsViewTest, TheSheetsAndAlertsAreSavedAsScreenshots) {
  fake_.items = delete_alert_items();
  // A folder inside "Projects" is needed for the last alert, where "Projects" is moved into its
  // own subfolder.
  fake_.items.push_back(sheet_folder("s", "Drafts", "f"));
  ASSERT_NO_FATAL_FAILURE(show());

  QQuickItem* sheet = open_create("newNote");
  ASSERT_NE(sheet, nullptr);
  window().type(QStringLiteral("Ideas"));
  window().save_screenshot("tree_create_note_sheet.png");
  window().press(Qt::Key_Escape);
  // Each picture waits for the previous sheet to be gone. Otherwise the old sheet could show in
  // the next grab or take the keys meant for the new one.
  ASSERT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));

  sheet = open_create("newFolder");
  ASSERT_NE(sheet, nullptr);
  // A slash in a name is refused, which brings up the error line for the picture without setting
  // up a failing provider.
  window().type(QStringLiteral("a/b"));
  window().press(Qt::Key_Return);
  ASSERT_TRUE(sheet_settles([&] { return visible(item_named(sheet, QStringLiteral("createSheetError"))); }));
  window().save_screenshot("tree_create_folder_sheet_refused.png");
  window().press(Qt::Key_Escape);
  ASSERT_TRUE(sheet_settles([&] { return !create_sheet_shown(); }));

  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("found"), QStringLiteral("moveTo"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  window().click(move_row(window(), QStringLiteral("Projects")));
  window().save_screenshot("tree_move_sheet.png");
  window().press(Qt::Key_Escape);
  ASSERT_TRUE(sheet_settles([&] { return window().item("treeMoveSheet") == nullptr; }));

  const struct {
    const char* row_id;
    const char* file;
  } deletes[] = {{"f", "tree_delete_folder_alert.png"}, {"found", "tree_remove_tracking_alert.png"}};
  // The folder and the discovered note give the two different wordings, and Escape leaves both
  // items in place for the steps that follow.
  for (const auto& each : deletes) {
    ASSERT_TRUE(ask_to_delete(each.row_id));
    ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeDeleteAlertMessage")); }));
    window().save_screenshot(each.file);
    window().press(Qt::Key_Escape);
    ASSERT_TRUE(sheet_settles([&] { return !visible(window().item("treeDeleteAlertMessage")); }));
  }

  // Passing false gives the alert that offers to upload the note.
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("found"), QStringLiteral("toggleSync"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeSyncAlertMessage")); }));
  window().save_screenshot("tree_sync_alert.png");
  window().press(Qt::Key_Escape);
  ASSERT_TRUE(sheet_settles([&] { return !visible(window().item("treeSyncAlertMessage")); }));

  ASSERT_TRUE(controller_.folderMenuAction(QStringLiteral("f"), QStringLiteral("moveTo")));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeMoveSheet")); }));
  // The subfolder is listed by its path. Moving "Projects" there is refused, and that refusal
  // raises the alert to be pictured.
  window().click(move_row(window(), QStringLiteral("Projects/Drafts")));
  window().click(window().item("moveSheetMoveButton"));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeCannotMoveMessage")); }));
  window().save_screenshot("tree_cannot_move_alert.png");
  window().click(window().item("treeCannotMoveOk"));
  ASSERT_TRUE(sheet_settles([&] { return !visible(window().item("treeCannotMoveMessage")); }));

  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("made"), QStringLiteral("rename"), false));
  ASSERT_TRUE(sheet_settles([&] { return visible(window().item("treeRenameSheet")); }));
  window().save_screenshot("tree_rename_sheet.png");
  // Not waited for, as nothing follows it and the fixture's destructor takes the window down.
  window().press(Qt::Key_Escape);
}

}  // namespace mw::test::tree_sheets_tests
