/*
 * Tests the whole life of an open note in NoteEditorController: loading, typing, saving, autosave,
 * undo, formatting commands, the raw and rendered views, closing, quitting and the emergency save.
 * The editor's calls wait in a fake provider and its timers on a manual clock, so a test decides
 * when a load or save ends and what happens in between. Answers go to the oldest waiting call of
 * their kind, which is how overtaken loads and saves in flight are played out. The state checked
 * most is the pair of version and base text that a save carries: both have to describe what the
 * edits started from, or another writer's change could be lost.
 */
#include "desktop/views/editor/note_editor_controller.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/bridge/fatal.hpp"
#include "desktop/views/editor/raw_text_document.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::editor {
namespace {

using namespace std::chrono_literals;

// The version is the part that counts: it decides whether set_note reloads and which
// expected_version a save names.
models::Note editor_test_note(std::string id, std::int64_t version) {
  models::Note note;
  note.id = std::move(id);
  note.name = "Groceries";
  note.version_number = version;
  return note;
}

models::MarblewickError editor_test_error(models::MarblewickErrorKind kind, std::string payload) {
  return models::MarblewickError{kind, std::move(payload)};
}

// Holds all that the editor's environment points to and the lists its callbacks fill. Some tests
// destroy the editor while its closing save still waits, so the callbacks lead to the fixture and
// not to anything owned by the editor.
class NoteEditorControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The settings start out empty, so a test that stores nothing runs on the editor's defaults.
    settings_ = std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat);
  }

  // Makes an editor that is not yet shown, so no query is waiting and the test can play out the
  // load itself. Callbacks that are not set here, such as the one for the version history, stay
  // empty.
  std::unique_ptr<NoteEditorController> make(models::Note note) {
    NoteEditorEnvironment env{&provider_, &timers_, &clock_, settings_.get(), config_dir()};
    NoteEditorCallbacks callbacks;
    callbacks.on_conflict_detected = [this](std::string id, std::string /*note_name*/) { conflicts_.push_back(std::move(id)); };
    callbacks.on_editing_state_changed = [this](bool dirty) { editing_states_.push_back(dirty); };
    callbacks.on_closing_save_failed = [this](std::string /*note_name*/, std::string message,
                                               std::filesystem::path file) {
      // Message and file are stored in the same call, so equal indexes in the two lists belong to
      // the same failure.
      closing_failures_.push_back(message);
      recovery_files_.push_back(std::move(file));
    };
    return std::make_unique<NoteEditorController>(env, std::move(note), std::move(callbacks));
  }

  // Shown and loaded with `text`, the note's sync flag on.
  std::unique_ptr<NoteEditorController> loaded(const std::string& text, std::int64_t version = 3) {
    auto editor = make(editor_test_note("note-1", version));
    // Starts the text query and the flag query; the two answers that follow leave nothing waiting,
    // so the next answer a test gives belongs to what the test itself set off.
    editor->shown();
    provider_.display_calls.answer(models::DisplayContent{text});
    provider_.sync_flag_calls.answer(true);
    return editor;
  }

  std::filesystem::path config_dir() const { return std::filesystem::path(dir_.path().toStdString()); }

  test::ManualClock clock_;
  // Takes clock_ by its constructor and so has to come after it in this list.
  test::ManualViewTimers timers_{clock_};
  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;
  std::vector<std::string> conflicts_;
  // One entry per report of the dirty state, in order; the tests look at the last one.
  std::vector<bool> editing_states_;
  std::vector<std::string> closing_failures_;
  std::vector<std::filesystem::path> recovery_files_;
  // Goes first: the calls it refuses then may still reach what is above.
  test::FakeNoteEditorProvider provider_;
};

// Two loads wait at once, since switching the note does not take the first query back. The answers
// arrive in the order asked: first a's, which must change nothing on screen, then b's.
TEST_F(NoteEditorControllerTest, ALoadOvertakenByAnotherNoteIsDiscarded) {
  auto editor = make(editor_test_note("note-a", 1));
  editor->shown();
  editor->set_note(editor_test_note("note-b", 1));
  EXPECT_EQ(provider_.displayed_ids, (std::vector<std::string>{"note-a", "note-b"}));

  provider_.display_calls.answer(models::DisplayContent{"text of a"});
  provider_.sync_flag_calls.answer(true);
  // The late text of a is dropped and b is still loading. Showing it would put a's text under b's
  // name, and a save would then write it into b.
  EXPECT_EQ(editor->content(), QString());
  EXPECT_TRUE(editor->is_loading());

  provider_.display_calls.answer(models::DisplayContent{"text of b"});
  provider_.sync_flag_calls.answer(false);
  EXPECT_EQ(editor->content(), QStringLiteral("text of b"));
  EXPECT_FALSE(editor->is_loading());
  // False is b's answer; a's was true, so a flag taken from the overtaken load would show here.
  EXPECT_EQ(editor->is_sync_enabled(), std::optional<bool>(false));
  EXPECT_FALSE(editor->has_unsaved_changes());
}

// As with a late answer, a late failure belongs to a note that is no longer on screen and must
// neither show an error nor end the loading state of the next one.
TEST_F(NoteEditorControllerTest, ACancelledLoadThatFailsShowsNoError) {
  auto editor = make(editor_test_note("note-a", 1));
  editor->shown();
  editor->set_note(editor_test_note("note-b", 1));
  provider_.display_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "disk gone"));
  EXPECT_FALSE(editor->has_load_error());
  EXPECT_TRUE(editor->is_loading());

  // A's flag query ends unread; then B's answers.
  provider_.sync_flag_calls.answer(false);
  provider_.display_calls.answer(models::DisplayContent{"text of b"});
  provider_.sync_flag_calls.answer(true);
  EXPECT_FALSE(editor->has_load_error());
  EXPECT_EQ(editor->is_sync_enabled(), std::optional<bool>(true));
  EXPECT_EQ(editor->content(), QStringLiteral("text of b"));
}

// After a failed load the editor holds an empty text that is not the note's. Were it editable, a
// save would replace the real note with whatever was typed, so the editor is read-only and refuses
// edits.
TEST_F(NoteEditorControllerTest, AFailedLoadShowsTheErrorAndNothingCanBeSavedOverTheNote) {
  auto editor = make(editor_test_note("note-1", 3));
  editor->shown();
  provider_.display_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "disk gone"));
  EXPECT_TRUE(editor->has_load_error());
  EXPECT_FALSE(editor->load_error().isEmpty());
  EXPECT_FALSE(editor->is_loading());
  EXPECT_TRUE(editor->read_only());

  // The edit is refused, and then three ways to a save are tried: by hand, on closing and by the
  // autosave timer.
  editor->edit(QStringLiteral("typed into nothing"), 5);
  editor->save_now();
  editor->closing();
  timers_.advance(10min);
  EXPECT_EQ(editor->content(), QString());
  EXPECT_FALSE(editor->can_save());
  EXPECT_TRUE(provider_.saves.empty());
}

// The flag fails before the text has arrived. The two queries stand on their own: the failure
// neither ends the load nor shows an error, and the flag stays absent instead of turning into
// false.
TEST_F(NoteEditorControllerTest, AFailingSyncFlagQueryLeavesTheFlagAbsentAndTheTextLoads) {
  auto editor = make(editor_test_note("note-1", 3));
  editor->shown();
  provider_.sync_flag_calls.fail(editor_test_error(models::MarblewickErrorKind::network, "offline"));
  provider_.display_calls.answer(models::DisplayContent{"milk"});
  EXPECT_EQ(editor->content(), QStringLiteral("milk"));
  EXPECT_FALSE(editor->is_sync_enabled().has_value());
  EXPECT_FALSE(editor->has_load_error());
  EXPECT_FALSE(editor->is_loading());
}

