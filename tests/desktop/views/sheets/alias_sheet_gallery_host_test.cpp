// The gallery's alias sheet host over a real notebook: an alias set through
// the sheet is in the note's record afterwards, read through a core of its
// own once the state let the notebook go; the note's file-name choice is
// stored after the alias and announced through the shell's signal with the
// stored value; an alias the notebook refuses keeps the sheet open and
// writes no choice.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/app_signals.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/alias_sheet_gallery_host.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/state_home.hpp"

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace of QString. The two macros open and close that namespace when Qt is built with one and
// expand to nothing otherwise.
QT_BEGIN_NAMESPACE
// Failures show the text rather than its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace mw::test {
namespace {

using views::sheets::AliasSheetGalleryHost;
using views::sheets::NoteAliasSheet;

// Polls the condition while running the event loop, so queued work on this thread can go on
// meanwhile. Returns true as soon as the condition holds and false if it still does not after 10
// seconds; callers check the result so that a timeout fails at the call.
template <class Holds>
bool settles(Holds holds) {
  return QTest::qWaitFor(holds, 10000);
}

// The order of the helpers matters, since only one owner at a time holds the notebook: made_note
// comes before start, which opens the notebook for the state, and stored_alias comes last, since
// it takes down the host and the state to read the record.
class AliasSheetGalleryHostTest : public StateOptionsHome {
 protected:
  // The host was built on *state_, so it goes first. Doing this in the destructor's body also
  // means that signals_, settings_ and heard_, which the host's callback and the listener reach,
  // are all still there.
  ~AliasSheetGalleryHostTest() override {
    host_.reset();
    state_.reset();
  }

  // A note made through a core object of its own, which lets the notebook
  // go before the state opens it.
  std::string made_note(const std::string& name) {
    bridge::MarblewickCore core;
    EXPECT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto root = wait(core.get_root_directory());
    EXPECT_TRUE(root);
    // ASSERT macros return nothing and cannot be used in a function with a result, so the failed
    // lookup is reported above and this guard keeps root->id from being read.
    if (!root) return {};
    auto made = wait(core.create_note(root->id, name, note_file(name)));
    EXPECT_TRUE(made) << made.error().description();
    return made ? made->id : std::string();
  }

  // The note's alias as the notebook keeps it, once the state let go of it.
  std::optional<std::string> stored_alias(const std::string& id) {
    host_.reset();
    state_.reset();
    bridge::MarblewickCore core;
    EXPECT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto note = wait(core.get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    // A note without an alias and a failed read both give nullopt; the expectation above is what
    // tells them apart.
    return note ? note->alias : std::nullopt;
  }

  void start() {
    state_ = std::make_unique<state::AppState>(test_options());
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    // The host announces through this callback, so a saved choice travels from the host to the
    // shell's signal and from there to the listener below.
    host_ = std::make_unique<AliasSheetGalleryHost>(
        *state_, &settings_, [this](const QString& id) { emit signals_.noteDisplayPreferenceDidChange(id); });
    // The signal is delivered directly when it is emitted on this thread, so the choice is read
    // from the preferences in the middle of the announcement. An announcement made before the
    // choice was stored would therefore leave the old value in heard_.
    QObject::connect(
        &signals_, &shell::AppSignals::noteDisplayPreferenceDidChange, &signals_,
        [this](const QString& id) { heard_.emplace_back(id.toStdString(), host_->preferences().show_filename(id)); });
  }

  // The sheet of the note, once it opened.
  NoteAliasSheet* opened(const std::string& id) {
    host_->open(QString::fromStdString(id));
    // The note's id is compared too, because a sheet opened earlier may still be showing while the
    // new one loads. After a timeout the result may be null.
    EXPECT_TRUE(settles([&] { return host_->alias_sheet() != nullptr && host_->alias_sheet()->note().id == id; }))
        << host_->status().toStdString();
    return host_->alias_sheet();
  }

  // Saving finishes later, and a refused alias keeps its sheet, so the sheet going away is the
  // sign that the save worked. The pointer is spent after that: a caller that goes on gets a new
  // sheet from opened().
  void saved_through(NoteAliasSheet* sheet) {
    ASSERT_NE(sheet, nullptr);
    sheet->save();
    ASSERT_TRUE(settles([this] { return host_->alias_sheet() == nullptr; })) << host_->status().toStdString();
    EXPECT_EQ(host_->status(), QString::fromUtf8(AliasSheetGalleryHost::saved_status));
  }

  // Declared before settings_, whose path is built from it. It is also destroyed later, which
  // matters because QSettings writes pending changes in its destructor.
  TempDir settings_dir_;
  QSettings settings_{QString::fromStdString((settings_dir_.path() / "desktop.ini").string()), QSettings::IniFormat};
  shell::AppSignals signals_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<AliasSheetGalleryHost> host_;
  // Each announcement's note id and the choice read when it was heard.
  std::vector<std::pair<std::string, bool>> heard_;
};

TEST_F(AliasSheetGalleryHostTest, AnAliasSavedThroughTheSheetIsInTheNotesRecordAndTheChoiceIsAnnounced) {
  const std::string id = made_note("Plan");
  start();
  NoteAliasSheet* sheet = opened(id);
  ASSERT_NE(sheet, nullptr);
  // A note nobody has touched has an empty alias, and with no stored choice its file name is
  // shown.
  EXPECT_EQ(sheet->alias(), QString());
  EXPECT_TRUE(sheet->show_filename());

  sheet->set_alias(QStringLiteral("  Roadmap "));
  sheet->set_show_filename(false);
  // The preview keeps the spaces as typed, while the stored alias is trimmed: "  Roadmap " comes
  // back as "Roadmap" further down.
  EXPECT_EQ(sheet->preview(), QStringLiteral("Shows: \"  Roadmap \""));
  saved_through(sheet);

  const QString key = QStringLiteral("noteShowFilename_") + QString::fromStdString(id);
  // One save gives exactly one announcement, and false here means the choice was already stored
  // when it was heard.
  EXPECT_EQ(heard_, (std::vector<std::pair<std::string, bool>>{{id, false}}));
  EXPECT_EQ(host_->last_announcement(), key + QStringLiteral(" = false"));
  // Reads the key through a second QSettings object on the same file, so the check does not depend
  // on the host's own preferences.
  EXPECT_EQ(QSettings(settings_.fileName(), QSettings::IniFormat).value(key).toString(), QStringLiteral("false"));

  // Opened again, the sheet shows what was stored.
  sheet = opened(id);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->alias(), QStringLiteral("Roadmap"));
  EXPECT_FALSE(sheet->show_filename());
  EXPECT_EQ(sheet->preview(), QStringLiteral("Shows: \"Roadmap\""));

