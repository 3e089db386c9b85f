// The kit gallery's editor page over a real notebook: a note opened by its
// id shows in the editor screen; an id that names no note says so and
// leaves the open one; a second note takes the first one's place.

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/app/editor_gallery.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

// Drives a real window by mouse and key events over a notebook kept on disk. A test first writes
// its notes through a short-lived core object, then starts the state over the same config
// directory, builds the gallery over the state and loads the window over the gallery. Outcomes are
// read from the window's items, from the note's controller, and from the stored note or its file.
// Much of the work ends in the event loop, so a check on it polls through settles instead of
// looking once. Two derived fixtures add what the rendered rows and the note menu need.
QT_BEGIN_NAMESPACE
// Failures show the text rather than its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace mw::test {
namespace {

using views::editor::NoteEditorController;

// The length comes from the view, so the text needs no terminating null.
QString gallery_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Polls `holds` through the event loop until it holds, for up to 10 s.
template <class Holds>
bool settles(Holds holds) {
  // The condition is tried at once and then again between turns of the event loop, so it must bear
  // being run many times. A false return means the time ran out, and the caller has to check it.
  return QTest::qWaitFor(holds, 10000);
}

struct MadeNote {
  // Empty when the note could not be made.
  std::string id;
  // The text the editor shows: the note's own, without its id block.
  QString shown;
};

// Starting is left to each test rather than to a SetUp, because notes have to be made before the
// state opens the notebook, and one test starts with options that fail.
class EditorGalleryTest : public StateOptionsHome {
 protected:
  ~EditorGalleryTest() override {
    // The window reads the gallery, the gallery's editor the state.
    engine_.reset();
    gallery_.reset();
    state_.reset();
    // The members would be destroyed in this same order by themselves, but only after this body.
    // The explicit resets let this call run when all three are gone and the base fixture is still
    // whole.
    settle_waiting_calls();
  }

  // A note with `text`, made through a core object of its own, which lets
  // the notebook go before the state opens it.
  MadeNote made_note(const std::string& name, const std::string& text) {
    bridge::MarblewickCore core;
    EXPECT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto root = wait(core.get_root_directory());
    // An ASSERT returns without a value and so cannot stand in a function that returns a note.
    // EXPECT followed by an early return does that work here, and the caller gets an empty
    // MadeNote.
    EXPECT_TRUE(root);
    if (!root) return {};
    auto made = wait(core.create_note(root->id, name, note_file(name)));
    // The streamed part is evaluated only when the check fails, so error() is not read from a
    // result that holds a note.
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    EXPECT_TRUE(wait(core.update_note_content(made->id, text)));
    // Read back rather than taken from `text`, so that tests compare the editor with what the
    // notebook itself gives for display.
    auto shown = wait(core.get_display_content(made->id));
    EXPECT_TRUE(shown);
    return {made->id, shown ? QString::fromStdString(shown->display) : QString()};
  }

  // The state over `options`, started up, and the gallery's window over it.
  void start(state::AppStateOptions options) {
    state_ = std::make_unique<state::AppState>(std::move(options));
    // Success is not checked here, since the test of a notebook that does not open comes through
    // this overload too. The overload without arguments makes that check.
    wait(state_->initialize());
    gallery_ = std::make_unique<shell::EditorGallery>(*state_, nullptr, config_dir());
    engine_ = std::make_unique<QQmlApplicationEngine>();
    window_ = shell::load_kit_gallery(*engine_, *gallery_);
    ASSERT_NE(window_, nullptr);
    window_->requestActivate();
    // Clicks are sent to places in the window, so it has to be on screen before a test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  void start() {
    start(test_options());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }

  // A click in the middle of `item`.
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // The item may be nested at any depth, so its middle is mapped to the scene, whose coordinates
    // the click uses. An item of 100 by 40 with its corner at (10, 20) is clicked at (60, 40).
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
  }

  // Qt's keyClicks takes widgets only: one key per (ASCII) character.
  void type_text(std::string_view text) {
    for (const char c : text) QTest::keyClick(window_, c);
  }

  // What the page's loader shows: its screen's controller, or null.
  [[nodiscard]] QObject* shown_controller() const {
    // Goes by way of the page's items and not through gallery_->controller(), so a test can
    // compare the two and see that the page took up the gallery's current editor. No loader, an
    // empty loader and a screen without a controller all give null.
    QQuickItem* loader = item_named(window_, "galleryEditorLoader");
    if (loader == nullptr) return nullptr;
    auto* screen = loader->property("item").value<QObject*>();
    return screen == nullptr ? nullptr : screen->property("controller").value<QObject*>();
  }