// The version number decides. The same number means the text on screen is current and is not read
// again; a new one over a clean text reads it afresh. Dirty text is treated otherwise, as the
// tests further down show.
TEST_F(NoteEditorControllerTest, AVersionChangeReloadsACleanTextButNotForTheSameNumber) {
  auto editor = loaded("milk", 3);
  editor->set_note(editor_test_note("note-1", 3));
  EXPECT_EQ(provider_.displayed_ids.size(), 1U);
  EXPECT_FALSE(editor->is_loading());

  editor->set_note(editor_test_note("note-1", 4));
  ASSERT_EQ(provider_.displayed_ids.size(), 2U);
  provider_.display_calls.answer(models::DisplayContent{"milk, eggs"});
  provider_.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));
  // The version moves together with the text that was read, so the next save would name 4.
  EXPECT_EQ(editor->current_note().version_number, 4);
}

// A change of name or alias alone comes under the same version and concerns the title. The unsaved
// text must survive it, and an alias, once there, wins over the name.
TEST_F(NoteEditorControllerTest, ARenameUnderTheSameVersionRetitlesWithoutReloading) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, bread"), 11);
  int retitled = 0;
  // Counts the announcements, to see that a note with nothing new in it causes none.
  QObject::connect(editor.get(), &NoteEditorController::currentNoteChanged, [&] { ++retitled; });

  models::Note renamed = editor_test_note("note-1", 3);
  ASSERT_EQ(editor->title(), QStringLiteral("Groceries"));
  renamed.name = "Weekly shop";
  editor->set_note(renamed);
  EXPECT_EQ(editor->title(), QStringLiteral("Weekly shop"));
  EXPECT_EQ(retitled, 1);
  renamed.alias = "Shopping";
  editor->set_note(renamed);
  EXPECT_EQ(editor->title(), QStringLiteral("Shopping"));
  // The text and the version the edits are saved over stay.
  EXPECT_EQ(provider_.displayed_ids.size(), 1U);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));
  EXPECT_EQ(editor->current_note().version_number, 3);
  // The third set_note repeats the second one, so the count stays at two.
  editor->set_note(renamed);
  EXPECT_EQ(retitled, 2) << "the same names announce nothing";
}

// The newer version is not loaded over the typed text, nor is its number taken over. The editor
// goes on with version 3, and it is the provider's check that finds the conflict when the save
// comes.
TEST_F(NoteEditorControllerTest, ANewerVersionOverUnsavedEditsKeepsThemAndTheirSaveConflictsOnce) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, bread"), 11);
  editor->set_note(editor_test_note("note-1", 4));
  EXPECT_EQ(provider_.displayed_ids.size(), 1U);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));
  EXPECT_TRUE(editor->has_unsaved_changes());

  editor->save_now();
  ASSERT_EQ(provider_.saves.size(), 1U);
  // The version the edits started from, so the other device's change is
  // not overwritten.
  EXPECT_EQ(provider_.saves[0].expected_version, 3);
  EXPECT_EQ(provider_.saves[0].content, "milk, bread");
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::conflictDetected, "conflict-7"));

  EXPECT_EQ(conflicts_, (std::vector<std::string>{"conflict-7"}));
  // A conflict has its own way to the user, so the general alert must stay closed; otherwise the
  // same event would be reported twice.
  EXPECT_FALSE(editor->show_action_error_alert());
  EXPECT_TRUE(editor->has_conflict()) << "the screen says why it is still unsaved";
  EXPECT_FALSE(editor->is_saving());
  EXPECT_TRUE(editor->has_unsaved_changes());
  // The text is still unsaved, so another try has to remain possible.
  EXPECT_TRUE(editor->can_save());
}

// The provider may write over a newer version that still shows the text
// the edits started from (this device's own push moved it): each save
// names that text, and the next one the version the last one left.
TEST_F(NoteEditorControllerTest, EachSaveNamesTheTextItsEditsStartedFromAndTheVersionTheLastSaveLeft) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->save_now();
  ASSERT_EQ(provider_.saves.size(), 1U);
  EXPECT_EQ(provider_.saves[0].expected_version, 3);
  EXPECT_EQ(provider_.saves[0].base_text, "milk");
  // The version left by a save need not be the next number: 3 becomes 6 here, and the editor has
  // to take the answer and not count up by itself.
  provider_.save_calls.answer(6);
  EXPECT_EQ(editor->current_note().version_number, 6);
  // After a successful save the editor reads the note's record again. The call is answered so that
  // none stays waiting.
  provider_.load_note_calls.answer(editor_test_note("note-1", 6));

  editor->edit(QStringLiteral("milk, eggs, bread"), 17);
  editor->closing();
  ASSERT_EQ(provider_.saves.size(), 2U);
  EXPECT_EQ(provider_.saves[1].expected_version, 6);
  // The base text has moved on to what the first save wrote. With "milk" still named, the provider
  // would compare the note against a text it no longer holds.
  EXPECT_EQ(provider_.saves[1].base_text, "milk, eggs");
  provider_.save_calls.answer(7);
  EXPECT_TRUE(conflicts_.empty());
}

// Failures other than a conflict go to the alert and to no conflict callback. The text stays
// dirty, so nothing typed is lost and the user can save again.
TEST_F(NoteEditorControllerTest, AnotherSaveFailureShowsTheAlertAndKeepsTheTextUnsaved) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, bread"), 11);
  editor->save_now();
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "locked"));
  EXPECT_TRUE(editor->show_action_error_alert());
  EXPECT_FALSE(editor->action_error().isEmpty());
  EXPECT_EQ(editor->action_error_title(), QStringLiteral("Error"));
  EXPECT_TRUE(conflicts_.empty());
  EXPECT_TRUE(editor->can_save());
}

// Every edit starts the wait anew. The edits come at 0 s and 60 s, so the save is due at 150 s and
// not at 90 s: at 60 + 89 = 149 s there is none yet, one second later it comes with the newer
// text.
TEST_F(NoteEditorControllerTest, AutosaveWritesNinetySecondsAfterTheLastEdit) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk,"), 5);
  timers_.advance(60s);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  timers_.advance(89s);
  EXPECT_TRUE(provider_.saves.empty());
  timers_.advance(1s);
  ASSERT_EQ(provider_.saves.size(), 1U);
  EXPECT_EQ(provider_.saves[0].content, "milk, eggs");
  EXPECT_EQ(provider_.saves[0].expected_version, 3);
}

// An invalid QVariant leaves the key unset. A value of the wrong type counts as unset too: a list
// for the switch and a word for the duration give the default, which is on and 90 seconds.
TEST_F(NoteEditorControllerTest, AutosaveFollowsTheSettingsAndIgnoresValuesOfTheWrongType) {
  struct Case {
    QVariant enabled;
    QVariant duration;
    // No value means that autosave is off and no save may ever come.
    std::optional<std::chrono::seconds> saves_after;
  };
  const std::vector<Case> cases = {
      {QVariant(), QVariant(), 90s},
      {QVariant(true), QVariant(30), 30s},
      {QVariant(false), QVariant(30), std::nullopt},
      {QVariant(QStringList{"on"}), QVariant(QStringLiteral("soon")), 90s},
  };
  for (const auto& c : cases) {
    // Removes the keys of the case before, so that an unset key is really absent.
    settings_->clear();
    if (c.enabled.isValid()) settings_->setValue("autosaveEnabled", c.enabled);
    if (c.duration.isValid()) settings_->setValue("autosaveDuration", c.duration);
    provider_.saves.clear();
    auto editor = loaded("milk");
    editor->edit(QStringLiteral("milk!"), 5);
    if (c.saves_after) {
      // Checks both sides of the limit: nothing one second before it, one save on it. With 30
      // seconds that is 29 and 30.
      timers_.advance(*c.saves_after - 1s);
      EXPECT_TRUE(provider_.saves.empty()) << c.duration.toString().toStdString();
      timers_.advance(1s);
      EXPECT_EQ(provider_.saves.size(), 1U) << c.duration.toString().toStdString();
      // Ends the save, so that the next case does not begin with one still waiting and hand its
      // answer to the wrong editor.
      provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "stop"));
    } else {
      // Far longer than the longest wait in the table, so a timer that ignores the switch would be
      // seen.
      timers_.advance(10min);
      EXPECT_TRUE(provider_.saves.empty());
    }
    editor.reset();
  }
}