  EXPECT_EQ(stored_alias(id), "Roadmap");
}

// The page as the gallery shows it, used by keyboard and mouse.
TEST_F(AliasSheetGalleryHostTest, AnAliasTypedIntoTheGalleryPagesSheetIsStored) {
  const std::string id = made_note("Plan");
  start();
  QQmlEngine engine;
  // Types and the context property are in place before the component is built, since the inline
  // source imports Marblewick.Sheets and looks up aliasHost by name. The engine does not take
  // ownership of the host.
  kit::register_kit(engine);
  views::sheets::register_note_sheets(engine);
  engine.rootContext()->setContextProperty(QStringLiteral("aliasHost"), host_.get());
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Marblewick.Sheets\n"
      "Window { width: 640; height: 480; visible: true; NoteAliasSheetGalleryPage { anchors.fill: parent; host: "
      "aliasHost } }",
      QUrl(QStringLiteral("qrc:/tests/alias_page.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  ASSERT_NE(window, nullptr);
  // Key clicks go to the window's focus item and mouse clicks to positions in it, so input waits
  // until the window is exposed.
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Clicks the middle of the item in scene coordinates, which are the window's own: an item of 100
  // by 40 at (20, 60) is clicked at (70, 80).
  const auto click = [window](QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, middle.toPoint());
  };
  const auto type_text = [window](std::string_view text) {
    for (const char c : text) QTest::keyClick(window, c);
  };

  click(item_named(window, "galleryAliasNoteId"));
  type_text(id);
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(settles([&] { return visible(item_named(window, "galleryAliasSheet")); }))
      << host_->status().toStdString();
  EXPECT_TRUE(visible(item_named(window, "aliasEmptyHint")));

  click(item_named(window, "aliasField"));
  type_text(" Roadmap ");
  // With the file name shown, the preview adds a space and the name in parentheses to the
  // untrimmed text: " Roadmap " and " (Plan)" meet in two spaces.
  EXPECT_EQ(text_of(item_named(window, "aliasPreview")), QStringLiteral("Shows: \" Roadmap  (Plan)\""));
  click(item_named(window, "showFilenameSwitch"));
  EXPECT_EQ(text_of(item_named(window, "aliasPreview")), QStringLiteral("Shows: \" Roadmap \""));
  // Return saves even though the last click was on the switch and not in the text field.
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(settles([&] { return !visible(item_named(window, "galleryAliasSheet")); }))
      << host_->status().toStdString();

  const QString key = QStringLiteral("noteShowFilename_") + QString::fromStdString(id);
  EXPECT_EQ(text_of(item_named(window, "galleryAliasStatus")), QString::fromUtf8(AliasSheetGalleryHost::saved_status));
  EXPECT_EQ(text_of(item_named(window, "galleryAliasAnnouncement")), key + QStringLiteral(" = false"));
  EXPECT_EQ(heard_, (std::vector<std::pair<std::string, bool>>{{id, false}}));
  // The window is bound to host_, which stored_alias destroys, so the page has to go first.
  root.reset();
  EXPECT_EQ(stored_alias(id), "Roadmap");
}

TEST_F(AliasSheetGalleryHostTest, ABlankAliasRemovesTheStoredOne) {
  const std::string id = made_note("Plan");
  start();
  NoteAliasSheet* sheet = opened(id);
  sheet->set_alias(QStringLiteral("Roadmap"));
  saved_through(sheet);
  sheet = opened(id);
  ASSERT_NE(sheet, nullptr);
  // Without an alias stored at this point, the final check for none would pass even if blank input
  // removed nothing.
  ASSERT_EQ(sheet->alias(), QStringLiteral("Roadmap"));

  sheet->set_alias(QStringLiteral(" \t "));
  saved_through(sheet);
  // Both saves announce, although neither changed the choice about the file name.
  EXPECT_EQ(heard_.size(), 2U);
  // Blank input is stored as no alias at all, not as an empty string.
  EXPECT_EQ(stored_alias(id), std::nullopt);
}

TEST_F(AliasSheetGalleryHostTest, ARefusedAliasKeepsTheSheetOpenAndWritesNoChoice) {
  const std::string id = made_note("Plan");
  start();
  NoteAliasSheet* sheet = opened(id);
  ASSERT_NE(sheet, nullptr);
  // Longer than the notebook takes a note's name.
  const QString long_alias(300, QLatin1Char('x'));
  sheet->set_alias(long_alias);
  sheet->set_show_filename(false);
  sheet->save();
  // This sheet is not expected to close, so the wait is for the end of the saving instead.
  ASSERT_TRUE(settles([&] { return !sheet->is_saving(); }));
  EXPECT_EQ(host_->alias_sheet(), sheet) << "the sheet stays open";
  EXPECT_TRUE(sheet->has_error());
  EXPECT_EQ(sheet->error_message(), QStringLiteral("Please check your input and try again."));
  EXPECT_EQ(sheet->alias(), long_alias) << "the input stays";
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(host_->preferences().show_filename(QString::fromStdString(id)));
  // The preference reads true both by default and when true was stored; only the missing key shows
  // that nothing was written.
  EXPECT_FALSE(settings_.contains(QStringLiteral("noteShowFilename_") + QString::fromStdString(id)));
  EXPECT_EQ(stored_alias(id), std::nullopt);
}

TEST_F(AliasSheetGalleryHostTest, AnIdThatNamesNoNoteSaysSoAndKeepsTheOpenSheet) {
  const std::string id = made_note("Plan");
  start();
  NoteAliasSheet* sheet = opened(id);
  ASSERT_NE(sheet, nullptr);

  constexpr const char* unknown_id = "5a1f0c9e-8d2b-4c3a-9e7f-0b1c2d3e4f50";
  // Asks the state for the same unknown id, so the expected sentence comes from the actual error
  // and not from a wording fixed here.
  auto missing = wait(state_->load_note(unknown_id));
  ASSERT_FALSE(missing.has_value());
  struct Case {
    const char* id;
    QString sentence;
  } const cases[] = {
      {"", QStringLiteral("Please check your input and try again.")},
      {"  \t ", QStringLiteral("Please check your input and try again.")},
      {unknown_id, QString::fromUtf8(kit::UserFriendlyError::message(missing.error()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    host_->open(QString::fromUtf8(c.id));
    // Any status other than the opening one is the host's answer, whether it came at once or after
    // a lookup.
    EXPECT_TRUE(settles([&] { return host_->status() != QString::fromUtf8(AliasSheetGalleryHost::opening_status); }));
    EXPECT_EQ(host_->status(), c.sentence);
    // The pointer is compared, so a sheet closed and opened anew for the same note would not pass.
    EXPECT_EQ(host_->alias_sheet(), sheet);
  }
}

}  // namespace
}  // namespace mw::test