  // The note opened, and its editor once it holds the note's text.
  NoteEditorController* opened(const MadeNote& note) {
    gallery_->open(gallery_qt(note.id));
    // A controller alone is not enough: the previous note's may still be there, hence the id, and
    // a new one may still be loading its text. After a timeout the failure is recorded and
    // whatever controller there is, perhaps null, is returned, so callers check it before use.
    EXPECT_TRUE(settles([&] {
      return gallery_->controller() != nullptr && gallery_->controller()->current_note().id == note.id &&
             !gallery_->controller()->is_loading();
    })) << gallery_->status().toStdString();
    return gallery_->controller();
  }

  // This and the next two are declared in the order they are built, each over the one before, so
  // that destruction runs the other way.
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<shell::EditorGallery> gallery_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  // Borrowed from the loading call and never deleted here; null until start has run.
  QQuickWindow* window_ = nullptr;
};

TEST_F(EditorGalleryTest, AnIdTypedOnTheEditorPageOpensTheNoteInTheEditorScreen) {
  const MadeNote note = made_note("Plan", "# Plan\n\nFirst line\n");
  // Guards the comparison further down: were the display text empty, an editor that had loaded
  // nothing would match it.
  ASSERT_TRUE(note.shown.contains(QStringLiteral("First line"))) << note.shown.toStdString();
  start();
  click(item_named(window_, "galleryEditorTab"));
  ASSERT_TRUE(settles([this] { return visible(item_named(window_, "galleryEditorPage")); }));
  EXPECT_FALSE(visible(item_named(window_, "galleryComponents")));
  QQuickItem* field = item_named(window_, "galleryNoteId");
  ASSERT_NE(field, nullptr) << "a gallery with a notebook has the id field";
  EXPECT_FALSE(visible(item_named(window_, "galleryEditorStatus"))) << "nothing to say yet";

  // Connected before the id is entered, so that the first change is caught. The list is later
  // compared whole: the opening text, then empty, with no further notice before, between or after
  // them.
  QStringList statuses;
  QObject::connect(gallery_.get(), &shell::EditorGallery::statusChanged, gallery_.get(),
                   [&] { statuses << gallery_->status(); });

  // Spaces around a pasted id do not count; Return in the field opens.
  click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  field->setProperty("text", QStringLiteral("  %1 \t").arg(gallery_qt(note.id)));
  QTest::keyClick(window_, Qt::Key_Return);
  ASSERT_TRUE(settles([this] { return gallery_->controller() != nullptr; })) << gallery_->status().toStdString();
  NoteEditorController* editor = gallery_->controller();
  EXPECT_EQ(editor->current_note().id, note.id);
  // The controller can be there before its text, so the content is polled although the id was
  // checked at once.
  EXPECT_TRUE(settles([&] { return editor->content() == note.shown; })) << editor->content().toStdString();
  EXPECT_FALSE(editor->has_load_error());
  EXPECT_EQ(statuses, QStringList({QString::fromUtf8(shell::EditorGallery::opening_status), QString()}));
  EXPECT_EQ(text_of(item_named(window_, "galleryEditorStatus")), "");
  // The screen on the page holds this controller.
  EXPECT_TRUE(settles([&] { return shown_controller() == editor; }));
}

