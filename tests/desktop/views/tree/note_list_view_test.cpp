// The note list as drawn, offscreen: over a provider the test answers, the
// blank, empty, error and list states, the search field and a click; and
// the gallery's page over a real notebook, filled with its sample notes,
// whose clicked note is renamed through the rename sheet.

#include <gtest/gtest.h>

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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/tree/rows/note_list_controller.hpp"
#include "desktop/views/tree/rows/note_list_gallery_host.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/tree/fake_note_list_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace {

using views::tree::NoteListController;
using views::tree::NoteListGalleryHost;

// Draws the note list in a QML window and drives it with mouse and key events, first over a fake
// provider and then over a gallery host with an initialized AppState. ListWindow loads a QML body,
// finds items by name and sends clicks and typing to the window, so input takes the path a user's
// would. Fades, new rows and stored changes need the event loop, so they are polled with
// list_settles, while a click's direct effects are checked at once. The QML reaches the tested
// object by the name subject, so that object has to outlive the window.
template <class Holds>
bool list_settles(Holds holds) {
  return QTest::qWaitFor(holds, 10000);
}

// Id and file name differ by the ".md" ending, so a check can tell which one was used: rows show
// "plot.md" while the select callback reports "plot".
models::Note drawn_note(const std::string& id) {
  models::Note note;
  note.id = id;
  note.name = id + ".md";
  return note;
}

// A window holding `body`, a QML object over the context property `subject`.
class ListWindow {
 public:
  // The QML types are registered and subject is set before the component is created, because
  // imports and bindings are resolved during loading and creation.
  ListWindow(QObject* subject, const char* body) {
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    views::tree::register_tree_views(engine_);
    engine_.rootContext()->setContextProperty(QStringLiteral("subject"), subject);
    QQmlComponent component(&engine_);
    // Compiles the window from memory. The URL names no file to be read; it is the base for
    // relative addresses and the name shown in error messages.
    component.setData(QByteArray("import QtQuick\nimport Marblewick.Kit\nimport Marblewick.Tree\n"
                                 "Window { width: 480; height: 640; visible: true; ") +
                          body + " }",
                      QUrl(QStringLiteral("qrc:/tests/note_list.qml")));
    // create() returns null if the QML has errors. The window then stays null, and the error text
    // is copied here because the component ends with the constructor.
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    // Rendering and input need an exposed window. If the wait runs out, ready() stays false.
    if (window_ != nullptr) exposed_ = QTest::qWaitForWindowExposed(window_);
  }

  // Tests assert this first, since rows() and others use the window pointer without a check of
  // their own.
  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  QQuickItem* item(const char* name) const { return item_named(window_, name); }
  // The row items the list shows now, top to bottom.
  std::vector<QQuickItem*> rows() const {
    std::vector<QQuickItem*> found;
    collect(window_->contentItem(), found);
    // The order of child items says nothing about their place on screen, because a list view
    // creates and reuses row items as it needs them. Sorting by scene position gives the order a
    // user sees.
    std::sort(found.begin(), found.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return found;
  }
  void click(QQuickItem* item) const {
    // A failed ASSERT leaves this function and not the calling test; the failure is recorded and a
    // null item is not used.
    ASSERT_NE(item, nullptr);
    // The middle is taken in the item's own coordinates and then mapped to the scene. A row of 320
    // by 28 at scene position (0, 100) is clicked at (160, 114).
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
  }
  // Sends one key click for each char, so the text should be plain ASCII. The keys go to whichever
  // item has the focus, so a test clicks the field first.
  void type(std::string_view text) const {
    for (const char c : text) QTest::keyClick(window_, c);
  }

 private:
  // Walks the whole tree of visual children depth first. isVisible() is also false under a hidden
  // parent, so the rows of a hidden list are not collected.
  static void collect(QQuickItem* item, std::vector<QQuickItem*>& found) {
    if (item->objectName() == QLatin1String("noteListRow") && item->isVisible()) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, found);
  }