// Raw mode is the default, both for an absent value and for one that is not a bool. The editors
// are never shown, so the mode must be settled when they are made.
TEST_F(NoteEditorControllerTest, TheRawModeSettingCountsOnlyWhenItIsABool) {
  settings_->setValue("defaultRawSourceMode", false);
  EXPECT_FALSE(make(editor_test_note("n", 1))->is_raw_source_mode());
  settings_->setValue("defaultRawSourceMode", QStringList{"no"});
  EXPECT_TRUE(make(editor_test_note("n", 1))->is_raw_source_mode());
  settings_->remove("defaultRawSourceMode");
  EXPECT_TRUE(make(editor_test_note("n", 1))->is_raw_source_mode());
}

// The times add up from the answer of the save: the indicator takes the place of the save text at
// once, the word appears at 150 ms, goes at 3150 ms, and the save text is back at 3300 ms. Each
// limit is checked one millisecond before and on it.
TEST_F(NoteEditorControllerTest, ASuccessfulSaveShowsSavedOnItsTimings) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk!"), 5);
  editor->save_now();
  EXPECT_TRUE(editor->is_saving());
  // With a save on its way a second one cannot be started by hand.
  EXPECT_FALSE(editor->can_save());
  provider_.save_calls.answer(4);

  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_EQ(editor->current_note().version_number, 4);
  // The callback hears that the text is clean when the save is answered, not when it is sent.
  EXPECT_EQ(editing_states_.back(), false);
  EXPECT_TRUE(editor->show_saved_indicator());
  EXPECT_FALSE(editor->save_text_visible());
  EXPECT_FALSE(editor->saved_text_visible());

  timers_.advance(149ms);
  EXPECT_FALSE(editor->saved_text_visible());
  timers_.advance(1ms);
  EXPECT_TRUE(editor->saved_text_visible());
  timers_.advance(2999ms);
  EXPECT_TRUE(editor->saved_text_visible());
  timers_.advance(1ms);
  EXPECT_FALSE(editor->saved_text_visible());
  // The word has gone but its place is still held for the last 150 ms, so that the save text does
  // not come back at the same moment.
  EXPECT_TRUE(editor->show_saved_indicator());
  timers_.advance(149ms);
  EXPECT_TRUE(editor->show_saved_indicator());
  timers_.advance(1ms);
  EXPECT_FALSE(editor->show_saved_indicator());
  EXPECT_TRUE(editor->save_text_visible());

  // The stored record replaces the screen's copy.
  auto stored = editor_test_note("note-1", 4);
  stored.alias = "Shopping";
  // This read has been waiting during all the timings above, which shows that the indicator does
  // not depend on it.
  provider_.load_note_calls.answer(stored);
  EXPECT_EQ(editor->title(), QStringLiteral("Shopping"));
}

// At 500 ms the word is showing, since it runs from 150 to 3150 ms. A new edit has to end it
// early, or the screen would call text saved that is not.
TEST_F(NoteEditorControllerTest, AnEditDuringSavedResetsTheIndicatorAtOnce) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk!"), 5);
  editor->save_now();
  provider_.save_calls.answer(4);
  timers_.advance(500ms);
  editor->edit(QStringLiteral("milk!!"), 6);
  EXPECT_FALSE(editor->show_saved_indicator());
  EXPECT_FALSE(editor->saved_text_visible());
  EXPECT_TRUE(editor->save_text_visible());
  EXPECT_TRUE(editor->can_save());
}

// The save took the text as it was when it started. Its success covers "milk," alone, so the later
// text stays dirty, needs its own autosave and names the new version 4.
TEST_F(NoteEditorControllerTest, TextTypedDuringASaveStaysUnsavedAndIsAutosaved) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk,"), 5);
  editor->save_now();
  editor->edit(QStringLiteral("milk, eggs"), 10);
  provider_.save_calls.answer(4);
  provider_.load_note_calls.answer(editor_test_note("note-1", 4));

  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_TRUE(editor->can_save());
  // No further edit is made after the answer: the autosave for the text typed during the save has
  // to be running already.
  timers_.advance(90s);
  ASSERT_EQ(provider_.saves.size(), 2U);
  EXPECT_EQ(provider_.saves[1].content, "milk, eggs");
  EXPECT_EQ(provider_.saves[1].expected_version, 4);
}

// Two saves at once would both name version 3, and the second would run into a conflict with the
// editor's own first one. So the closing save waits and takes its version and base text from the
// outcome of the other.
TEST_F(NoteEditorControllerTest, TheClosingSaveWaitsForTheSaveInFlightAndUsesItsVersion) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk,"), 5);
  editor->save_now();
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->closing();
  EXPECT_EQ(provider_.saves.size(), 1U);
  // The screen is leaving, so it is reported as no longer being edited although its last text is
  // not written yet.
  EXPECT_EQ(editing_states_.back(), false);

  provider_.save_calls.answer(4);
  ASSERT_EQ(provider_.saves.size(), 2U);
  EXPECT_EQ(provider_.saves[1].content, "milk, eggs");
  EXPECT_EQ(provider_.saves[1].expected_version, 4);
  EXPECT_EQ(provider_.saves[1].base_text, "milk,") << "what the save in flight wrote";
  provider_.save_calls.answer(5);
  EXPECT_TRUE(conflicts_.empty());
  EXPECT_TRUE(closing_failures_.empty());
  // Closed: nothing writes again later.
  timers_.advance(10min);
  // Neither an autosave timer nor the finished closing save may set off a third write.
  EXPECT_EQ(provider_.saves.size(), 2U);
}

// While the editor still exists, a failed closing save is announced by a signal as well as by the
// callback, and both name the same recovery file.
TEST_F(NoteEditorControllerTest, AClosingSaveFailureReachesAScreenStillThere) {
  auto editor = loaded("milk", 3);
  QSignalSpy failed(editor.get(), &NoteEditorController::closingSaveFailed);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->closing();
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "disk full"));
  ASSERT_EQ(failed.size(), 1);
  ASSERT_EQ(recovery_files_.size(), 1U);
  // The second argument of the signal is the path of the file.
  EXPECT_EQ(failed[0][1].toString().toStdString(), recovery_files_[0].string());
}

// Nine characters come 49 ms apart, so 441 ms pass without a pause of 50 ms and no highlighting is
// asked for. One more millisecond completes the pause after the last key, and exactly one request
// covers all the typing.
TEST_F(NoteEditorControllerTest, HighlightingWaitsUntilTypingPausesFiftyMilliseconds) {
  auto editor = loaded("m");
  // Lets whatever the load itself has scheduled run out before the spy starts counting.
  timers_.advance(1s);
  QSignalSpy highlights(editor.get(), &NoteEditorController::highlightRequested);
  QString text = QStringLiteral("m");
  for (const char c : std::string("ilk, eggs")) {
    text += QChar::fromLatin1(c);
    editor->edit(text, static_cast<int>(text.size()));
    timers_.advance(49ms);
  }
  EXPECT_EQ(highlights.size(), 0);
  timers_.advance(1ms);
  EXPECT_EQ(highlights.size(), 1);
}

// The hidden block is put back by the save itself, in the one call, from
// the file it replaces: nothing read before can be written back over a
// change of the block.
TEST_F(NoteEditorControllerTest, EverySaveOfAHiddenMetadataBlockIsOneCallThatPutsItBack) {
  // The second field of DisplayContent says that a metadata block was held back from the text. The
  // editor has to remember it and pass it on as `shown` with each save, by hand and on closing,
  // because the text it sends lacks the block.
  auto editor = make(editor_test_note("note-1", 3));
  editor->shown();
  provider_.display_calls.answer(models::DisplayContent{"milk", true});
  provider_.sync_flag_calls.answer(true);
  editor->edit(QStringLiteral("milk,"), 5);
  editor->save_now();
  ASSERT_EQ(provider_.saves.size(), 1U);
  // The content is what the screen shows, without the block. The mark on the next line tells the
  // provider that this is not the whole file.
  EXPECT_EQ(provider_.saves[0].content, "milk,");
  EXPECT_TRUE(provider_.saves[0].shown);
  EXPECT_EQ(provider_.saves[0].base_text, "milk");
  provider_.save_calls.answer(std::int64_t{4});
  provider_.load_note_calls.answer(editor_test_note("note-1", 4));

  editor->edit(QStringLiteral("milk!"), 5);
  editor->closing();
  ASSERT_EQ(provider_.saves.size(), 2U);
  EXPECT_EQ(provider_.saves[1].content, "milk!");
  EXPECT_TRUE(provider_.saves[1].shown);
  EXPECT_EQ(provider_.saves[1].expected_version, 4);
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::conflictDetected, "conflict-9"));
  // A conflict in a closing save is reported as a conflict and not as a failed save, so
  // closing_failures_ stays empty.
  EXPECT_EQ(conflicts_, (std::vector<std::string>{"conflict-9"}));
  EXPECT_TRUE(closing_failures_.empty());
}

