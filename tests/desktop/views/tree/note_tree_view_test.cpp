// The sidebar tree as drawn, offscreen, with real clicks: the filter bar and
// the rows under an open folder on their own, then the whole view over a
// NoteTreeController loading from fake providers (answering at once unless
// a test holds them): the fade-in, the empty and error states, the indent,
// both right-click menus and what their entries ask for, the filter chips,
// and screenshots.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QMetaObject>
#include <QMetaProperty>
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
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::test::tree_view_tests {

// Polls `holds` while the event loop keeps running, and returns true on the first poll that holds
// or false after ten seconds. The predicate is called many times, so a lambda may keep state
// between polls, as click_placed and open_menu do to compare one sample with the next.
template <class Holds>
bool view_settles(Holds holds) {
  return QTest::qWaitFor(holds, 10000);
}

// A window holding `body`, QML over the context property `subject`.
class TreeWindow {
 public:
  // Failures are not asserted here. If the QML does not load, window_ stays null and error_ holds
  // the engine's messages, so a test has to check ready() before it touches an item. `subject` may
  // be null, as in the tests of single items that need no controller.
  TreeWindow(QObject* subject, const QByteArray& body) {
    // The modules have to be registered before the component is built, since the imports in its
    // source are resolved then. The context property likewise comes before create(), so that the
    // first evaluation of a binding such as `tree: subject` already finds it.
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    views::tree::register_tree_views(engine_);
    engine_.rootContext()->setContextProperty(QStringLiteral("subject"), subject);
    QQmlComponent component(&engine_);
    component.setData(QByteArray("import QtQuick\nimport Marblewick.Kit\nimport Marblewick.Tree\n"
                                 "Window { width: 420; height: 640; visible: true; ") +
                          body + " }",
                      QUrl(QStringLiteral("qrc:/tests/note_tree.qml")));
    // create() hands over ownership and returns null when the source has errors. root_ keeps the
    // object alive after the local component is gone, and window_ is only a typed view of the same
    // object.
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    // Waits until the window is really exposed. Before that, item geometry may not be final and
    // clicks may not arrive.
    if (window_ != nullptr) exposed_ = QTest::qWaitForWindowExposed(window_);
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }
  [[nodiscard]] QObject* root() const { return root_.get(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickItem* item(const char* name) const { return item_named(window_, name); }

  // Clicks the middle of `item`.
  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) const {
    // A fatal assertion leaves only this function. The test that called it goes on, with the
    // failure recorded.
    ASSERT_NE(item, nullptr);
    // Scene coordinates are the window's own, which mouseClick expects. An item 300 wide and 44
    // high whose top left is at (0, 44) is clicked at (150, 66).
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, button, {}, middle.toPoint());
  }
  // Clicks `item` once it shows and has stopped moving (a view laid out
  // as it fades in).
  void click_placed(QQuickItem* item) const {
    ASSERT_NE(item, nullptr);
    // Starts as an empty rectangle, so the first poll cannot count as still: a rectangle equal to
    // it would have no width. At least two equal samples in a row are needed.
    QRectF last;
    ASSERT_TRUE(view_settles([&] {
      const QRectF now = item->mapRectToScene(item->boundingRect());
      const bool still = item->isVisible() && now == last && now.width() > 0;
      last = now;
      // Leaves time between two samples for an animation to move the item. Without the pause, two
      // polls in quick succession could see the same place in the middle of a movement.
      QTest::qWait(20);
      return still;
    }));
    click(item);
  }

 private:
  // Declared before root_, so it is destroyed after it: the QML objects must go while their engine
  // still exists.
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

// The current theme's colour of that name, as QML reads Theme.colors.
QColor theme_color(const char* name) {
  // Looks the colour up by name through the gadget's meta object. A name that is no property gives
  // an invalid QColor and no error, so a misspelt name shows up as a failed comparison in the
  // test.
  const kit::ThemeColorSet& colors = kit::ThemeManager::shared().colors();
  const QMetaObject& meta = kit::ThemeColorSet::staticMetaObject;
  return meta.property(meta.indexOfProperty(name)).readOnGadget(&colors).value<QColor>();
}

// ---- The filter bar on its own ---------------------------------------------

struct FilterBarCase {
  const char* name;
  const char* workspace;  // QML for the bar's workspace
  const char* tag;        // and its tag
  bool loading;
  // Whether each chip is visible, not whether it exists: the test requires both chip items to be
  // present in each case.
  bool shows_workspace_chip;
  bool shows_tag_chip;
  // This and the two fields below are compared only when shows_workspace_chip is set, so a case
  // without a workspace chip can leave them blank.
  const char* workspace_icon;
  const char* workspace_icon_color;  // a theme colour's name, or "" for the hex below
  const char* workspace_hex;
};

class TreeFilterBarTest : public ::testing::TestWithParam<FilterBarCase> {};

TEST_P(TreeFilterBarTest, ShowsAChipPerPartOfTheFilterAndTheSpinnerWhileLoading) {
  const FilterBarCase& shown = GetParam();
  // The case's strings are pasted into the source as QML expressions. That is why objects are
  // written `({ ... })`: after a binding's colon, a bare brace would be read as the start of a
  // script block instead of an object.
  const QByteArray body = QByteArray("TreeFilterBar { objectName: \"bar\"; width: 400; workspace: ") + shown.workspace +
                          "; tag: " + shown.tag + "; isLoading: " + (shown.loading ? "true" : "false") + " }";
  TreeWindow window(nullptr, body);
  ASSERT_TRUE(window.ready()) << window.error();

  EXPECT_EQ(text_of(window.item("treeFilterLabel")), QStringLiteral("Filtered by:"));
  QQuickItem* workspace_chip = window.item("treeFilterWorkspaceChip");
  QQuickItem* tag_chip = window.item("treeFilterTagChip");
  ASSERT_NE(workspace_chip, nullptr);
  ASSERT_NE(tag_chip, nullptr);
  // isVisible() is the effective visibility, so a hidden ancestor would make a chip count as
  // hidden too.
  EXPECT_EQ(workspace_chip->isVisible(), shown.shows_workspace_chip);
  EXPECT_EQ(tag_chip->isVisible(), shown.shows_tag_chip);
  EXPECT_EQ(window.item("treeFilterSpinner")->isVisible(), shown.loading);
  if (shown.shows_workspace_chip) {
    // Both chips use the same object names for their inner parts, so the title and icon are
    // searched for below the chip in question and not from the window.
    EXPECT_EQ(text_of(item_named(workspace_chip, QStringLiteral("filterChipTitle"))), QStringLiteral("Work"));
    QQuickItem* icon = item_named(workspace_chip, QStringLiteral("filterChipIcon"));
    EXPECT_EQ(icon->property("symbol").toString(), QLatin1String(shown.workspace_icon));
    // A workspace with its own colour is expected to tint its icon with it, #33aa55 in the shared
    // case, while the one without a colour falls back to the theme's primary.
    const QColor expected = *shown.workspace_icon_color != '\0' ? theme_color(shown.workspace_icon_color)
                                                                : QColor(QLatin1String(shown.workspace_hex));
    EXPECT_EQ(icon->property("color").value<QColor>(), expected);
  }
  if (shown.shows_tag_chip) {
    EXPECT_EQ(text_of(item_named(tag_chip, QStringLiteral("filterChipTitle"))), QStringLiteral("urgent"));
    EXPECT_EQ(item_named(tag_chip, QStringLiteral("filterChipIcon"))->property("symbol").toString(),
              QStringLiteral("tag.fill"));
  }
}

// Three combinations: a workspace alone, both parts while loading, and a tag alone. The name of
// each case becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Filters, TreeFilterBarTest,
    ::testing::Values(FilterBarCase{"WorkspaceWithoutColour", "({ id: \"w1\", name: \"Work\", isShared: false })",
                                    "null", false, true, false, "diamond.fill", "primary", ""},
                      FilterBarCase{"SharedColouredWorkspaceAndTagWhileLoading",
                                    "({ id: \"w1\", name: \"Work\", color: \"#33aa55\", isShared: true })",
                                    "({ id: \"t1\", name: \"urgent\", color: \"#ff0000\" })", true, true, true,
                                    "person.3.fill", "", "#33aa55"},
                      FilterBarCase{"TagOnly", "null", "({ id: \"t1\", name: \"urgent\" })", false, false, true, "", "",
                                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The rows under an open folder, on their own ----------------------------

struct PlaceholderCase {
  // The QML type to create. It also serves as the name of the test case, so it has to be unique in
  // the suite.
  const char* type;
  const char* text;
  bool spinner;
};

class FolderPlaceholderRowTest : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(FolderPlaceholderRowTest, ShowsItsLineInItalicTertiaryTextAtLeastFortyFourHigh) {
  const PlaceholderCase& shown = GetParam();
  // Only the width is set, so the height checked below is the one the row gives itself.
  TreeWindow window(nullptr, QByteArray(shown.type) + " { objectName: \"placeholder\"; width: 300 }");
  ASSERT_TRUE(window.ready()) << window.error();
  QQuickItem* text = window.item("folderPlaceholderText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text_of(text), QLatin1String(shown.text));
  EXPECT_TRUE(text->property("font").value<QFont>().italic());
  EXPECT_EQ(text->property("color").value<QColor>(), theme_color("textTertiary"));
  EXPECT_EQ(window.item("folderPlaceholderSpinner")->isVisible(), shown.spinner);
  EXPECT_GE(window.item("placeholder")->height(), 44.0);
  // Lined up with the icons of the rows around it: 8 px margin, 16 px slot, 8 px gap.
  EXPECT_EQ(text->mapToItem(window.item("placeholder"), QPointF(0, 0)).x(), shown.spinner ? 8 + 16 + 8 + 16 + 8 : 32);
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderPlaceholderRowTest,
                         ::testing::Values(PlaceholderCase{"EmptyFolderRow", "Empty", false},
                                           PlaceholderCase{"LoadingFolderRow", "Loading...", true},
                                           PlaceholderCase{"FailedFolderRow", "Couldn't load", false}),
                         [](const auto& info) { return std::string(info.param.type); });

// ---- The whole view over a controller --------------------------------------

using models::TreeItem;
using views::tree::NoteFilter;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeOwnerCallbacks;

// The default parent is the id the fixture gives to the fake's root folder, so an item made
// without a parent lands at the top level.
TreeItem shown_folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  return folder_item(id, name, parent);
}

// Starts from note_named and overrides only the origin and the pin, the two things these tests
// vary. The id doubles as the row id that row() and row_ids() work with.
TreeItem shown_note(const std::string& id, const std::string& folder = "root",
                    models::NoteOrigin origin = models::NoteOrigin::created, bool is_pinned = false) {
  models::Note made = note_named(id, folder);
  made.origin = origin;
  made.is_pinned = is_pinned;
  return TreeItem::note(made);
}

// An entry of an open menu as the user reads it: "-" for a divider, else
// its title, with " (off)" after a disabled one and " !" after a
// destructive one.
QString entry_text(QQuickItem* entry) {
  // Dividers are told apart by the end of their object name, before any title is read. For the
  // rest the marks add up in a fixed order: a title `Sync (loading...)` on a disabled entry reads
  // `Sync (loading...) (off)`.
  if (entry->objectName().endsWith(QLatin1String("Divider"))) return QStringLiteral("-");
  QString text = entry->property("title").toString();
  if (!entry->isEnabled()) text += QStringLiteral(" (off)");
  if (entry->property("isDestructive").toBool()) text += QStringLiteral(" !");
  return text;
}

// Holds a fake that plays the providers, a controller over it, and the window. A test first fills
// fake_ with items, failures or a mode, then calls show(), and from there polls what the view
// draws, since loading and fading go through the event loop.
class NoteTreeViewTest : public ::testing::Test {
 protected:
  NoteTreeViewTest() {
    fake_.root.id = "root";
    fake_.root.name = "Notes";
  }
  ~NoteTreeViewTest() override {
    // The view goes first, so no QML is left bound to the controller. Requests still held are then
    // answered while controller_ and fake_ are both alive, which would no longer be so once the
    // members are being destroyed.
    window_.reset();
    fake_.answer_all();
  }
  NoteTreeViewTest(const NoteTreeViewTest&) = delete;
  NoteTreeViewTest& operator=(const NoteTreeViewTest&) = delete;

  // The view over the controller, shown: its first load starts.
  void show() {
    // What the first load should find must be in fake_ before this call. window() dereferences
    // window_, so it may be used only after it.
    window_ = std::make_unique<TreeWindow>(&controller_, "NoteTreeView { anchors.fill: parent; tree: subject }");
  }
  [[nodiscard]] TreeWindow& window() const { return *window_; }

  // The row item of that row id, while the list shows it.
  [[nodiscard]] QQuickItem* row(const QString& id) const {
    // Looked up anew on each call, and null while the row is not there, so a poll on row() can
    // wait for a row to appear as well as to go.
    QQuickItem* list = window_->item("noteTreeRows");
    if (list == nullptr) return nullptr;
    return find_row(list, id);
  }
  // The row ids the list shows, top to bottom.
  [[nodiscard]] QStringList row_ids() const {
    // Hidden items are left out, so the answer is empty while the list itself is hidden. The order
    // is that on screen, not that of the item tree.
    std::vector<QQuickItem*> found;
    collect(window_->window()->contentItem(), found,
            [](QQuickItem* item) { return item->objectName() == QLatin1String("treeRow"); });
    QStringList ids;
    for (QQuickItem* each : found) ids.append(each->property("rowId").toString());
    return ids;
  }
  // How far the row's content stands in from the list's left edge.
  [[nodiscard]] qreal inset_of(const QString& id) const {
    QQuickItem* shown = row(id);
    QQuickItem* content = shown == nullptr ? nullptr : item_named(shown, QStringLiteral("treeRowContent"));
    // -1 stands for a row or content that was not found. No test expects that value, so a missing
    // row fails the comparison and is not mistaken for an inset of 0.
    if (content == nullptr) return -1;
    // Measured against the list and not the window, so that anything around the list does not add
    // to the indent.
    return content->mapToItem(window_->item("noteTreeRows"), QPointF(0, 0)).x();
  }

  // Right-clicks the row and answers the entries of the menu that opens,
  // once it stands still.
  [[nodiscard]] QStringList open_menu(const QString& id) {
    QQuickItem* shown = row(id);
    // A missing row comes back as a single line of text, so that comparing it with the expected
    // entries prints the reason.
    if (shown == nullptr) return {QStringLiteral("no row ") + id};
    window_->click(shown, Qt::RightButton);
    QStringList last;
    QRectF last_place;
    // The menu counts as still when its texts and the place of its lowest entry are the same in
    // two polls. The result of the wait is not checked: after a timeout the last sample is
    // returned, and the caller's comparison shows what was there.
    view_settles([&] {
      const auto entries = menu_entries();
      QStringList now;
      for (QQuickItem* entry : entries) now.append(entry_text(entry));
      // menu_entries() is sorted by height on screen, so back() is the lowest entry, the one that
      // shifts when the menu moves or entries above it come or go.
      const QRectF place = entries.empty() ? QRectF() : entries.back()->mapRectToScene(entries.back()->boundingRect());
      const bool still = !now.isEmpty() && now == last && place == last_place;
      last = now;
      last_place = place;
      QTest::qWait(20);
      return still;
    });
    return last;
  }
  // Clicks the open menu's entry of that title, then waits for the menu to
  // go.
  void choose(const QString& title) {
    // Compares the bare title, without the marks entry_text adds: `Delete`, not `Delete !`. The
    // menu must already be open, as after open_menu.
    QQuickItem* chosen = nullptr;
    for (QQuickItem* entry : menu_entries()) {
      if (entry->property("title").toString() == title) chosen = entry;
    }
    ASSERT_NE(chosen, nullptr) << title.toStdString();
    window_->click(chosen);
    // Once no entry is left, a later open_menu cannot take the old menu's entries for the new
    // one's. What the entry asks for may still arrive later, so most callers poll for it.
    EXPECT_TRUE(view_settles([&] { return menu_entries().empty(); }));
  }
  [[nodiscard]] std::vector<QQuickItem*> menu_entries() const {
    std::vector<QQuickItem*> found;
    // Searches the whole window and not only the list. Rows are matched by the start of their
    // object name and dividers by the full name, so one search serves the note menu and the folder
    // menu.
    collect(window_->window()->contentItem(), found, [](QQuickItem* item) {
      const QString name = item->objectName();
      return name.startsWith(QLatin1String("noteMenuRow")) || name.startsWith(QLatin1String("folderMenuRow")) ||
             name == QLatin1String("noteMenuDivider") || name == QLatin1String("folderMenuDivider");
    });
    return found;
  }

  // Declared before controller_, which is built on it, and so destroyed after it. One object fills
  // all three provider roles, so its call counts, failures and mode apply whichever role a request
  // comes through.
  FakeTreeProviders fake_{FakeTreeProviders::Mode::immediate};
  NoteTreeController controller_{NoteTreeProviders{fake_, fake_, fake_}, [](const std::string&) { return true; }};

 private:
  // The visible items `wanted` picks, top to bottom.
  template <class Wanted>
  static void collect(QQuickItem* item, std::vector<QQuickItem*>& found, Wanted wanted) {
    // The tree walk gives parents before children, which need not be the order on screen, so the
    // result is sorted by the scene y of each top edge. The sort is stable: items at the same
    // height keep the order of the walk.
    collect_below(item, found, wanted);
    std::stable_sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
  }
  template <class Wanted>
  static void collect_below(QQuickItem* item, std::vector<QQuickItem*>& found, Wanted& wanted) {
    // A hidden item ends the walk for its whole subtree, since nothing below it can be visible.
    if (!item->isVisible()) return;
    if (wanted(item)) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_below(child, found, wanted);
  }
  static QQuickItem* find_row(QQuickItem* item, const QString& id) {
    // The visibility test is part of the match and does not stop the search, so a hidden row with
    // the same id is passed over and a visible one further on is still found.
    if (item->objectName() == QLatin1String("treeRow") && item->property("rowId").toString() == id &&
        item->isVisible()) {
      return item;
    }
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = find_row(child, id)) return found;
    }
    return nullptr;
  }

  // Null until show(). As the last member it is also the first to be destroyed, ahead of the
  // controller its QML refers to.
  std::unique_ptr<TreeWindow> window_;
};

TEST_F(NoteTreeViewTest, ShowsNothingUntilTheFirstLoadThenNoNotesYetWhoseNewNoteTargetsTheRoot) {
  // Holding the answers freezes the view between asking and loading, the only time its blank state
  // can be checked. It has to be set before show(), which starts the load.
  fake_.mode = FakeTreeProviders::Mode::held;
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_EQ(fake_.count("fetch_root_directory"), 1u) << "shown: the first load";
  // The body exists but is fully transparent, and neither the empty nor the error state claims to
  // be shown, so an unfinished load is not presented as an empty tree.
  EXPECT_EQ(window().item("noteTreeBody")->opacity(), 0.0);
  EXPECT_FALSE(window().item("noteTreeEmpty")->property("shown").toBool());
  EXPECT_FALSE(window().item("noteTreeError")->property("shown").toBool());

  fake_.answer_all();
  // Waits for full opacity, the end of the fade-in, and not merely for the first visible frame.
  EXPECT_TRUE(view_settles([&] { return window().item("noteTreeBody")->opacity() == 1.0; }));
  EXPECT_TRUE(visible(window().item("noteTreeEmpty")));
  EXPECT_EQ(text_of(window().item("emptyTitle")), QStringLiteral("No Notes Yet"));
  EXPECT_EQ(text_of(window().item("emptyDescription")), QStringLiteral("Create a note to get started."));
  EXPECT_EQ(text_of(window().item("emptyAction")), QStringLiteral("New Note"));
  EXPECT_EQ(fake_.count("load_full_tree"), 1u) << "one load for one showing";

  window().click_placed(window().item("emptyAction"));
  EXPECT_TRUE(controller_.property("showingCreateNote").toBool());
  EXPECT_EQ(controller_.property("contextDirectoryId").toString(), QStringLiteral("root"));
}

TEST_F(NoteTreeViewTest, AFailedLoadShowsTheMessageAndTryAgainLoadsTheTree) {
  const models::MarblewickError failure{models::MarblewickErrorKind::database, "locked"};
  // The note is there from the start; only the load fails. The retry can therefore show it without
  // any further setup.
  fake_.items = {shown_note("a")};
  fake_.fail("load_full_tree", failure);
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return visible(window().item("noteTreeError")); }));
  // Taken from the same function that words errors for the user, so the test keeps to the right
  // message even if its text is changed.
  const auto message = kit::UserFriendlyError::message(failure);
  EXPECT_EQ(text_of(window().item("errorMessage")), QString::fromUtf8(message.data(), qsizetype(message.size())));
  EXPECT_FALSE(visible(window().item("noteTreeRows")));

  // Must come before the click, or the retry would run into the same failure again.
  fake_.stop_failing();
  window().click_placed(window().item("errorRetry"));
  EXPECT_TRUE(view_settles([&] { return row_ids() == QStringList{QStringLiteral("a")}; }))
      << row_ids().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(view_settles([&] { return !visible(window().item("noteTreeError")); }));
}