TEST_F(EditorGalleryTest, AnIdThatNamesNoNoteSaysSoAndKeepsTheOpenEditor) {
  const MadeNote note = made_note("Plan", "Kept open\n");
  start();
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  QPointer<NoteEditorController> kept(editor);

  constexpr const char* unknown_id = "5a1f0c9e-8d2b-4c3a-9e7f-0b1c2d3e4f50";
  // The sentence for the notebook's own answer to reading a note it lacks.
  auto missing = wait(state_->load_note(unknown_id));
  ASSERT_FALSE(missing.has_value());
  // Built from the error the state gives for the same id, so the test follows the wording of that
  // sentence instead of fixing it. The two blank ids have no such answer to read and are compared
  // with a literal.
  const QString missing_sentence = gallery_qt(kit::UserFriendlyError::message(missing.error()));
  struct Case {
    const char* id;
    QString sentence;
  } const cases[] = {
      {"", QStringLiteral("Please check your input and try again.")},
      {"  \t ", QStringLiteral("Please check your input and try again.")},
      {unknown_id, missing_sentence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    gallery_->open(QString::fromUtf8(c.id));
    // Waits for the status to leave the opening text, which covers both an answer given at once
    // and one that comes after a read of the notebook.
    EXPECT_TRUE(settles([&] { return gallery_->status() != QString::fromUtf8(shell::EditorGallery::opening_status); }));
    EXPECT_EQ(gallery_->status(), c.sentence);
    EXPECT_FALSE(gallery_->status().isEmpty());
    EXPECT_EQ(text_of(item_named(window_, "galleryEditorStatus")), c.sentence);
    EXPECT_EQ(gallery_->controller(), kept.data());
    // If the editor had been let go and the gallery held none, both sides of the check above would
    // be null and equal. This one tells that case apart.
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(shown_controller(), static_cast<QObject*>(kept.data()));
    EXPECT_EQ(kept->content(), note.shown);
  }
}

TEST_F(EditorGalleryTest, ASecondNoteReleasesTheFirstEditorAfterItsEditsAreWritten) {
  const MadeNote first = made_note("First", "First note\n");
  const MadeNote second = made_note("Second", "Second note\n");
  start();
  QPointer<NoteEditorController> first_editor(opened(first));
  ASSERT_FALSE(first_editor.isNull());
  first_editor->edit(first.shown + QStringLiteral("Typed before leaving\n"), 0);
  ASSERT_TRUE(first_editor->has_unsaved_changes());

  // Between the two the page shows no screen: the first one is taken down
  // before the second controller comes.
  std::vector<bool> screen_shown_while_no_editor;
  // Connected after the first note is open, so its arrival is not recorded. The lambda runs while
  // the signal is being sent and sees the page as it is at that moment; notices that come with an
  // editor in place are passed over.
  QObject::connect(gallery_.get(), &shell::EditorGallery::editorChanged, gallery_.get(), [&] {
    if (gallery_->editor() != nullptr) return;
    QQuickItem* loader = item_named(window_, "galleryEditorLoader");
    screen_shown_while_no_editor.push_back(loader != nullptr && loader->property("item").value<QObject*>() != nullptr);
  });
  NoteEditorController* second_editor = opened(second);
  // One entry means the gallery was without an editor exactly once during the change, and false
  // means the loader had already dropped its screen by then.
  EXPECT_EQ(screen_shown_while_no_editor, std::vector<bool>{false});
  ASSERT_NE(second_editor, nullptr);
  EXPECT_NE(second_editor, first_editor.data());
  // The QPointer turns null when the controller is destroyed, which may happen in a later turn of
  // the event loop, hence the polling.
  EXPECT_TRUE(settles([&] { return first_editor.isNull(); })) << "the first controller is let go";
  EXPECT_EQ(second_editor->content(), second.shown);
  EXPECT_TRUE(settles([&] { return shown_controller() == second_editor; }));
  // Leaving the first note wrote what was typed into it.
  EXPECT_TRUE(settles([&] { return read_file(note_file("First")).find("Typed before leaving") != std::string::npos; }))
      << read_file(note_file("First"));
  EXPECT_EQ(read_file(note_file("Second")).find("Typed before leaving"), std::string::npos);
}

TEST_F(EditorGalleryTest, ANotebookThatDoesNotOpenIsNamedOnTheEditorPage) {
  state::AppStateOptions options = test_options();
  // Without a config directory the state does not initialize, which is the condition this test
  // needs.
  options.paths.config_dir = std::nullopt;
  start(std::move(options));
  ASSERT_FALSE(state_->is_initialized());
  const auto why = state_->error_message();
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(gallery_->status(), QString::fromStdString(*why));
  EXPECT_EQ(text_of(item_named(window_, "galleryEditorStatus")), QString::fromStdString(*why));

  gallery_->open(QStringLiteral("5a1f0c9e-8d2b-4c3a-9e7f-0b1c2d3e4f50"));
  // Checked straight after open with no polling, so the refusal has to be in place when open
  // returns.
  EXPECT_EQ(gallery_->status(), QString::fromStdString(*why)) << "opening still says why nothing can open";
  EXPECT_EQ(gallery_->editor(), nullptr);
  // The components' page is untouched by it.
  EXPECT_NE(item_named(window_, "galleryComponents"), nullptr);
  EXPECT_NE(item_named(window_, "monoSample"), nullptr);
}

// The editor as a person uses it: typed into, a word made bold with Ctrl+B,
// saved with Ctrl+S; then a newer version written elsewhere under unsaved
// edits, which Ctrl+S must not overwrite.
TEST_F(EditorGalleryTest, TypedTextMadeBoldAndSavedByKeysAndANewerVersionIsNeverOverwritten) {
  const MadeNote note = made_note("Groceries", "# Groceries\n\nbuy milk\n");
  start();
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  // Taken before any typing, as the base for counting the versions that the save makes.
  const auto version = wait(state_->load_note(note.id));
  ASSERT_TRUE(version);

  QQuickItem* text = item_named(window_, "rawTextArea");
  ASSERT_TRUE(settles([&] { return visible(text); }));
  click(text);
  ASSERT_TRUE(settles([&] { return text->hasActiveFocus(); }));
  // Ctrl+End goes to the empty line after the last newline, Up to the "buy milk" line and End to
  // its end. Typing there gives "buy milk and eggs", and Ctrl+Shift+Left then selects "eggs" for
  // the bold key.
  QTest::keyClick(window_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(window_, Qt::Key_Up);
  QTest::keyClick(window_, Qt::Key_End);
  type_text(" and eggs");
  QTest::keyClick(window_, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(window_, Qt::Key_B, Qt::ControlModifier);
  // The selection stays on the word and does not take in the asterisks put around it.
  EXPECT_EQ(text->property("selectedText").toString(), QStringLiteral("eggs"));
  QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);

  ASSERT_TRUE(settles([&] { return editor->saved_text_visible(); }));
  EXPECT_NE(read_file(note_file("Groceries")).find("buy milk and **eggs**\n"), std::string::npos)
      << read_file(note_file("Groceries"));
  const auto saved = wait(state_->load_note(note.id));
  ASSERT_TRUE(saved);
  // Exactly one more: the typing, the bold and Ctrl+S together make a single version. A save at
  // any step before would raise the number further.
  EXPECT_EQ(saved->version_number, version->version_number + 1);

  // Unsaved edits here; meanwhile another window writes a newer version.
  type_text(" and bread");
  ASSERT_TRUE(editor->has_unsaved_changes());
  // The text written here is in display form; restore_content turns it into the note's full text,
  // which is what save_content is given.
  const auto full = wait(state_->restore_content(note.id, "# Groceries\n\nbuy milk, written elsewhere\n"));
  ASSERT_TRUE(full);
  // Names the version the editor has just saved, so this write is accepted. The editor's unsaved
  // text then rests on a version that is no longer the newest, and its next save meets the
  // conflict.
  ASSERT_TRUE(wait(state_->save_content(note.id, *full, saved->version_number, std::nullopt, false, false)));

  QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return editor->has_conflict(); }));
  EXPECT_TRUE(visible(item_named(window_, "noteEditorConflict")));
  EXPECT_TRUE(editor->has_unsaved_changes()) << "the text stays here, unsaved";
  EXPECT_NE(read_file(note_file("Groceries")).find("written elsewhere"), std::string::npos)
      << read_file(note_file("Groceries"));
  // Needed beside the check above, since a merge of both texts would pass that one alone.
  EXPECT_EQ(read_file(note_file("Groceries")).find("and bread"), std::string::npos);
}