// The save outlives the editor: the screen is destroyed while the call waits, and the failure
// comes afterwards. The text, the folder and the callback must therefore belong to the save and
// not be fetched from the editor.
TEST_F(NoteEditorControllerTest, AFailedClosingSaveKeepsTheTextInAPrivateRecoveryFile) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->closing();
  editor.reset();
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "disk full"));

  ASSERT_EQ(closing_failures_.size(), 1U);
  EXPECT_FALSE(closing_failures_[0].empty());
  ASSERT_EQ(recovery_files_.size(), 1U);
  const auto& file = recovery_files_[0];
  // The folder lies under the editor's config_dir, which in these tests is the temporary folder.
  EXPECT_EQ(file.parent_path(), config_dir() / "recovery");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "milk, eggs");
  // The mask leaves only the read, write and execute bits to compare. The note's text is private,
  // so the group and others must have none of them.
  const auto perms = std::filesystem::status(file).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A quit over text the disk refuses keeps it wherever the closing save
// would (recovery/, else the places elsewhere) and goes on without asking;
// it asks only when no place takes it, and its words say so.
TEST_F(NoteEditorControllerTest, AQuitOverAFullDiskKeepsTheTextWhereverTheClosingSaveWouldAndAsksOnlyWhenNoneCan) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool elsewhere_writable;
  };
  int round = 0;
  for (const Case& c : {Case{"the cache takes it", true}, Case{"no place takes it", false}}) {
    SCOPED_TRACE(c.name);
    // Each round gets a home of its own, so the file laid in the way in one round cannot affect
    // the other.
    const fs::path home = config_dir() / ("quit-" + std::to_string(++round));
    fs::create_directories(home);
    // recovery/ cannot be made under a file.
    const fs::path config = home / "config";
    // A plain file where the folder should be makes creating anything below it fail, whatever
    // rights the user running the tests has. Taking write permission away would not stop root.
    std::ofstream(config) << "not a folder";
    const fs::path cache = home / "cache";
    // Blocks the second place in the same manner, so that no place is left.
    if (!c.elsewhere_writable) std::ofstream(cache) << "not a folder either";
    // This environment is built here and not by make(), because it needs a config folder that
    // cannot be used and a list of further places.
    NoteEditorEnvironment env{.provider = &provider_,
                              .timers = &timers_,
                              .clock = &clock_,
                              .settings = settings_.get(),
                              .config_dir = config,
                              .recovery_elsewhere = {cache / "recovery"}};
    NoteEditorController editor(env, editor_test_note("note-1", 3), NoteEditorCallbacks{});
    editor.shown();
    provider_.display_calls.answer(models::DisplayContent{"milk"});
    provider_.sync_flag_calls.answer(true);
    editor.edit(QStringLiteral("milk, eggs"), 10);

    // Starts the work before a quit. The task is running at once, as the next line shows: its save
    // is already waiting in the provider. The QPointer turns null if the editor is destroyed
    // meanwhile.
    auto quitting = NoteEditorController::keep_before_quit(QPointer<NoteEditorController>(&editor));
    ASSERT_EQ(provider_.save_calls.waiting(), 1U);
    // The save has to be ended before waitFor, which runs an event loop until the task is done and
    // would otherwise never return.
    provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "database or disk is full"));
    // No value means that the quit can go on; a value is the text of the question to put to the
    // user.
    const std::optional<QString> asked = QCoro::waitFor(quitting);

    if (!c.elsewhere_writable) {
      ASSERT_TRUE(asked.has_value()) << "nothing keeps the text: the quit asks";
      EXPECT_TRUE(asked->contains(QStringLiteral("could not be kept in any recovery folder"))) << asked->toStdString();
      continue;
    }
    EXPECT_FALSE(asked.has_value()) << asked->toStdString();
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(cache / "recovery")) kept.push_back(entry.path());
    // Exactly one file: the text is kept once, not once for each place that was tried.
    ASSERT_EQ(kept.size(), 1U);
    std::ifstream in(kept[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "milk, eggs");
    // Kept already: the screen's closing writes nothing more.
    editor.closing();
    EXPECT_EQ(provider_.save_calls.waiting(), 0U);
  }
}

// The loaded text is where the history begins and not a step in it. If it were one, undo would
// empty the note and leave that as an unsaved edit.
TEST_F(NoteEditorControllerTest, UndoOnAFreshLoadDoesNothing) {
  auto editor = loaded("milk");
  EXPECT_FALSE(editor->can_undo());
  editor->undo();
  EXPECT_EQ(editor->content(), QStringLiteral("milk"));
  EXPECT_FALSE(editor->has_unsaved_changes());
}

// Whether the note is dirty follows from comparing the text with the saved one: undo back to
// "milk" makes it clean, redo makes it dirty again.
TEST_F(NoteEditorControllerTest, TypeUndoRedo) {
  auto editor = loaded("milk");
  // Moves past the time in which edits are joined into one step; without it the typing could be
  // merged with the load and there would be nothing to undo.
  clock_.advance(1s);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  ASSERT_TRUE(editor->can_undo());

  editor->undo();
  EXPECT_EQ(editor->content(), QStringLiteral("milk"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_TRUE(editor->can_redo());

  editor->redo();
  EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));
  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_FALSE(editor->can_redo());
}

// ---- commands, the raw view's hand-off, the mode, the emergency save ----

TEST_F(NoteEditorControllerTest, ACommandRewritesTheTextSelectsForTheViewAndIsOneUndoStep) {
  // "hello" starts at 4 and is 5 long. Bold puts two stars before it, so the selection moves to 6
  // and keeps its length. The new selection is pending until the raw view has applied it and
  // reports it back.
  auto editor = loaded("say hello");
  clock_.advance(1s);
  QSignalSpy pending(editor.get(), &NoteEditorController::pendingSelectionChanged);
  editor->view_selection_changed(4, 5);
  editor->perform_action(QStringLiteral("bold"));
  EXPECT_EQ(editor->content(), QStringLiteral("say **hello**"));
  EXPECT_TRUE(editor->has_unsaved_changes());
  ASSERT_TRUE(editor->pending_raw_selection().has_value());
  EXPECT_EQ(editor->pending_selection_start(), 6);
  EXPECT_EQ(editor->pending_selection_length(), 5);
  // At least one, since the hand-off has to be announced but the number of signals is left open.
  EXPECT_GE(pending.size(), 1);
  EXPECT_TRUE(editor->formatting_state().is_bold);

  // The view reports the selection it put in: the hand-off is done.
  editor->view_selection_changed(6, 5);
  EXPECT_FALSE(editor->pending_raw_selection().has_value());
  // Minus one is the value for no pending selection.
  EXPECT_EQ(editor->pending_selection_start(), -1);

  QSignalSpy cursor(editor.get(), &NoteEditorController::cursorRequested);
  editor->perform_action(QStringLiteral("undo"));
  EXPECT_EQ(editor->content(), QStringLiteral("say hello"));
  EXPECT_FALSE(editor->can_undo());
  // Undo asks the view to move its caret, because the text under it has changed.
  EXPECT_EQ(cursor.size(), 1);
  editor->perform_action(QStringLiteral("redo"));
  EXPECT_EQ(editor->content(), QStringLiteral("say **hello**"));
}