TEST_F(NoteTreeViewTest, EachLevelIsIndentedByTwentyPixelsPlaceholdersByTheirOwnDepth) {
  // a > b > c > note n (depth 3); a > e, empty (its placeholder at depth 2).
  fake_.items = {shown_folder("a", "A"),      shown_folder("b", "B", "a"), shown_folder("c", "C", "b"),
                 shown_folder("e", "E", "a"), shown_note("n", "c"),        shown_note("top")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  // Opened by clicks on the folder rows, each level once it shows.
  for (const char* folder : {"a", "b", "c", "e"}) {
    const QString id = QString::fromLatin1(folder);
    // A nested folder has a row only once its parent is open, so each one is awaited before it is
    // clicked. Going in the order a, b, c, e opens every parent before its children.
    ASSERT_TRUE(view_settles([&] { return row(id) != nullptr; })) << folder;
    window().click(row(id));
  }
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("n")) != nullptr && row(QStringLiteral("empty-e")); }))
      << row_ids().join(QLatin1Char(' ')).toStdString();

  const struct {
    const char* row_id;
    // Twenty pixels per level: n lies three folders deep, so 60. The placeholder `empty-e` stands
    // one level below e, which is itself at 20, so 40.
    qreal inset;
  } cases[] = {{"a", 0}, {"top", 0}, {"b", 20}, {"n", 60}, {"empty-e", 40}};
  for (const auto& each : cases) {
    EXPECT_EQ(inset_of(QString::fromLatin1(each.row_id)), each.inset) << each.row_id;
  }
  EXPECT_EQ(text_of(item_named(row(QStringLiteral("empty-e")), QStringLiteral("folderPlaceholderText"))),
            QStringLiteral("Empty"));
  // A click on a row selects it as well as opening it, and e was the last one clicked.
  EXPECT_EQ(controller_.property("selectedItemId").toString(), QStringLiteral("e"));
}

