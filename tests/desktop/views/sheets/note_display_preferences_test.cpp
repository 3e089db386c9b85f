// The notes' display preferences over a real INI settings file: what a
// note without a (boolean) entry shows, what writes store, and that each
// write is announced through the shell's signal once, with the new value
// already readable when it is heard.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/app_signals.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using views::sheets::NoteDisplayPreferences;

// Each test gets its own directory and so its own settings file, which keeps choices from reaching
// another test.
class NoteDisplayPreferencesTest : public ::testing::Test {
 protected:
  [[nodiscard]] QString file() const { return QString::fromStdString((dir_.path() / "desktop.ini").string()); }
  // A second QSettings object on the same path, so that a test can write or read entries without
  // going through preferences_ or settings_.
  [[nodiscard]] std::unique_ptr<QSettings> another_store() const {
    return std::make_unique<QSettings>(file(), QSettings::IniFormat);
  }

  // The order of these members matters: file() needs the directory when settings_ is built, and
  // preferences_ takes the address of settings_ and announces through signals_.
  TempDir dir_;
  QSettings settings_{file(), QSettings::IniFormat};
  shell::AppSignals signals_;
  NoteDisplayPreferences preferences_{&settings_,
                                      [this](const QString& id) { emit signals_.noteDisplayPreferenceDidChange(id); }};
};

TEST_F(NoteDisplayPreferencesTest, TheKeyIsThePrefixAndTheNoteId) {
  EXPECT_EQ(NoteDisplayPreferences::key_for(QStringLiteral("4f0c")), QStringLiteral("noteShowFilename_4f0c"));
}

// Only the exact text "false" hides the file name. QVariant::toBool() would not do here: it also
// takes "FALSE", 0 and an empty string for false, while these cases expect all three to show the
// name.
TEST_F(NoteDisplayPreferencesTest, ANoteWithoutABooleanEntryShowsItsFileName) {
  struct Case {
    const char* what;
    QVariant stored;  // invalid: nothing stored
    bool shows;
  } const cases[] = {
      {"never written", QVariant(), true},
      {"false as the INI file keeps it", QVariant(QStringLiteral("false")), false},
      {"true as the INI file keeps it", QVariant(QStringLiteral("true")), true},
      {"a word", QVariant(QStringLiteral("no")), true},
      {"capitals", QVariant(QStringLiteral("FALSE")), true},
      {"a number", QVariant(0), true},
      {"empty", QVariant(QString()), true},
      {"a list", QVariant(QStringList{QStringLiteral("false")}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the store, so that a value left by the case before cannot answer for this one.
    settings_.clear();
    if (c.stored.isValid()) {
      // Written by someone else, as a hand-edited file would hold it.
      auto other = another_store();
      other->setValue(NoteDisplayPreferences::key_for(QStringLiteral("n1")), c.stored);
      // The writer syncs first and the reader after it; the other way round settings_ could look
      // before the entry was written out.
      other->sync();
      settings_.sync();
    }
    EXPECT_EQ(preferences_.show_filename(QStringLiteral("n1")), c.shows);
  }
}

TEST_F(NoteDisplayPreferencesTest, WritesAreStoredInTheFileAndNotesAreIndependent) {
  // The value comes first and the note id second.
  preferences_.set_show_filename(false, QStringLiteral("n1"));
  EXPECT_FALSE(preferences_.show_filename(QStringLiteral("n1")));
  EXPECT_TRUE(preferences_.show_filename(QStringLiteral("n2"))) << "another note keeps its own answer";
  // Another process reads it at once.
  EXPECT_EQ(another_store()->value(QStringLiteral("noteShowFilename_n1")).toString(), QStringLiteral("false"));
  // Gives "n2" the opposite of what "n1" is about to get, so a write that touched the wrong note
  // would show in either check below.
  preferences_.set_show_filename(false, QStringLiteral("n2"));
  preferences_.set_show_filename(true, QStringLiteral("n1"));
  EXPECT_TRUE(preferences_.show_filename(QStringLiteral("n1")));
  EXPECT_FALSE(preferences_.show_filename(QStringLiteral("n2")));
  EXPECT_EQ(another_store()->value(QStringLiteral("noteShowFilename_n1")).toString(), QStringLiteral("true"));
}

TEST_F(NoteDisplayPreferencesTest, EveryWriteIsAnnouncedOnceWithTheValueAlreadyStored) {
  // What a listener of the shell's signal reads when it hears it, from the
  // object and from the file.
  std::vector<std::pair<QString, bool>> heard;
  std::vector<QString> on_disk;
  // Sender and receiver live in the same thread, so the listener runs inside set_show_filename().
  // What it reads is therefore the state at the moment of the announcement, not after the call has
  // returned.
  QObject::connect(&signals_, &shell::AppSignals::noteDisplayPreferenceDidChange, &signals_, [&](const QString& id) {
    heard.emplace_back(id, preferences_.show_filename(id));
    on_disk.push_back(another_store()->value(NoteDisplayPreferences::key_for(id)).toString());
  });
  QSignalSpy spy(&signals_, &shell::AppSignals::noteDisplayPreferenceDidChange);

  preferences_.set_show_filename(false, QStringLiteral("n1"));
  // Unchanged values are announced as well.
  preferences_.set_show_filename(false, QStringLiteral("n1"));
  preferences_.set_show_filename(true, QStringLiteral("n2"));
  preferences_.set_show_filename(true, QStringLiteral("n1"));

  // Four writes make four signals, the second one included, although it stores the false that was
  // already there.
  ASSERT_EQ(spy.count(), 4);
  const std::vector<std::pair<QString, bool>> expected{{QStringLiteral("n1"), false},
                                                       {QStringLiteral("n1"), false},
                                                       {QStringLiteral("n2"), true},
                                                       {QStringLiteral("n1"), true}};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(on_disk, (std::vector<QString>{QStringLiteral("false"), QStringLiteral("false"), QStringLiteral("true"),
                                           QStringLiteral("true")}));
  // Checks the signal's own argument, where the lists above hold what the listener read.
  for (int i = 0; i < spy.count(); ++i) EXPECT_EQ(spy.at(i).at(0).toString(), expected[i].first);
}

// With a null store a choice is kept in the object itself, and the default is still to show the
// file name.
TEST(NoteDisplayPreferencesWithoutAStoreTest, ChoicesLastAsLongAsTheObjectAndAreAnnounced) {
  QStringList heard;
  NoteDisplayPreferences preferences(nullptr, [&](const QString& id) { heard << id; });
  EXPECT_TRUE(preferences.show_filename(QStringLiteral("n1")));
  preferences.set_show_filename(false, QStringLiteral("n1"));
  EXPECT_FALSE(preferences.show_filename(QStringLiteral("n1")));
  EXPECT_TRUE(preferences.show_filename(QStringLiteral("n2")));
  // One write makes one announcement; the reads around it make none.
  EXPECT_EQ(heard, QStringList{QStringLiteral("n1")});
  // An empty callback is accepted too, and a new object knows nothing of the choice made in the
  // other one.
  EXPECT_TRUE(NoteDisplayPreferences(nullptr, {}).show_filename(QStringLiteral("n1")));
}

}  // namespace
}  // namespace mw::test