// No caret has been reported in these cases. Inline commands then work at the end of the text, and
// heading, which belongs to a line, takes the first one. An unknown command leaves the text alone.
TEST_F(NoteEditorControllerTest, CommandsWithoutACaretFallBackToTheEndOrTheFirstLine) {
  struct Case {
    const char* action;
    int level;
    const char* expected;
  };
  const Case cases[] = {
      {"bold", 0, "one\ntwo****"},
      {"heading", 2, "## one\ntwo"},
      {"link", 0, "one\ntwo[link text](url)"},
      {"nonsense", 0, "one\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto editor = loaded("one\ntwo");
    editor->perform_action(QString::fromLatin1(c.action), c.level);
    EXPECT_EQ(editor->content(), QString::fromUtf8(c.expected));
  }
}

// Positions are UTF-16 units, so the loaded text is four long. The literal is split because a b
// directly after \x80 would be read as a further hex digit.
TEST_F(NoteEditorControllerTest, TheViewsSelectionReportsAreCheckedAgainstTheNote) {
  // "a😀b": the emoji is two UTF-16 units, 1 and 2.
  auto editor = loaded(
      "a\xF0\x9F\x98\x80"
      "b");
  editor->view_selection_changed(1, 2);
  ASSERT_TRUE(editor->selection().has_value());
  EXPECT_EQ(*editor->selection(), (RawSelection{1, 2}));

  // After the link, "a[😀](url)b": eleven units, the emoji at 2 and 3.
  struct Case {
    int location;
    int length;
    const char* why;
  };
  // The text has eleven units after the link, so a caret at 11 would still be valid and 12 is the
  // first that is not. The range from 0 to 3 would cut the emoji between its two units at 2 and 3.
  const Case ignored[] = {{12, 0, "one past the end"}, {-1, 0, "the view's none"}, {0, 3, "ends inside the emoji"}};
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.why);
    // Puts the starting point back, since the undo at the end of the case before has changed text
    // and caret.
    editor->view_selection_changed(1, 2);
    editor->perform_action(QStringLiteral("link"));
    ASSERT_EQ(editor->content().size(), 11);
    ASSERT_TRUE(editor->pending_raw_selection().has_value());
    // A bad report must leave the selection as it was and not clamp it to the nearest valid place.
    const auto before = editor->selection();
    editor->view_selection_changed(c.location, c.length);
    EXPECT_EQ(editor->selection(), before);
    EXPECT_FALSE(editor->pending_raw_selection().has_value()) << "any report ends the hand-off";
    editor->perform_action(QStringLiteral("undo"));
  }
  // Back at four units, 4 is the end of the text and a valid caret.
  editor->view_selection_changed(4, 0);
  EXPECT_EQ(*editor->selection(), (RawSelection{4, 0}));
}

// The view counts a line break as one character, the note's CRLF as two. The caret after "two!" is
// 8 in the view and 9 in the note, one more for the CR of the first line.
TEST_F(NoteEditorControllerTest, ANoteWithCrLfLinesKeepsThemThroughTheView) {
  auto editor = loaded("one\r\ntwo\r\n");
  EXPECT_EQ(editor->view_text(), QStringLiteral("one\ntwo\n"));
  editor->view_edited(QStringLiteral("one\ntwo!\n"), 8);
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\ntwo!\r\n"));
  EXPECT_EQ(editor->cursor_offset(), 9);

  // A selection of "two!" in the view is of "two!" in the note.
  editor->view_selection_changed(4, 4);
  editor->perform_action(QStringLiteral("italic"));
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\n*two!*\r\n"));
  // The pending selection is in the view's positions: "one\n" takes 0 to 3, the star is at 4 and
  // "two!" starts at 5. In the note it starts at 6.
  EXPECT_EQ(editor->pending_selection_start(), 5);
  EXPECT_EQ(editor->pending_selection_length(), 4);
  editor->save_now();
  ASSERT_EQ(provider_.saves.size(), 1U);
  // The save gets the note's own line ends, not the view's, so a file with CRLF is not rewritten
  // throughout by one small edit.
  EXPECT_EQ(provider_.saves[0].content, "one\r\n*two!*\r\n");
}

// ---- the raw view's edits, taken as edits ----

// The view's edit as the view reports it: `removed` of its characters at
// `position` became `inserted`, the caret after them.
void view_types(NoteEditorController& editor, int position, int removed, const QString& inserted) {
  editor.view_changed(position, removed, inserted, position + static_cast<int>(inserted.size()));
}