TEST_F(NoteTreeViewTest, TappingAnEmptyFolderAsksForANoteInThatFolder) {
  fake_.items = {shown_folder("e", "E")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("e")) != nullptr; }));
  window().click(row(QStringLiteral("e")));
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("empty-e")) != nullptr; }));

  window().click(row(QStringLiteral("empty-e")));
  EXPECT_TRUE(controller_.property("showingCreateNote").toBool());
  // The target is the folder's own id, not the placeholder's row id `empty-e`.
  EXPECT_EQ(controller_.property("contextDirectoryId").toString(), QStringLiteral("e"));
}

TEST_F(NoteTreeViewTest, TheChevronOnlyOpensAFolderWhileATapOnTheRowAlsoSelectsIt) {
  fake_.items = {shown_folder("f", "Projects"), shown_note("n", "f")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("f")) != nullptr; }));

  // Aims at the toggle itself, while the click further down goes to the middle of the row. The
  // difference between the two targets is what this test is about.
  window().click_placed(item_named(row(QStringLiteral("f")), QStringLiteral("directoryRowToggle")));
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("n")) != nullptr; }));
  EXPECT_TRUE(
      item_named(row(QStringLiteral("f")), QStringLiteral("treeDirectoryRow"))->property("isExpanded").toBool());
  EXPECT_EQ(controller_.property("selectedItemId").toString(), QString()) << "the chevron selects nothing";

  // The folder is open by now, so this click closes it, and its note's row disappears.
  window().click(row(QStringLiteral("f")));
  EXPECT_TRUE(view_settles([&] { return row(QStringLiteral("n")) == nullptr; }));
  EXPECT_EQ(controller_.property("selectedItemId").toString(), QStringLiteral("f"));
  QQuickItem* folder = item_named(row(QStringLiteral("f")), QStringLiteral("treeDirectoryRow"));
  EXPECT_FALSE(folder->property("isExpanded").toBool());
  EXPECT_TRUE(folder->property("isSelected").toBool());
}