// The rendered mode by real keys and clicks: rows edited in place, the
// markdown under them kept, and pictures of both modes.
class EditorGalleryRenderedTest : public EditorGalleryTest {
 protected:
  [[nodiscard]] QQuickItem* row_field(int index) {
    QQuickItem* list = item_named(window_, "renderedRows");
    if (list == nullptr) return nullptr;
    QQuickItem* row = nullptr;
    // A list view builds items only for rows in or near view, so null can mean a row scrolled away
    // or not built yet. Callers poll for the row or check the pointer.
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row == nullptr ? nullptr : item_named(row, QStringLiteral("blockTextEdit"));
  }
  // A click just after the field's character `position`.
  void click_at(QQuickItem* field, int position) {
    ASSERT_NE(field, nullptr);
    QRectF place;
    // Gives the caret's rectangle at that position, and the click goes to its left edge at half
    // its height. In "a **b** c" position 1 lies after the "a", so an "x" typed there gives "ax";
    // a position equal to the length is the end of the text.
    QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, position));
    const QPointF point = field->mapToScene(QPointF(place.x(), place.y() + place.height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, point.toPoint());
    // Keys go to whatever has the focus, so typing must not start before the field has it.
    ASSERT_TRUE(settles([&] { return field->hasActiveFocus(); }));
  }
  void save_picture(const char* name) {
    // Past the editor's fade-in after a load.
    QTest::qWait(400);
    // mkpath also succeeds when the folder is already there. The pictures are for looking at: a
    // test checks that they were written, not what they show.
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(window_->grabWindow().save(folder + QLatin1Char('/') + QLatin1String(name)));
  }
};