// Each case is one report from the view on the 13 characters of "milk\ntea\neggs". Removing 6 from
// position 2, for example, takes out "lk\ntea" and leaves "mi" and "\neggs" around the typed X.
// The paste of 2000 lines sends a large text through the same path.
TEST_F(NoteEditorControllerTest, TheViewsEditsReachTheNoteWhereverTheyFall) {
  QString pasted;
  for (int line = 0; line < 2000; ++line) pasted += QStringLiteral("- pasted line %1\n").arg(line);
  struct Case {
    const char* what;
    int position;
    int removed;
    QString inserted;
    QString expected;
  };
  const Case cases[] = {
      {"typed at the start", 0, 0, QStringLiteral("# "), QStringLiteral("# milk\ntea\neggs")},
      {"typed in the middle", 5, 0, QStringLiteral("green "), QStringLiteral("milk\ngreen tea\neggs")},
      {"typed at the end", 13, 0, QStringLiteral("!"), QStringLiteral("milk\ntea\neggs!")},
      {"a line break taken out", 4, 1, QString(), QStringLiteral("milktea\neggs")},
      {"a selection over lines typed over", 2, 6, QStringLiteral("X"), QStringLiteral("miX\neggs")},
      {"all of it typed over", 0, 13, QStringLiteral("new"), QStringLiteral("new")},
      {"many lines pasted", 5, 0, pasted, QStringLiteral("milk\n") + pasted + QStringLiteral("tea\neggs")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto editor = loaded("milk\ntea\neggs");
    // Past the grouping window: a key just after the load joins the loaded text.
    clock_.advance(1s);
    // The editor must not hand the view back the text it has just reported; that would reset the
    // document under the user's caret. Undo is different, as the view does not know that text yet,
    // so it is replaced once.
    QSignalSpy replaced(editor.get(), &NoteEditorController::viewTextReplaced);
    view_types(*editor, c.position, c.removed, c.inserted);
    EXPECT_EQ(editor->content(), c.expected);
    // With plain LF lines the positions in view and note agree, so no shift for CRs appears here.
    EXPECT_EQ(editor->cursor_offset(), c.position + c.inserted.size());
    EXPECT_TRUE(editor->has_unsaved_changes());
    EXPECT_TRUE(editor->can_undo());
    EXPECT_EQ(replaced.size(), 0) << "the view holds the text already";
    editor->undo();
    EXPECT_EQ(editor->content(), QStringLiteral("milk\ntea\neggs"));
    EXPECT_FALSE(editor->has_unsaved_changes());
    EXPECT_EQ(replaced.size(), 1);
  }
}

// The edits build on one another, with positions in the view's text. Each break typed or pasted
// through the view enters the note as CRLF, since that is how its lines end.
TEST_F(NoteEditorControllerTest, ACrLfNoteEditedThroughTheViewKeepsItsCrLf) {
  auto editor = loaded("one\r\ntwo\r\nthree\r\n");
  // The view holds "one\ntwo\nthree\n".
  view_types(*editor, 7, 0, QStringLiteral("!"));
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\ntwo!\r\nthree\r\n"));
  // The caret is 8 in the view, and the one CR before it makes that 9 in the note.
  EXPECT_EQ(editor->cursor_offset(), 9);
  // Position 5 lies between "t" and "wo!", so the line is split there.
  view_types(*editor, 5, 0, QStringLiteral("\n"));
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\nt\r\nwo!\r\nthree\r\n"));
  // Position 10 is the start of "three", after "one\n", "t\n" and "wo!\n". The two pasted breaks
  // both become CRLF.
  view_types(*editor, 10, 0, QStringLiteral("a\nb\n"));
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\nt\r\nwo!\r\na\r\nb\r\nthree\r\n"));
  // The break after "wo!" taken out takes its CR with it.
  editor->view_changed(9, 1, QString(), 9);
  EXPECT_EQ(editor->content(), QStringLiteral("one\r\nt\r\nwo!a\r\nb\r\nthree\r\n"));
  EXPECT_EQ(editor->view_text(), QStringLiteral("one\nt\nwo!a\nb\nthree\n"));
  editor->save_now();
  ASSERT_EQ(provider_.saves.size(), 1U);
  EXPECT_EQ(provider_.saves[0].content, "one\r\nt\r\nwo!a\r\nb\r\nthree\r\n");
}

// Undo has to restore exactly what an edit replaced, the kind of each line end included. Had the
// text been evened out to one kind on the way, the original could not be built again from the
// view's text.
TEST_F(NoteEditorControllerTest, UndoingTheViewsEditsGivesBackTheLoadedBytes) {
  // Mixed line ends, a lone CR and a no-break space, all kept as they are.
  const std::string original = "# Notes\r\nmilk\u00a0tea\ralone\nlast";
  auto editor = loaded(original);
  const QString loaded_text = editor->content();
  const auto step = [&](int position, int removed, const QString& inserted) {
    // Keeps the steps apart in time so that they are not joined, which is why exactly five undos
    // are expected below.
    clock_.advance(1s);
    view_types(*editor, position, removed, inserted);
  };
  step(8, 0, QStringLiteral("x"));
  step(0, 0, QStringLiteral("```\n"));
  step(12, 3, QStringLiteral("coffee\nand\ncake"));
  step(static_cast<int>(editor->view_text().size()), 0, QStringLiteral("\n- a\n- b"));
  // Removes ten characters across the fence line and the heading, so one undo has to put back a
  // piece that spans several lines.
  step(2, 10, QString());
  const QString last = editor->content();
  ASSERT_NE(last, loaded_text);
  int undone = 0;
  while (editor->can_undo()) {
    editor->undo();
    ++undone;
  }
  EXPECT_EQ(undone, 5);
  // Compared with the bytes that were loaded and not with the editor's first content, so a change
  // made by the load itself would be found as well.
  EXPECT_EQ(editor->content().toStdString(), original);
  EXPECT_FALSE(editor->has_unsaved_changes());
  while (editor->can_redo()) editor->redo();
  EXPECT_EQ(editor->content(), last);
}

// The view's document reporting its own edits, as the raw view wires it.
TEST_F(NoteEditorControllerTest, TheViewsDocumentReportsEachEditAsTheNoteTakesIt) {
  // The earlier tests write the view's reports by hand; here Qt's own document makes them, and its
  // idea of position, removed and inserted text has to fit what view_changed expects.
  auto editor = loaded("one\r\ntwo\u00a0words\r\nthree");
  clock_.advance(1s);
  QTextDocument document(editor->view_text());
  RawTextDocument raw;
  // From here on each change of the document is passed on by the edited signal.
  raw.watch(&document);
  QTextCursor cursor(&document);
  QObject::connect(&raw, &RawTextDocument::edited, editor.get(),
                   [&](int position, int removed, const QString& inserted) {
                     // The caret comes from the cursor that made the edit, which Qt has already
                     // moved by the time the report arrives.
                     editor->view_changed(position, removed, inserted, cursor.position());
                   });
  // Equal arguments give a plain caret, different ones a selection.
  const auto select = [&](int from, int to) {
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::string expected;
  };
  QString lines;
  for (int line = 0; line < 300; ++line) lines += QStringLiteral("line %1\n").arg(line);
  std::string pasted_crlf;
  // The same lines as the pasted ones, with the line ends they should have in the note.
  for (int line = 0; line < 300; ++line) pasted_crlf += "line " + std::to_string(line) + "\r\n";
  // The steps run in order on one document, so each expected text starts from the one before it.
  // Positions are the document's: "one" and its break take 0 to 3, so 6 lies between "tw" and "o".
  const Step steps[] = {
      {"a key in the middle", [&] { select(6, 6); cursor.insertText(QStringLiteral("!")); },
       "one\r\ntw!o\u00a0words\r\nthree"},
      {"Enter", [&] { select(3, 3); cursor.insertBlock(); }, "one\r\n\r\ntw!o\u00a0words\r\nthree"},
      {"a line break deleted", [&] { select(4, 4); cursor.deletePreviousChar(); },
       "one\r\ntw!o\u00a0words\r\nthree"},
      {"many lines pasted", [&] { select(4, 4); cursor.insertText(lines); },
       "one\r\n" + pasted_crlf + "tw!o\u00a0words\r\nthree"},
      {"the paste cut again", [&] { select(4, 4 + static_cast<int>(lines.size())); cursor.removeSelectedText(); },
       "one\r\ntw!o\u00a0words\r\nthree"},
      {"typed at the end", [&] { cursor.movePosition(QTextCursor::End); cursor.insertText(QStringLiteral(".")); },
       "one\r\ntw!o\u00a0words\r\nthree."},
      {"all selected and typed over", [&] { cursor.select(QTextCursor::Document); cursor.insertText(QStringLiteral("x")); },
       "x"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit();
    EXPECT_EQ(editor->content().toStdString(), step.expected);
    // The document's count includes the closing paragraph mark that Qt keeps in every document; it
    // is not part of the text, hence the minus one.
    EXPECT_EQ(editor->view_text(), RawTextDocument::text_between(document, 0, document.characterCount() - 1));
    // Three copies have to agree after each step: the editor's view text, the document, and what
    // RawTextDocument keeps. If one drifted, the positions of the next report would point to the
    // wrong place.
    EXPECT_EQ(editor->view_text(), raw.text());
  }
  while (editor->can_undo()) editor->undo();
  // The time is not moved between the steps, so the number of undos is not checked, only that they
  // lead back to the loaded text. The last step had replaced all of it, CRLFs and no-break space
  // included.
  EXPECT_EQ(editor->content().toStdString(), "one\r\ntwo\u00a0words\r\nthree");
}

// A save changes the file, and the notice of that change reaches the editor like any other.
// Reading the text back would be a fresh load and would throw the undo history away.
TEST_F(NoteEditorControllerTest, ItsOwnSaveIsNotReadBackAndKeepsTheUndoHistory) {
  auto editor = loaded("milk");
  clock_.advance(1s);
  view_types(*editor, 4, 0, QStringLiteral(", eggs"));
  editor->save_now();
  // The save's own write, seen while it runs, is not read back.
  editor->file_changed_on_disk();
  const std::size_t reads = provider_.displayed_ids.size();
  provider_.save_calls.answer(std::int64_t{4});
  // The number of reads must not grow when the save ends, so the notice was not merely put off.
  EXPECT_EQ(provider_.displayed_ids.size(), reads);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  ASSERT_TRUE(editor->can_undo());
  editor->undo();
  EXPECT_EQ(editor->content(), QStringLiteral("milk"));
  // Undo can go back past a save. The older text differs from the saved one, so the note is dirty
  // again, and redo makes it clean.
  EXPECT_TRUE(editor->has_unsaved_changes());
  editor->redo();
  EXPECT_FALSE(editor->has_unsaved_changes());

  // Another program's text is a new start.
  editor->file_changed_on_disk();
  provider_.display_calls.answer(models::DisplayContent{"bread"});
  provider_.sync_flag_calls.answer(true);
  // With no save running the change comes from outside and is read. The old steps do not fit the
  // new text, so the history is dropped with it.
  EXPECT_EQ(editor->content(), QStringLiteral("bread"));
  EXPECT_FALSE(editor->can_undo());
}

// All 13 characters are reported as replaced by the same 13. Taken at its word, this would mark
// the note dirty and add an empty undo step whenever the highlighting is laid again.
TEST_F(NoteEditorControllerTest, AReportOfTheSameCharactersIsNoEdit) {
  auto editor = loaded("say **hello**");
  QSignalSpy changes(editor.get(), &NoteEditorController::contentChanged);
  // Qt reports formats laid again as characters replaced by themselves.
  editor->view_changed(0, 13, QStringLiteral("say **hello**"), 0);
  EXPECT_EQ(changes.size(), 0);
  EXPECT_FALSE(editor->can_undo());
  EXPECT_FALSE(editor->has_unsaved_changes());
}

// The view has already changed its document when the report comes, so refusing the edit is not
// enough: the view also has to be told to show the editor's text again.
TEST_F(NoteEditorControllerTest, AnEditOfAReadOnlyViewPutsTheTextBack) {
  auto editor = make(editor_test_note("note-1", 3));
  editor->shown();
  provider_.display_calls.fail(editor_test_error(models::MarblewickErrorKind::database, "disk gone"));
  ASSERT_TRUE(editor->read_only());
  QSignalSpy replaced(editor.get(), &NoteEditorController::viewTextReplaced);
  view_types(*editor, 0, 0, QStringLiteral("x"));
  EXPECT_EQ(editor->content(), QString());
  EXPECT_FALSE(editor->has_unsaved_changes());
  // Once Qt's edit is over, not from inside it.
  EXPECT_EQ(replaced.size(), 0);
  // This goes through Qt's event loop and not through the manual timers, so the test really waits.
  // The wait ends with the signal; the 30 seconds are only the upper limit for a slow machine.
  ASSERT_TRUE(replaced.wait(30000));
}

// The emergency save has to see the text as the view's latest edits left it, with the note's own
// line ends. The test runs it after different edits and looks at what was written.
TEST_F(NoteEditorControllerTest, AFatalStopKeepsTheTextTheViewsEditsMade) {
  const auto recovery = config_dir() / "recovery";
  // Empties the folder, runs the emergency saves and returns the text of a kept file, or a marker
  // if no folder was made. Clearing first ensures that the text found comes from this run.
  const auto kept_text = [&] {
    std::filesystem::remove_all(recovery);
    bridge::run_emergency_saves();
    if (!std::filesystem::exists(recovery)) return std::string("(nothing kept)");
    std::ifstream in(std::filesystem::directory_iterator(recovery)->path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto editor = loaded("milk\r\ntea", 3);
  view_types(*editor, 4, 0, QStringLiteral(","));
  view_types(*editor, 5, 0, QStringLiteral(" eggs"));
  EXPECT_EQ(kept_text(), "milk, eggs\r\ntea");
  // Takes out the six characters ", eggs" typed before. The text equals the saved one again, so
  // there is nothing to keep.
  view_types(*editor, 4, 6, QString());
  EXPECT_EQ(kept_text(), "(nothing kept)") << "back to the saved text";
  // Position 8 is the end of "milk\ntea" in the view; the typed break is kept as CRLF.
  view_types(*editor, 8, 0, QStringLiteral("\nbread"));
  EXPECT_EQ(kept_text(), "milk\r\ntea\r\nbread");
  editor->save_now();
  provider_.save_calls.answer(std::int64_t{4});
  // The successful save makes the present text the saved one, and later edits are measured against
  // it.
  EXPECT_EQ(kept_text(), "(nothing kept)");
  view_types(*editor, 0, 4, QStringLiteral("oat milk"));
  EXPECT_EQ(kept_text(), "oat milk\r\ntea\r\nbread");
  editor.reset();
  std::filesystem::remove_all(recovery);
}

// The first line takes 0 to 7, the second starts at 8 with the stars of "**bold**", and the list
// item starts at 23. So 11 lies within the bold word, 20 in "plain" and 26 in "item".
TEST_F(NoteEditorControllerTest, TheToolbarStateFollowsTheCaret) {
  auto editor = loaded("# Title\n**bold** plain\n- item");
  struct Case {
    int caret;
    int heading;
    bool bold;
    bool bullet;
  };
  const Case cases[] = {{3, 1, false, false}, {11, 0, true, false}, {20, 0, false, false}, {26, 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    editor->view_selection_changed(c.caret, 0);
    EXPECT_EQ(editor->formatting_state().heading_level, c.heading);
    EXPECT_EQ(editor->formatting_state().is_bold, c.bold);
    EXPECT_EQ(editor->formatting_state().is_bullet_list, c.bullet);
    // The map carries the same state by name and has to agree with the struct.
    EXPECT_EQ(editor->formatting_state_map().value(QStringLiteral("isBold")).toBool(), c.bold);
  }
}

// Both views can report a caret, but a command works at the one of the view that is showing.
// Commands and typing in a row end up in the same text and the same undo history.
TEST_F(NoteEditorControllerTest, TheModeSwitchFlipsTheModeAndEachModeEditsAtItsOwnCaret) {
  // Has to be stored before the editor is made, and starts it in the rendered mode.
  settings_->setValue(QStringLiteral("defaultRawSourceMode"), false);
  auto editor = loaded("milk\ntea");
  EXPECT_FALSE(editor->is_raw_source_mode());
  editor->perform_action(QStringLiteral("togglePreview"));
  EXPECT_TRUE(editor->is_raw_source_mode());
  // Read once, when the screen is made.
  EXPECT_EQ(settings_->value(QStringLiteral("defaultRawSourceMode")).toBool(), false);
  editor->view_selection_changed(0, 4);
  editor->perform_action(QStringLiteral("strikethrough"));
  EXPECT_EQ(editor->content(), QStringLiteral("~~milk~~\ntea"));

  editor->perform_action(QStringLiteral("togglePreview"));
  EXPECT_FALSE(editor->is_raw_source_mode());
  // The hidden raw view's caret is not the user's; the rendered row's is.
  editor->view_selection_changed(0, 0);
  // Row 1, caret at 3, nothing selected.
  editor->rendered_model()->rowSelectionChanged(1, 3, 0);
  editor->perform_action(QStringLiteral("heading"), 2);
  EXPECT_EQ(editor->content(), QStringLiteral("~~milk~~\n## tea"));
  EXPECT_EQ(editor->rendered_model()->content(), editor->content()) << "the rows follow the command";

  // Typing in a row, a while later, is an edit of the note like any other,
  // undone as one.
  clock_.advance(5s);
  // The row shows "milk" without its marks, and that is what is edited; the tildes around it stay
  // in the note.
  editor->rendered_model()->rowEdited(0, QStringLiteral("milky"));
  EXPECT_EQ(editor->content(), QStringLiteral("~~milky~~\n## tea"));
  EXPECT_TRUE(editor->has_unsaved_changes());
  editor->perform_action(QStringLiteral("undo"));
  EXPECT_EQ(editor->content(), QStringLiteral("~~milk~~\n## tea"));
  EXPECT_EQ(editor->rendered_model()->content(), editor->content());
}

// The rows' edits reach the note as the part they changed; the hidden raw
// view is given the text once, when it shows again.
TEST_F(NoteEditorControllerTest, RowEditsAreTakenAsEditsAndTheHiddenRawViewCatchesUpWhenShown) {
  // Starts in the rendered mode, so the raw view is hidden until the switch near the end.
  settings_->setValue(QStringLiteral("defaultRawSourceMode"), false);
  auto editor = loaded("milk\r\ntea\r\neggs");
  ASSERT_FALSE(editor->is_raw_source_mode());
  clock_.advance(5s);
  QSignalSpy replaced(editor.get(), &NoteEditorController::viewTextReplaced);
  auto& rows = *editor->rendered_model();
  // The row is given without a line end; the CRLFs around it have to stay as they are.
  rows.rowEdited(1, QStringLiteral("green tea"));
  clock_.advance(5s);
  rows.rowEdited(2, QStringLiteral("eggs!"));
  EXPECT_EQ(editor->content(), QStringLiteral("milk\r\ngreen tea\r\neggs!"));
  EXPECT_EQ(rows.content(), editor->content());
  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_EQ(replaced.size(), 0) << "the raw view is hidden";

  // Typed back to the saved text, the note is clean again.
  clock_.advance(5s);
  rows.rowEdited(2, QStringLiteral("eggs"));
  clock_.advance(5s);
  rows.rowEdited(1, QStringLiteral("tea"));
  EXPECT_EQ(editor->content(), QStringLiteral("milk\r\ntea\r\neggs"));
  // Clean because the text equals the saved one, not because anything was undone: the way back
  // consists of edits of its own, and they are steps in the history too.
  EXPECT_FALSE(editor->has_unsaved_changes());
  clock_.advance(5s);
  rows.rowEdited(1, QStringLiteral("tea, hot"));
  EXPECT_TRUE(editor->has_unsaved_changes());

  // Each row edit is a step of the one history.
  editor->perform_action(QStringLiteral("undo"));
  EXPECT_EQ(editor->content(), QStringLiteral("milk\r\ntea\r\neggs"));
  // Five row edits were made. The first undo takes back "tea, hot", this one takes back the typing
  // of "tea" over "green tea", so the dirty text from before returns.
  editor->perform_action(QStringLiteral("undo"));
  EXPECT_EQ(editor->content(), QStringLiteral("milk\r\ngreen tea\r\neggs"));
  EXPECT_EQ(rows.content(), editor->content());
  editor->perform_action(QStringLiteral("redo"));
  EXPECT_EQ(editor->content(), QStringLiteral("milk\r\ntea\r\neggs"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_EQ(replaced.size(), 0) << "the raw view is still hidden";

  editor->perform_action(QStringLiteral("togglePreview"));
  ASSERT_TRUE(editor->is_raw_source_mode());
  // One replacement makes up for all the edits, undos and redos made while the view was hidden.
  EXPECT_EQ(replaced.size(), 1);
  EXPECT_EQ(editor->view_text(), QStringLiteral("milk\ntea\neggs"));
  // Shown again with nothing new, it is not given the text again.
  editor->perform_action(QStringLiteral("togglePreview"));
  editor->perform_action(QStringLiteral("togglePreview"));
  // The editor has to know whether the raw view is up to date; replacing the text on each switch
  // would reset the view's document for nothing.
  EXPECT_EQ(replaced.size(), 1);
}

// The history may reload the note only once the edits are written. The flag therefore waits for
// the save and is used up by the reload that follows the restore.
TEST_F(NoteEditorControllerTest, TheVersionHistoryCommandWritesTheEditsThenLetsARestoreReload) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->perform_action(QStringLiteral("versionHistory"));
  // Were the flag set already, a version arriving now could be loaded over text that is not saved.
  EXPECT_FALSE(editor->reloads_on_next_version_change()) << "the edits are still unsaved";
  ASSERT_EQ(provider_.saves.size(), 1U);
  provider_.save_calls.answer(std::int64_t{4});
  EXPECT_TRUE(editor->reloads_on_next_version_change());

  // A version restored from the history replaces the clean text on screen.
  editor->set_note(editor_test_note("note-1", 5));
  ASSERT_EQ(provider_.displayed_ids.size(), 2U);
  provider_.display_calls.answer(models::DisplayContent{"milk, bread"});
  provider_.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  // Good for one change of version only; after that the usual rules apply again.
  EXPECT_FALSE(editor->reloads_on_next_version_change());
}

// The history window left open while the user typed on: its Restore never
// throws the typed words away. They are sent at once, over the version they
// started from, so they meet the restored text as the conflict the user is
// shown, and stay on screen meanwhile.
TEST_F(NoteEditorControllerTest, ARestoreFromAnOpenHistoryKeepsWhatWasTypedSinceItOpened) {
  // The text is clean, so the history opens at once and sets the flag. The edit comes afterwards,
  // and the flag must not count for text that it was never meant to cover.
  auto editor = loaded("milk", 3);
  editor->perform_action(QStringLiteral("versionHistory"));
  ASSERT_TRUE(editor->reloads_on_next_version_change());
  editor->edit(QStringLiteral("milk TYPED-AFTER-HISTORY-OPEN"), 29);

  editor->set_note(editor_test_note("note-1", 4));
  EXPECT_EQ(provider_.displayed_ids.size(), 1U) << "nothing read over the typed words";
  EXPECT_EQ(editor->content(), QStringLiteral("milk TYPED-AFTER-HISTORY-OPEN"));
  ASSERT_EQ(provider_.saves.size(), 1U) << "the typed words are sent at once";
  EXPECT_EQ(provider_.saves[0].content, "milk TYPED-AFTER-HISTORY-OPEN");
  EXPECT_EQ(provider_.saves[0].expected_version, 3) << "over the version they started from";
  provider_.save_calls.fail(editor_test_error(models::MarblewickErrorKind::conflictDetected, "conflict-7"));
  EXPECT_EQ(conflicts_, std::vector<std::string>{"conflict-7"});
  EXPECT_TRUE(editor->has_conflict());
  EXPECT_EQ(editor->content(), QStringLiteral("milk TYPED-AFTER-HISTORY-OPEN"));
  EXPECT_TRUE(editor->has_unsaved_changes());

  // Another device's change written while the history is open: the same.
  auto second = loaded("milk", 3);
  second->perform_action(QStringLiteral("versionHistory"));
  second->edit(QStringLiteral("milk, typed"), 11);
  second->cloud_write_started();
  // The text written by the cloud is handed over with the note. It may replace a clean screen, but
  // not words that were typed.
  second->cloud_write_ended(
      state::WrittenNote{.note = editor_test_note("note-1", 4), .text = models::DisplayContent{"from B"}});
  EXPECT_EQ(second->content(), QStringLiteral("milk, typed"));
  EXPECT_TRUE(second->has_unsaved_changes());
}

// Switching to another note closes the first as far as its edits are concerned: they go out under
// note-1 and its version 3, not under the id and version that the editor now shows.
TEST_F(NoteEditorControllerTest, OpeningAnotherNoteWritesTheEditsOfTheFirstToItOnce) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  // The count is kept for the whole class, so the test compares with the value before and does not
  // expect zero.
  const int before = NoteEditorController::closing_saves_in_flight();
  editor->set_note(editor_test_note("note-2", 7));
  EXPECT_EQ(NoteEditorController::closing_saves_in_flight(), before + 1);
  ASSERT_EQ(provider_.saves.size(), 1U);
  EXPECT_EQ(provider_.saves[0].id, "note-1");
  EXPECT_EQ(provider_.saves[0].content, "milk, eggs");
  EXPECT_EQ(provider_.saves[0].expected_version, 3);
  provider_.save_calls.answer(4);
  // The count falls when the save is answered, so it can tell whether closing saves are still to
  // be waited for.
  EXPECT_EQ(NoteEditorController::closing_saves_in_flight(), before);
  EXPECT_EQ(provider_.displayed_ids.back(), "note-2");
}

// Closing may be announced more than once. A second save would name version 3 again and meet the
// first one's result as a conflict.
TEST_F(NoteEditorControllerTest, ClosingTwiceWritesOnce) {
  auto editor = loaded("milk", 3);
  editor->edit(QStringLiteral("milk, eggs"), 10);
  editor->closing();
  editor->closing();
  EXPECT_EQ(provider_.saves.size(), 1U);
  provider_.save_calls.answer(4);
  EXPECT_TRUE(conflicts_.empty());
}

// The emergency save takes no arguments, so an editor has to be known to it while it exists and
// forgotten when it is destroyed.
TEST_F(NoteEditorControllerTest, AFatalStopKeepsOnlyUnsavedTextInAPrivateFile) {
  const auto recovery = config_dir() / "recovery";
  auto editor = loaded("milk", 3);
  bridge::run_emergency_saves();
  // Not even the folder is made when there is nothing to keep.
  EXPECT_FALSE(std::filesystem::exists(recovery)) << "a clean text is on disk already";

  editor->edit(QStringLiteral("milk, eggs"), 10);
  bridge::run_emergency_saves();
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(recovery)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1U);
  std::ifstream in(kept[0]);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "milk, eggs");
  // Only the owner may read or write the file, as with the recovery file of a failed closing save.
  EXPECT_EQ(std::filesystem::status(kept[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Gone with the screen.
  editor.reset();
  std::filesystem::remove_all(recovery);
  bridge::run_emergency_saves();
  EXPECT_FALSE(std::filesystem::exists(recovery));
}

}  // namespace
}  // namespace mw::views::editor