struct NoteMenuCase {
  const char* name;
  models::NoteOrigin origin;
  bool sync_lookup_fails;
  // Written in the notation of entry_text, top to bottom with dividers included, so the comparison
  // covers order, grouping and disabled entries at once.
  QStringList entries;
};

// Adds only the parameter interface, because NoteTreeViewTest already derives from
// ::testing::Test. TestWithParam would bring in that base a second time.
class NoteTreeNoteMenuTest : public NoteTreeViewTest, public ::testing::WithParamInterface<NoteMenuCase> {};

TEST_P(NoteTreeNoteMenuTest, ARightClickOnANoteShowsItsMenu) {
  const NoteMenuCase& shown = GetParam();
  fake_.items = {shown_note("a", "root", shown.origin)};
  if (shown.sync_lookup_fails) {
    fake_.fail("is_note_sync_enabled", models::MarblewickError{models::MarblewickErrorKind::database, "busy"});
  }
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("a")) != nullptr; }));
  // Counted before the menu opens, because loading the tree may have asked already. Only the one
  // extra request made by opening the menu is of interest.
  const auto lookups = fake_.count("is_note_sync_enabled");

  EXPECT_EQ(open_menu(QStringLiteral("a")), shown.entries);
  if (shown.sync_lookup_fails) {
    EXPECT_EQ(fake_.count("is_note_sync_enabled"), lookups + 1) << "asked again";
  }
}

