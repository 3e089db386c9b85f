// The Sync Conflicts window's view as drawn, offscreen, over its controller
// and a provider that answers when the test says: loading, a row kept
// after its confirmation, and a merge typed, refused and kept in the
// editor.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"
#include "desktop/views/windows/conflicts/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/views/windows/conflicts/fake_conflict_provider.hpp"

namespace mw::views::conflicts {
namespace view_test {
namespace {

using test::click_shown;
using test::shown_item;
using test::text_of;

// `note_name` is left unset, so the row has to make its title from the note's id: the first eight
// characters of "0123456789abcdef" give "Note 01234567...".
models::ConflictInfo unnamed_conflict() {
  models::ConflictInfo made;
  made.id = "a";
  made.note_id = "0123456789abcdef";
  made.local_version = 3;
  made.remote_version = 5;
  made.local_content = "milk\neggs\n";
  made.remote_content = "milk\nbread\n";
  return made;
}

// Loads a small QML window around the view and drives it with real clicks and keys, while the
// provider decides when each call ends.
class ConflictsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both registrations come before the component is given its text, which imports the conflicts
    // module.
    kit::register_kit(engine);
    register_conflict_views(engine);
    // Set before create(), which evaluates the binding `conflicts: subject`.
    engine.rootContext()->setContextProperty(QStringLiteral("subject"), &controller);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Marblewick.Conflicts\n"
        "Window { width: 700; height: 500; visible: true\n"
        "  ConflictsView { anchors.fill: parent; conflicts: subject } }",
        QUrl(QStringLiteral("qrc:/tests/conflicts_view.qml")));
    // create() gives null when the text doesn't compile. A failed ASSERT in SetUp keeps the test
    // body from running, so the bodies may use `window` without checking it.
    root.reset(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override {
    // The window goes first, so that the failures raised by refusing the waiting calls no longer
    // reach a view.
    root.reset();
    provider.refuse_all_waiting();
  }

  // Handles events until the item is shown and gives false after ten seconds. The view changes
  // through its event loop, so looking once right after an action could be too early.
  [[nodiscard]] bool shows(const char* name) const {
    return QTest::qWaitFor([&] { return shown_item(window, name) != nullptr; }, 10000);
  }
  [[nodiscard]] bool hides(const char* name) const {
    return QTest::qWaitFor([&] { return shown_item(window, name) == nullptr; }, 10000);
  }

  test::FakeConflictProvider provider;
  int resolved = 0;
  ConflictsController controller{provider, nullptr, [this] { ++resolved; },
                                 sheets::NoteInfoDates(icu::Locale("en_US"), "UTC")};
  // Declared after the controller, so it is destroyed before the object its context refers to.
  QQmlEngine engine;
  std::unique_ptr<QObject> root;
  QQuickWindow* window = nullptr;
};

TEST_F(ConflictsViewTest, LoadsOnShowingThenAKeptRowGoesOnceConfirmed) {
  // The test never calls load(): showing the view has asked for the list, and just once.
  ASSERT_EQ(provider.lists(), 1U);
  ASSERT_TRUE(shows("conflictsLoading"));
  EXPECT_EQ(text_of(test::item_named(window, "loadingMessage")), "Loading conflicts...");
  EXPECT_EQ(shown_item(window, "conflictsList"), nullptr);

  provider.last_list().answer(std::vector{unnamed_conflict()});
  ASSERT_TRUE(shows("conflictRow_a"));
  EXPECT_EQ(text_of(shown_item(window, "conflictRowTitle")), "Note 01234567...");
  EXPECT_EQ(text_of(shown_item(window, "conflictsTitle")), "Sync Conflicts");

  click_shown(window, "conflictKeepLocal");
  ASSERT_TRUE(shows("conflictsConfirmMessage"));
  EXPECT_EQ(text_of(shown_item(window, "conflictsConfirmMessage")),
            "Your text (your changes to v3) becomes the note's text. The text it holds now (v5) is replaced and "
            "stays in the note's version history.");
  EXPECT_EQ(text_of(shown_item(window, "conflictsConfirmButtonKeep")), "Keep Local");
  click_shown(window, "conflictsConfirmButtonKeep");
  // The click has to pass through the button and the controller before the provider records the
  // call, so the test waits for the record.
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.resolutions.size() == 1; }, 30000));
  EXPECT_EQ(provider.resolutions[0].second, models::ConflictResolution::keepLocal);
  // While the call waits, the row stays in the list and is drawn dimmed.
  EXPECT_DOUBLE_EQ(shown_item(window, "conflictRow_a")->opacity(), 0.6);

  provider.resolve_calls.answer({});
  ASSERT_TRUE(hides("conflictRow_a"));
  ASSERT_TRUE(shows("conflictsEmpty"));
  EXPECT_EQ(text_of(shown_item(window, "emptyTitle")), "No Conflicts");
  EXPECT_EQ(text_of(shown_item(window, "emptyDescription")), "All your notes are in sync.");
  EXPECT_EQ(resolved, 1);
}

TEST_F(ConflictsViewTest, AMergeTypedInTheEditorIsSentAndStaysWhenRefused) {
  provider.last_list().answer(std::vector{unnamed_conflict()});
  click_shown(window, "conflictRowTitle");
  ASSERT_TRUE(shows("conflictDetailMerge"));
  click_shown(window, "conflictDetailMerge");
  // Waits for the detail sheet to go, as the editor opens in its place.
  ASSERT_TRUE(hides("conflictDetailMerge"));
  ASSERT_TRUE(shows("mergeText"));
  QQuickItem* area = shown_item(window, "mergeText");
  EXPECT_EQ(text_of(area), "milk\neggs\n");

  area->forceActiveFocus();
  // Puts the cursor behind the last line feed, so that the typed "tea" makes "milk\neggs\ntea". At
  // another place in the text the comparison below would fail.
  area->setProperty("cursorPosition", area->property("length"));
  // Keys are sent to the window, which hands them to the item with active focus; hence the
  // forceActiveFocus() above.
  for (const char key : std::string("tea")) QTest::keyClick(window, key);
  click_shown(window, "mergeSave");
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.merges.size() == 1; }, 30000));
  EXPECT_EQ(provider.merges[0], std::pair(std::string("a"), std::string("milk\neggs\ntea")));

  const models::MarblewickError refused{models::MarblewickErrorKind::database, "disk I/O error"};
  provider.merge_calls.fail(refused);
  ASSERT_TRUE(shows("conflictsFailureMessage"));
  EXPECT_EQ(text_of(shown_item(window, "conflictsFailureMessage")),
            kit::qt_text(kit::UserFriendlyError::message(refused)));
  click_shown(window, "conflictsFailureButtonOK");
  ASSERT_TRUE(hides("conflictsFailureMessage"));
  // The refused merge leaves the typed text in the editor, ready to be sent again.
  EXPECT_EQ(text_of(shown_item(window, "mergeText")), "milk\neggs\ntea");
  EXPECT_EQ(resolved, 0);
}

}  // namespace
}  // namespace view_test
}  // namespace mw::views::conflicts