  // The engine is declared before the root object and so destroyed after it, as objects made by an
  // engine must not outlive it. window_ points into root_ and owns nothing.
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

// A placeholder that is meant to show (it may still be fading).
bool shown(QQuickItem* item) { return item != nullptr && item->property("shown").toBool(); }

// A null row gives an empty string, so a missing row fails a comparison instead of ending the test
// run.
QString name_shown(QQuickItem* row) { return row == nullptr ? QString() : row->property("displayName").toString(); }

class NoteListViewTest : public ::testing::Test {
 protected:
  ManualClock clock_;
  ManualViewTimers timers_{clock_};
  FakeNoteListProvider provider_;
  std::vector<std::string> selected_;
  NoteListController controller_{provider_, timers_,
                                 [this](const models::Note& note) { selected_.push_back(note.id); }};
  // Creating the window shows the view, which makes the first load, so the provider already holds
  // one call when a test begins. As the last member, the window is destroyed before the controller
  // its QML uses.
  ListWindow window_{&controller_, "NoteListView { anchors.fill: parent; controller: subject }"};
};

TEST_F(NoteListViewTest, ShowsNothingUntilTheFirstLoadThenTheEmptyState) {
  ASSERT_TRUE(window_.ready()) << window_.error();
  ASSERT_EQ(provider_.calls.size(), 1u) << "shown: the first load";
  // The whole content is transparent, and neither placeholder is meant.
  EXPECT_EQ(window_.item("noteListBody")->opacity(), 0.0);
  EXPECT_FALSE(shown(window_.item("noteListEmpty")));
  EXPECT_FALSE(shown(window_.item("noteListError")));

  provider_.answer_last(FakeNoteListProvider::Notes{});
  EXPECT_TRUE(list_settles([&] { return visible(window_.item("noteListEmpty")); }));
  EXPECT_TRUE(list_settles([&] { return !visible(window_.item("noteListError")); }));
  // The body fades in, so its opacity passes through values between 0 and 1. Polling for exactly
  // 1.0 waits for the end of the fade.
  EXPECT_TRUE(list_settles([&] { return window_.item("noteListBody")->opacity() == 1.0; }));
  EXPECT_EQ(text_of(window_.item("emptyTitle")), QStringLiteral("No Notes Yet"));
  EXPECT_EQ(text_of(window_.item("emptyDescription")), QStringLiteral("Your synced notes will appear here."));

  // Its "Refresh" loads again.
  window_.click(window_.item("emptyAction"));
  // The button's handler runs while the click is delivered, so the new request is there without
  // waiting.
  EXPECT_EQ(provider_.calls.size(), 2u);
}

TEST_F(NoteListViewTest, AFailedLoadShowsTheErrorInPlaceOfTheListAndTryAgainReloads) {
  ASSERT_TRUE(window_.ready()) << window_.error();
  provider_.answer_last(FakeNoteListProvider::Notes{drawn_note("a")});
  // The row item appears after the model has its row, once the view has created it, so it is
  // waited for. The refresh then starts from a list that is really drawn.
  ASSERT_TRUE(list_settles([&] { return window_.rows().size() == 1; }));

  window_.click(window_.item("noteListRefresh"));
  ASSERT_EQ(provider_.calls.size(), 2u);
  const models::MarblewickError failure{models::MarblewickErrorKind::database, "locked"};
  provider_.fail_last(failure);
  ASSERT_TRUE(list_settles([&] { return visible(window_.item("noteListError")); }));
  // The controller keeps its rows behind an error, so the view itself has to hide them.
  EXPECT_FALSE(visible(window_.item("noteListRows")));
  EXPECT_EQ(text_of(window_.item("errorMessage")),
            QString::fromUtf8(std::string(kit::UserFriendlyError::message(failure)).c_str()));

  window_.click(window_.item("errorRetry"));
  ASSERT_EQ(provider_.calls.size(), 3u);
  provider_.answer_last(FakeNoteListProvider::Notes{drawn_note("a"), drawn_note("b")});
  // Both conditions are polled together, because the two rows may be there while the error is
  // still fading out.
  EXPECT_TRUE(list_settles([&] { return window_.rows().size() == 2 && !visible(window_.item("noteListError")); }));
}

TEST_F(NoteListViewTest, TypedTextIsSearchedOnceItSettlesAndAClickSelectsTheRow) {
  ASSERT_TRUE(window_.ready()) << window_.error();
  provider_.answer_last(FakeNoteListProvider::Notes{drawn_note("a")});

  // Gives the field the focus that type() depends on.
  window_.click(window_.item("noteListSearch"));
  window_.type("pl");
  // The view waits on the manual timers, so real time spent drawing cannot start the search early.
  // Both keys fall into one wait and give one search.
  timers_.advance(NoteListController::search_debounce);
  ASSERT_EQ(provider_.calls.size(), 2u);
  EXPECT_EQ(provider_.calls[1].query, std::optional<std::string>("pl"));

  auto pinned = drawn_note("plan");
  pinned.is_pinned = true;
  // "plot" is answered first but "plan" is pinned, so the order of the drawn rows shows that the
  // pin was followed and not just the answer's order.
  provider_.answer_last(FakeNoteListProvider::Notes{drawn_note("plot"), pinned});
  ASSERT_TRUE(list_settles([&] { return window_.rows().size() == 2; }));
  // These item pointers are used again after the click, which relies on a selection changing the
  // rows in place and not building new ones.
  const auto rows = window_.rows();
  EXPECT_EQ(name_shown(rows[0]), QStringLiteral("plan.md"));
  EXPECT_EQ(name_shown(rows[1]), QStringLiteral("plot.md"));

  window_.click(rows[1]);
  EXPECT_EQ(selected_, std::vector<std::string>{"plot"});
  EXPECT_TRUE(list_settles([&] { return rows[1]->property("isSelected").toBool(); }));
  EXPECT_FALSE(rows[0]->property("isSelected").toBool());
}

class NoteListGalleryHostTest : public StateOptionsHome {
 protected:
  ~NoteListGalleryHostTest() override {
    // The host works on *state_, so it has to go before the state does. Both are gone before the
    // base fixture's destructor runs.
    host_.reset();
    state_.reset();
  }