// The lists differ in two places: the sync entry, present only while the flag is unknown, and the
// last entry, which is `Remove Tracking` for a discovered note and `Delete` for a created one.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteTreeNoteMenuTest,
    ::testing::Values(
        // The flag is unknown: the loading entry, greyed, whatever the
        // global switch says (off here).
        NoteMenuCase{"SyncStillLoading",
                     models::NoteOrigin::created,
                     true,
                     {"Pin to Top", "Sync (loading...) (off)", "-", "Tags", "Workspaces", "Share to Team", "-",
                      "Version History", "Info", "-", "Rename", "Edit Alias", "Move to...", "-", "Delete !"}},
        // Known, with sync switched off: no sync entry at all.
        NoteMenuCase{"SyncSwitchedOff",
                     models::NoteOrigin::created,
                     false,
                     {"Pin to Top", "-", "Tags", "Workspaces", "Share to Team", "-", "Version History", "Info", "-",
                      "Rename", "Edit Alias", "Move to...", "-", "Delete !"}},
        NoteMenuCase{"DiscoveredNote",
                     models::NoteOrigin::discovered,
                     false,
                     {"Pin to Top", "-", "Tags", "Workspaces", "Share to Team", "-", "Version History", "Info", "-",
                      "Rename", "Edit Alias", "Move to...", "-", "Remove Tracking !"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteTreeViewTest, TagsFromTheMenuAsksForTheTagPickerForThatNote) {
  // Two notes, with the second one clicked, so that a picker opened for the first row's note would
  // fail the test.
  fake_.items = {shown_note("a"), shown_note("b")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("b")) != nullptr; }));
  ASSERT_FALSE(open_menu(QStringLiteral("b")).isEmpty());
  choose(QStringLiteral("Tags"));
  EXPECT_TRUE(view_settles([&] { return controller_.property("showingTagPicker").toBool(); }));
  EXPECT_EQ(controller_.property("contextNote").toMap().value(QStringLiteral("id")).toString(), QStringLiteral("b"));
}