TEST_F(EditorGalleryRenderedTest, RowsEditedInPlaceKeepEveryOtherLineOfTheSavedFile) {
  const MadeNote note = made_note("Rendered", "a **b** c\n- first item\n\nlast line\n");
  start();
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(window_, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "renderedEditor")) && row_field(3) != nullptr; }));
  EXPECT_FALSE(editor->is_raw_source_mode());

  click_at(row_field(0), 1);
  type_text("x");
  QQuickItem* bullet = row_field(1);
  ASSERT_NE(bullet, nullptr);
  click_at(bullet, bullet->property("length").toInt());
  QTest::keyClick(window_, Qt::Key_Return);
  // The new item takes the focus once the rows follow.
  ASSERT_TRUE(settles([&] { return row_field(2) != nullptr && row_field(2)->hasActiveFocus(); }));
  type_text("second");
  // Return added a row at 2, so the blank line moved from 2 to 3 and "last line" to 4. The heading
  // is therefore typed into the blank line, which is why no empty line is left in the expected
  // file.
  click_at(row_field(3), 0);
  type_text("# Heading");
  ASSERT_TRUE(settles([&] { return editor->content().contains(QStringLiteral("# Heading")); }))
      << editor->content().toStdString();
  save_picture("editor_rendered.png");

  QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return editor->saved_text_visible(); }));
  const std::string file = read_file(note_file("Rendered"));
  // Searched for rather than compared whole, because the file also carries the id block that the
  // editor does not show.
  EXPECT_NE(file.find("ax **b** c\n- first item\n- second\n# Heading\nlast line\n"), std::string::npos) << file;

  QTest::keyClick(window_, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "rawTextArea")); }));
  // Back in raw mode, the text area must show the same text the controller holds after the edits
  // made in the rows.
  EXPECT_EQ(text_of(item_named(window_, "rawTextArea")), editor->view_text());
  save_picture("editor_raw.png");
}

TEST_F(EditorGalleryRenderedTest, EveryKindHasItsRowAndATickAndATableCellChangeOnlyTheirLines) {
  const std::string fixture =
      "# Every kind\n\nA paragraph with **bold**, *italic*, `code` and a [link](https://example.org).\n\n"
      "- bullet item\n1. numbered item\n- [ ] task item\n> a quote\n> [!NOTE] A callout\n    indented code\n"
      "```js\nlet x = 1\n```\n[^1]: a footnote\n\n| Name | Qty |\n|:-----|----:|\n| milk | 2 |\n\n"
      "![picture](pic.png)\n\n---\nlast line\n";
  const MadeNote note = made_note("Kinds", fixture);
  start();
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(window_, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "renderedEditor")); }));
  save_picture("rendered_every_kind.png");
  QQuickItem* list = item_named(window_, "renderedRows");
  ASSERT_NE(list, nullptr);
  // The note may be taller than the window, and one picture shows only what is in view, so a
  // second is taken from the end.
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  save_picture("rendered_every_kind_end.png");
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");

  // The task item's circle, by a click.
  QQuickItem* box = nullptr;
  ASSERT_TRUE(settles([&] {
    // Looked up afresh on each try, since the list may replace its row items while it scrolls or
    // follows a change.
    box = item_named(list, QStringLiteral("checkButton"));
    return visible(box);
  }));
  click(box);
  ASSERT_TRUE(settles([&] { return editor->content().contains(QStringLiteral("- [x] task item")); }))
      << editor->content().toStdString();

  // The table's cell, through its source: a click opens it, caret at its end.
  QQuickItem* table = nullptr;
  // The table's item exists only once its row is near the view, so the list is scrolled row by
  // row, each put at the top, until it is found. The bound of 40 lies above the fixture's 23
  // lines, so the loop reaches the end of the note before it gives up.
  for (int row = 0; row < 40 && table == nullptr; ++row) {
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
    table = item_named(list, QStringLiteral("tableClickArea"));
  }
  ASSERT_TRUE(settles([&] { return visible(table); }));
  click(table);
  QQuickItem* source = nullptr;
  ASSERT_TRUE(settles([&] {
    source = item_named(list, QStringLiteral("tableSource"));
    QQuickItem* field = source == nullptr ? nullptr : item_named(source, QStringLiteral("blockTextEdit"));
    return field != nullptr && field->hasActiveFocus();
  }));
  // The caret starts after "| milk | 2 |". Two steps left pass the bar and the space and leave it
  // just behind the 2, which Backspace removes and "3" replaces.
  QTest::keyClick(window_, Qt::Key_Left);
  QTest::keyClick(window_, Qt::Key_Left);
  QTest::keyClick(window_, Qt::Key_Backspace);
  type_text("3");
  QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(settles([&] { return editor->saved_text_visible(); }));

  std::string expected = fixture;
  // The lengths 15 and 12 are those of the searched texts, so just those two lines change. The
  // file must then hold all the rest of the fixture unaltered, which shows that neither edit
  // rewrote its neighbours.
  expected.replace(expected.find("- [ ] task item"), 15, "- [x] task item");
  expected.replace(expected.find("| milk | 2 |"), 12, "| milk | 3 |");
  const std::string file = read_file(note_file("Kinds"));
  EXPECT_NE(file.find(expected), std::string::npos) << file;
}