  void start() {
    state_ = std::make_unique<state::AppState>(test_options());
    // The host is built only after initialization has ended well; otherwise the assertion stops
    // here and prints the state's own message.
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    host_ = std::make_unique<NoteListGalleryHost>(*state_);
  }

  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<NoteListGalleryHost> host_;
};

TEST_F(NoteListGalleryHostTest, ThePageListsTheSampleNotesPinnedFirstAndNamesTheClickedOne) {
  start();
  ListWindow window(host_.get(), "NoteListGalleryPage { anchors.fill: parent; host: subject }");
  ASSERT_TRUE(window.ready()) << window.error();
  ASSERT_TRUE(list_settles([&] { return host_->list().has_loaded(); }));

  window.click(window.item("galleryNoteListAddSamples"));
  // Neither condition is enough alone: the rows could appear while the status still says the notes
  // are being added, and the status could change before the rows are drawn.
  ASSERT_TRUE(list_settles([&] {
    return host_->status() != QString::fromUtf8(NoteListGalleryHost::adding_status) && window.rows().size() == 3;
  })) << host_->status().toStdString();
  EXPECT_EQ(host_->status(), QString::fromUtf8(NoteListGalleryHost::added_status));

  const auto rows = window.rows();
  EXPECT_EQ(name_shown(rows[0]), QStringLiteral("Project Plan (Plan)"));
  // The row and the status line name the same note differently: "Project Plan (Plan)" in the list,
  // "Project Plan" once selected.
  window.click(rows[0]);
  EXPECT_EQ(text_of(window.item("galleryNoteListStatus")), QStringLiteral("Selected: Project Plan"));
}

TEST_F(NoteListGalleryHostTest, TheClickedNoteIsRenamedThroughTheSheetAndAPathIsRefused) {
  start();
  ListWindow window(host_.get(), "NoteListGalleryPage { anchors.fill: parent; host: subject }");
  ASSERT_TRUE(window.ready()) << window.error();
  window.click(window.item("galleryNoteListAddSamples"));
  ASSERT_TRUE(list_settles([&] { return window.rows().size() == 3; })) << host_->status().toStdString();
  // Looks through the rows anew on each call, because a reload may replace the row items and leave
  // older pointers useless. Null means that no row shows this name now.
  const auto find_row = [&window](const QString& name) -> QQuickItem* {
    for (QQuickItem* row : window.rows()) {
      if (name_shown(row) == name) return row;
    }
    return nullptr;
  };
  QQuickItem* welcome = find_row(QStringLiteral("Welcome"));
  ASSERT_NE(welcome, nullptr);
  // The id is taken before the rename and stays the same after it, so the stored note can be read
  // back whatever its name is by then.
  const std::string id = welcome->property("noteId").toString().toStdString();
  EXPECT_FALSE(window.item("galleryNoteListRename")->isEnabled()) << "nothing clicked yet";
  window.click(welcome);
  ASSERT_TRUE(list_settles([&] { return window.item("galleryNoteListRename")->isEnabled(); }));
  window.click(window.item("galleryNoteListRename"));
  ASSERT_TRUE(list_settles([&] { return visible(window.item("galleryNoteListRenameSheet")); }));
  const auto retype = [&window](std::string_view text) {
    window.click(window.item("renameField"));
    // Ctrl+A selects the text already in the field, so the typed name replaces it. Without this,
    // the new text would be added to the old.
    QTest::keyClick(window.item("renameField")->window(), Qt::Key_A, Qt::ControlModifier);
    window.type(text);
    QTest::keyClick(window.item("renameField")->window(), Qt::Key_Return);
  };

  retype("a/b");
  EXPECT_TRUE(list_settles([&] { return visible(window.item("renameError")); }));
  EXPECT_TRUE(visible(window.item("galleryNoteListRenameSheet")));
  // Reads the note from the state and not from the screen: a refused name must leave the stored
  // one alone, not just keep the sheet open.
  auto unchanged = wait(state_->load_note(id));
  ASSERT_TRUE(unchanged) << unchanged.error().description();
  EXPECT_EQ(unchanged->name, "Welcome");

  // The sheet is still open after the refusal, so this second try also shows that an error does
  // not block a good name.
  retype("Hello");
  ASSERT_TRUE(list_settles([&] { return !visible(window.item("galleryNoteListRenameSheet")); }))
      << host_->status().toStdString();
  EXPECT_EQ(host_->status(), QString::fromUtf8(NoteListGalleryHost::renamed_status));
  auto renamed = wait(state_->load_note(id));
  ASSERT_TRUE(renamed) << renamed.error().description();
  EXPECT_EQ(renamed->name, "Hello");
  // Polled, because the row takes its new name when the list follows the stored change, which may
  // be after the sheet has closed.
  EXPECT_TRUE(list_settles([&] { return find_row(QStringLiteral("Hello")) != nullptr; }));
}

// The page with its sample notes and the two rows, as PNG files a person
// can look at: under the build tree's screenshots/.
TEST_F(NoteListGalleryHostTest, ThePageAndBothRowsAreSavedAsScreenshots) {
  const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
  // mkpath() also succeeds if the folder is already there, so repeated runs write over their
  // earlier pictures.
  ASSERT_TRUE(QDir().mkpath(folder));
  // A picture of something drawn: more than the background's colours.
  const auto drawn = [](const QImage& image) {
    // Looks at every second pixel both ways, about a quarter of the picture. Smoothed text gives
    // many shades, while a flat fill gives one colour and a null image none, so both of those
    // fail.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    return colours.size() > 8;
  };

  start();
  ListWindow page(host_.get(),
                  "color: Theme.colors.background; NoteListGalleryPage { anchors.fill: parent; host: subject }");
  ASSERT_TRUE(page.ready()) << page.error();
  page.click(page.item("galleryNoteListAddSamples"));
  ASSERT_TRUE(list_settles([&] { return page.rows().size() == 3; })) << host_->status().toStdString();
  page.click(page.rows()[0]);
  QTest::qWait(300);  // the list's fade-in and the selection's
  const QImage whole = page.window()->grabWindow();
  EXPECT_TRUE(drawn(whole));
  EXPECT_TRUE(whole.save(folder + QStringLiteral("/note_list_page.png")));
  // The rows are fetched again after the wait, in case the list has replaced its items since the
  // click.
  QQuickItem* first = page.rows()[0];
  const QRectF row = first->mapRectToScene(QRectF(0, 0, first->width(), first->height()));
  // Item sizes are in logical units but the grabbed picture is in device pixels. At a ratio of 2,
  // a row of 320 by 28 at (0, 100) is cut out at (0, 200) with 640 by 56 pixels.
  const qreal ratio = page.window()->effectiveDevicePixelRatio();
  const QImage note_row = whole.copy(QRectF(row.topLeft() * ratio, row.size() * ratio).toRect());
  EXPECT_TRUE(drawn(note_row));
  EXPECT_TRUE(note_row.save(folder + QStringLiteral("/note_row.png")));

  // The folder row takes nothing from the host: its directory is a plain object written in the
  // QML. The host is passed only because ListWindow needs a subject.
  ListWindow folder_row(host_.get(),
                        "color: Theme.colors.background; DirectoryRow { objectName: \"shotFolder\"; width: 320; "
                        "directory: ({ id: \"d1\", name: \"Projects\" }); isExpanded: true }");
  ASSERT_TRUE(folder_row.ready()) << folder_row.error();
  QQuickItem* directory = folder_row.item("shotFolder");
  ASSERT_NE(directory, nullptr);
  const QImage whole_folder = folder_row.window()->grabWindow();
  // The row lies at the window's origin, so its size alone has to be scaled to device pixels.
  const QImage folder_image =
      whole_folder.copy(QRectF(0, 0, directory->width() * folder_row.window()->effectiveDevicePixelRatio(),
                               directory->height() * folder_row.window()->effectiveDevicePixelRatio())
                            .toRect());
  EXPECT_TRUE(drawn(folder_image));
  EXPECT_TRUE(folder_image.save(folder + QStringLiteral("/directory_row.png")));
}

}  // namespace
}  // namespace mw::test