TEST_F(NoteTreeViewTest, AnOwnersTagsCallbackTakesTheNoteInsteadOfThePicker) {
  std::vector<std::string> asked;
  TreeOwnerCallbacks callbacks;
  // Keeps a reference to the local `asked`, so the callback may run only while this test's body
  // does.
  callbacks.on_manage_tags = [&asked](const models::Note& note) { asked.push_back(note.id); };
  controller_.set_owner_callbacks(std::move(callbacks));
  fake_.items = {shown_note("a")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("a")) != nullptr; }));
  ASSERT_FALSE(open_menu(QStringLiteral("a")).isEmpty());
  choose(QStringLiteral("Tags"));
  EXPECT_TRUE(view_settles([&] { return asked == std::vector<std::string>{"a"}; }));
  // With the callback in place the controller's own route stays untouched: no picker is asked for
  // and no context note is set.
  EXPECT_FALSE(controller_.property("showingTagPicker").toBool());
  EXPECT_FALSE(controller_.property("contextNote").isValid());
}

TEST_F(NoteTreeViewTest, PinToTopMovesTheNoteToThePinnedGroupAndOnlyUnpinnedNotesAreDraggable) {
  fake_.items = {shown_folder("f", "F"), shown_note("a"), shown_note("b")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] {
    // Folders come first, then the notes. After the pin the order becomes f, b, a: a pinned note
    // rises above the other notes but stays below the folders.
    return row_ids() == QStringList{"f", "a", "b"};
  })) << row_ids().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(row(QStringLiteral("f"))->property("draggable").toBool());
  EXPECT_TRUE(row(QStringLiteral("b"))->property("draggable").toBool());

  ASSERT_FALSE(open_menu(QStringLiteral("b")).isEmpty());
  choose(QStringLiteral("Pin to Top"));
  EXPECT_TRUE(view_settles([&] {
    return row_ids() == QStringList{"f", "b", "a"};
  })) << row_ids().join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(fake_.count("toggle_note_pin"), 1u);
  EXPECT_FALSE(row(QStringLiteral("b"))->property("draggable").toBool());
  // The first entry follows the note's state. value(0) gives an empty string instead of failing
  // when the list is empty.
  EXPECT_EQ(open_menu(QStringLiteral("b")).value(0), QStringLiteral("Unpin"));
  choose(QStringLiteral("Unpin"));
  EXPECT_TRUE(view_settles([&] { return row(QStringLiteral("b"))->property("draggable").toBool(); }));
}