// More Options, by real clicks: the toolbar's button, then a row of the
// note menu it opens.
class EditorGalleryMenuTest : public EditorGalleryTest {
 protected:
  void choose_from_menu(const char* row) {
    click(item_named(window_, "toolbar_moreOptions"));
    click_when_placed(row);
  }
  // The menu sizes itself to its rows once it shows: the click waits until
  // the row stays where it is.
  void click_when_placed(const char* row) {
    QQuickItem* popup_row = nullptr;
    QRectF last;
    ASSERT_TRUE(settles([&] {
      popup_row = item_named(window_, row);
      if (!visible(popup_row)) return false;
      const QRectF now = popup_row->mapRectToScene(QRectF(0, 0, popup_row->width(), popup_row->height()));
      // Two readings in a row must agree. A row not laid out yet can measure nothing and equal the
      // empty rectangle that `last` starts with, so a width above zero is asked for as well.
      const bool still = now == last && now.width() > 0;
      last = now;
      // Leaves time between two readings and lets the layout run on; without it they could agree
      // simply because nothing had moved yet.
      QTest::qWait(20);
      return still;
    })) << row;
    click(popup_row);
  }
  [[nodiscard]] QString menu_label(const char* row) {
    QQuickItem* found = item_named(window_, row);
    // Searched for inside the row, because the label's name is the same whichever row is asked
    // for.
    QQuickItem* label = found == nullptr ? nullptr : item_named(found, QStringLiteral("noteMenuRowLabel"));
    return text_of(label);
  }
};

TEST_F(EditorGalleryMenuTest, PinToTopFromMoreOptionsPinsTheNoteInTheNotebook) {
  const MadeNote note = made_note("Groceries", "buy milk\n");
  start();
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "toolbar_moreOptions")); }));

  choose_from_menu("noteMenuRow_togglePin");
  ASSERT_TRUE(settles([&] {
    // Reads the note from the notebook on each try, so the pin is seen to be stored; that the open
    // editor follows is checked separately.
    auto stored = wait(state_->load_note(note.id));
    return stored && stored->is_pinned;
  }));
  EXPECT_TRUE(settles([&] { return editor->current_note().is_pinned; }));
  EXPECT_FALSE(visible(item_named(window_, "toolbar_noteMenu"))) << "the menu closed on the choice";

  // The menu follows: the next time it offers to unpin.
  click(item_named(window_, "toolbar_moreOptions"));
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "noteMenuRow_togglePin")); }));
  EXPECT_EQ(menu_label("noteMenuRow_togglePin"), QStringLiteral("Unpin"));
}