TEST_F(NoteTreeViewTest, ARightClickOnAFolderShowsTheFolderMenuWhoseNewFolderTargetsIt) {
  fake_.items = {shown_folder("f", "Projects")};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("f")) != nullptr; }));

  EXPECT_EQ(open_menu(QStringLiteral("f")),
            (QStringList{"New Note", "New Folder", "-", "Rename", "Move to...", "-", "Delete !"}));
  choose(QStringLiteral("New Folder"));
  EXPECT_TRUE(view_settles([&] { return controller_.property("showingCreateDirectory").toBool(); }));
  EXPECT_EQ(controller_.property("contextDirectoryId").toString(), QStringLiteral("f"));
  EXPECT_FALSE(controller_.property("showingCreateNote").toBool());
  // Had the folder been opened, its placeholder row `empty-f` would be listed as well.
  EXPECT_TRUE(row_ids() == QStringList{QStringLiteral("f")}) << "a right click opens nothing";
}

TEST_F(NoteTreeViewTest, TheFilterBarShowsBothChipsAndTheSpinnerAndEachChipRemovesItsOwnPart) {
  fake_.items = {shown_note("a")};
  fake_.workspaces = {models::Workspace{"w1", "Work", std::nullopt, std::string("#3366ff"), std::nullopt}};
  fake_.tags = {models::Tag{"t1", "urgent", std::nullopt, std::nullopt, std::nullopt}};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("a")) != nullptr; }));
  EXPECT_FALSE(visible(window().item("noteTreeFilterBar"))) << "no filter, no bar";

  // Switched only after the tree has loaded, so that the lookup started by the filter is the one
  // left waiting and the spinner stays long enough to be seen.
  fake_.mode = FakeTreeProviders::Mode::held;
  controller_.set_active_filter(NoteFilter::for_workspace(fake_.workspaces[0], fake_.tags[0]));
  ASSERT_TRUE(view_settles([&] { return visible(window().item("noteTreeFilterBar")); }));
  EXPECT_TRUE(visible(window().item("treeFilterWorkspaceChip")));
  EXPECT_TRUE(visible(window().item("treeFilterTagChip")));
  EXPECT_TRUE(visible(window().item("treeFilterSpinner"))) << "the workspace's notes are looked up";
  fake_.answer_all();
  EXPECT_TRUE(view_settles([&] { return !visible(window().item("treeFilterSpinner")); }));
  // Back to immediate before the chips are clicked, so that any lookup the changed filter starts
  // is answered without another answer_all().
  fake_.mode = FakeTreeProviders::Mode::immediate;

  // Both chips have a button of this name, so it is searched for inside the chip to be removed.
  window().click_placed(item_named(window().item("treeFilterWorkspaceChip"), QStringLiteral("filterChipRemove")));
  EXPECT_TRUE(view_settles([&] { return !visible(window().item("treeFilterWorkspaceChip")); }));
  EXPECT_FALSE(controller_.active_filter().workspace.has_value());
  ASSERT_TRUE(controller_.active_filter().tag.has_value());
  EXPECT_EQ(controller_.active_filter().tag->id, "t1");
  EXPECT_TRUE(visible(window().item("treeFilterTagChip")));

  window().click_placed(item_named(window().item("treeFilterTagChip"), QStringLiteral("filterChipRemove")));
  EXPECT_TRUE(view_settles([&] { return !visible(window().item("noteTreeFilterBar")); }));
  // Removing the last part leaves the filter inactive, which is also what takes the whole bar
  // away.
  EXPECT_FALSE(controller_.active_filter().is_active());
}

// The tree, a note's menu, a folder's menu and the bar with two chips, as
// PNG files a person can look at: under the build tree's screenshots/.
TEST_F(NoteTreeViewTest, TheTreeItsMenusAndTheFilterBarAreSavedAsScreenshots) {
  // QT_TESTCASE_BUILDDIR is a string literal supplied by the build and is joined to the rest at
  // compile time. mkpath also succeeds when the folder exists, so another run overwrites the
  // earlier pictures.
  const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  // A picture of something drawn: more than the background's colours.
  const auto drawn = [](const QImage& image) {
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough: a quarter of the image, or 210 by 320
    // samples for a grab of 420 by 640.
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    // At least nine different colours are needed, which a window filled with a plain background
    // does not reach.
    return colours.size() > 8;
  };
  const auto save = [&](const char* name) {
    // A fixed pause, since there is no single condition to poll that covers each of the pictures.
    QTest::qWait(300);  // fades and the menu's opening
    const QImage whole = window().window()->grabWindow();
    // These checks do not stop the test, so one bad picture does not prevent the others from being
    // taken.
    EXPECT_TRUE(drawn(whole)) << name;
    EXPECT_TRUE(whole.save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
  };

  // A mix of rows for the picture: an open and a closed folder, notes inside a folder, and a
  // pinned, a tagged and a discovered note at the top level.
  fake_.items = {shown_folder("f", "Projects"),
                 shown_folder("g", "Archive"),
                 shown_note("plan", "f"),
                 shown_note("notes", "f"),
                 shown_note("welcome", "root", models::NoteOrigin::created, true),
                 shown_note("ideas"),
                 shown_note("found", "root", models::NoteOrigin::discovered)};
  fake_.tags = {models::Tag{"t1", "urgent", std::nullopt, std::string("#e5484d"), std::nullopt}};
  fake_.note_tags = {models::NoteTagAssociation{"ideas", fake_.tags}};
  fake_.workspaces = {models::Workspace{"w1", "Work", std::nullopt, std::string("#3366ff"), std::nullopt}};
  show();
  ASSERT_TRUE(window().ready()) << window().error();
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("f")) != nullptr; }));
  window().click(row(QStringLiteral("f")));
  ASSERT_TRUE(view_settles([&] { return row(QStringLiteral("plan")) != nullptr; }));
  save("note_tree.png");

  ASSERT_FALSE(open_menu(QStringLiteral("ideas")).isEmpty());
  save("note_tree_note_menu.png");
  // Escape closes the menu without choosing anything. The wait after it matters, because open_menu
  // would otherwise collect the entries of both menus.
  QTest::keyClick(window().window(), Qt::Key_Escape);
  ASSERT_TRUE(view_settles([&] { return menu_entries().empty(); }));

  ASSERT_FALSE(open_menu(QStringLiteral("g")).isEmpty());
  save("note_tree_folder_menu.png");
  QTest::keyClick(window().window(), Qt::Key_Escape);
  ASSERT_TRUE(view_settles([&] { return menu_entries().empty(); }));

  // Set before the filter, whose lookup is answered at once here. Of the two notes in the
  // workspace, `ideas` also carries the tag and `plan` does not.
  fake_.workspace_note_ids = {{"w1", {"ideas", "plan"}}};
  controller_.set_active_filter(NoteFilter::for_workspace(fake_.workspaces[0], fake_.tags[0]));
  ASSERT_TRUE(view_settles([&] { return visible(window().item("treeFilterTagChip")); }));
  save("note_tree_filter_bar.png");
}

}  // namespace mw::test::tree_view_tests