TEST_F(EditorGalleryMenuTest, SyncChosenFromAMenuReadBeforeAnotherChangeKeepsWhatTheMenuOffered) {
  const MadeNote note = made_note("Groceries", "buy milk\n");
  start();
  // Set before the note is opened, so that the editor reads sync as off and its menu offers to
  // turn it on.
  ASSERT_TRUE(wait(state_->set_note_sync(note.id, false)));
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->is_sync_enabled(), std::optional<bool>(false));

  // Another window turns it on; this editor still offers "Sync".
  ASSERT_TRUE(wait(state_->set_note_sync(note.id, true)));
  click(item_named(window_, "toolbar_moreOptions"));
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "noteMenuRow_toggleSync")); }));
  ASSERT_EQ(menu_label("noteMenuRow_toggleSync"), QStringLiteral("Sync"));
  click_when_placed("noteMenuRow_toggleSync");

  ASSERT_TRUE(settles([&] { return editor->is_sync_enabled() == std::optional<bool>(true); }));
  auto stored = wait(state_->is_note_sync_enabled(note.id));
  ASSERT_TRUE(stored);
  // The notebook already has sync on and the menu still says "Sync". Setting the offered value
  // leaves it on, while flipping the stored one would have turned it off.
  EXPECT_TRUE(*stored) << "the note stays synced, as the menu offered";

  // "Keep Local" takes it out.
  choose_from_menu("noteMenuRow_toggleSync");
  ASSERT_TRUE(settles([&] { return editor->is_sync_enabled() == std::optional<bool>(false); }));
  stored = wait(state_->is_note_sync_enabled(note.id));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(*stored);
}

TEST_F(EditorGalleryMenuTest, DeleteFromMoreOptionsAsksThenRemovesTheNoteAndClosesTheEditor) {
  const MadeNote note = made_note("Groceries", "buy milk\n");
  start();
  click(item_named(window_, "galleryEditorTab"));
  // The controller is expected to go with its note, so it is held by a pointer that turns null
  // instead of one left pointing at a destroyed object.
  QPointer<NoteEditorController> editor(opened(note));
  ASSERT_FALSE(editor.isNull());

  choose_from_menu("noteMenuRow_delete");
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "noteEditorDeleteMessage")); }));
  EXPECT_EQ(text_of(item_named(window_, "noteEditorDeleteMessage")),
            QStringLiteral("This will permanently delete \"Groceries\"."));
  click_when_placed("noteEditorDeleteConfirmButton");

  ASSERT_TRUE(settles([&] { return editor.isNull(); })) << gallery_->status().toStdString();
  EXPECT_EQ(gallery_->controller(), nullptr);
  EXPECT_EQ(gallery_->status(), QString::fromUtf8(shell::EditorGallery::deleted_status));
  EXPECT_FALSE(wait(state_->load_note(note.id)).has_value());
}

TEST_F(EditorGalleryMenuTest, RenameFromMoreOptionsRetitlesTheEditorAndTagsNameTheirSheetToCome) {
  const MadeNote note = made_note("Groceries", "buy milk\n");
  start();
  click(item_named(window_, "galleryEditorTab"));
  NoteEditorController* editor = opened(note);
  ASSERT_NE(editor, nullptr);

  choose_from_menu("noteMenuRow_rename");
  ASSERT_TRUE(settles([&] { return editor->show_rename_sheet(); }));
  QQuickItem* field = nullptr;
  ASSERT_TRUE(settles([&] {
    field = item_named(window_, "renameField");
    return visible(field);
  }));
  // Replaces the whole text of the field at once; typing would add to whatever the sheet had put
  // there.
  field->setProperty("text", QStringLiteral("Shopping"));
  click_when_placed("renameButton");
  ASSERT_TRUE(settles([&] { return editor->title() == QStringLiteral("Shopping"); }));
  EXPECT_FALSE(editor->show_rename_sheet());
  EXPECT_EQ(text_of(item_named(window_, "noteEditorTitle")), QStringLiteral("Shopping"));
  auto stored = wait(state_->load_note(note.id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Shopping");

  choose_from_menu("noteMenuRow_tags");
  ASSERT_TRUE(settles([&] { return gallery_->stand_in_title() == QStringLiteral("Tags"); }));
  // The new name shows here, so the tags choice works from the renamed note and not from the one
  // first opened.
  EXPECT_EQ(gallery_->stand_in_note(), QStringLiteral("Shopping"));
  ASSERT_TRUE(settles([&] { return visible(item_named(window_, "galleryStandInNote")); }));
  click_when_placed("galleryStandInClose");
  EXPECT_TRUE(settles([&] { return gallery_->stand_in_title().isEmpty(); }));
}

}  // namespace
}  // namespace mw::test
