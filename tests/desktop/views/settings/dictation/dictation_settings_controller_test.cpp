// The Dictation pane's controller over a scripted provider: sections show
// only while dictation is on; each change is one save of the whole record;
// nothing is saved before a load succeeded; a change made while a save
// runs is saved once it ends, newest record first; every failure reaches
// the one alert; Grant checks again and explains itself.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "desktop/views/settings/dictation/dictation_settings_controller.hpp"
#include "tests/desktop/views/settings/dictation/dictation_settings_fake_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace dictation_settings_controller_tests {

using test::dictation_settings::ScriptedDictationProvider;

// Runs the event loop until the condition holds, for five seconds at most, and returns false on a
// timeout. A condition that already holds returns at once, so callers must pick one that is still
// false before the work they wait for.
bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

// Stored settings that differ from the placeholder in every field the pane
// does not edit, so a save of the placeholder would show.
models::DictationSettings stored_settings(bool enabled) {
  models::DictationSettings s;
  s.enabled = enabled;
  s.language = "de";
  s.app_rules = {models::AppFormattingRule{
      .bundle_id = "org.kde.konsole", .add_punctuation = false, .capitalize = false, .remove_fillers = false}};
  s.hotkey_key = "F5";
  s.hotkey_modifiers = {"Shift", "Control"};
  return s;
}

// Each test makes its panes as locals, which are destroyed before these members, so the provider
// and clock a pane refers to outlive it.
class DictationSettingsControllerTest : public ::testing::Test {
 protected:
  void load(DictationSettingsController& pane) {
    pane.appear();
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(settles([&] { return pane.is_loaded(); })) << "the settings never arrived";
  }

  ScriptedDictationProvider provider;
  test::ManualClock clock;
};

TEST_F(DictationSettingsControllerTest, SectionsShowOnlyWhileDictationIsOn) {
  provider.stored = stored_settings(false);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  EXPECT_FALSE(pane.sections_visible()) << "the placeholder is off";
  ASSERT_NO_FATAL_FAILURE(load(pane));
  EXPECT_FALSE(pane.sections_visible());
  EXPECT_TRUE(provider.saves.empty()) << "loading is not a change";

  pane.setVoiceCommandsEnabled(false);
  // Three changes follow one another without a wait, so the later ones may arrive while the first
  // is being saved. The checks on the provider below therefore wait for the pane to be idle and
  // look at the final record, not at the number of saves.
  pane.setEnabled(true);
  EXPECT_TRUE(pane.sections_visible());
  // The delete commands depend on voice commands, switched off above, and stay hidden even though
  // the sections now show.
  EXPECT_FALSE(pane.show_delete_commands());
  pane.setEnabled(false);
  EXPECT_FALSE(pane.sections_visible());
  // Hidden fields keep their values and are saved as they are.
  ASSERT_TRUE(settles([&] { return !pane.is_saving(); }));
  EXPECT_FALSE(provider.stored.enabled);
  EXPECT_FALSE(provider.stored.voice_commands_enabled);

  // Stored on: the sections show as the load ends, with no save.
  ScriptedDictationProvider on;
  // A second provider starts with an empty list of saves, so the check at the end concerns this
  // load alone.
  on.stored = stored_settings(true);
  DictationSettingsController next({.provider = on, .clock = clock});
  next.appear();
  ASSERT_TRUE(settles([&] { return next.is_loaded(); }));
  EXPECT_TRUE(next.sections_visible());
  EXPECT_TRUE(on.saves.empty());
}

TEST_F(DictationSettingsControllerTest, EachChangeIsOneSaveOfTheWholeRecord) {
  provider.stored = stored_settings(true);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  ASSERT_NO_FATAL_FAILURE(load(pane));

  // `make` drives the pane and `expected` applies the same edit to the test's own record; the two
  // must change the same field.
  struct Change {
    const char* name;
    std::function<void(DictationSettingsController&)> make;
    std::function<void(models::DictationSettings&)> expected;
  };
  // Each value must differ from the one in force when its row runs, or the pane would see no
  // change and save nothing. The first row switches dictation off, so the later rows also show
  // that settings in hidden sections are still saved.
  const std::vector<Change> changes{
      {"enabled", [](auto& p) { p.setEnabled(false); }, [](auto& s) { s.enabled = false; }},
      {"mode", [](auto& p) { p.setActivationMode(QStringLiteral("toggle")); },
       [](auto& s) { s.activation_mode = models::ActivationMode::toggle; }},
      {"auto-stop", [](auto& p) { p.setAutoStopOnSilence(false); }, [](auto& s) { s.auto_stop_on_silence = false; }},
      {"punctuation", [](auto& p) { p.setAddPunctuation(false); }, [](auto& s) { s.add_punctuation = false; }},
      {"capitals", [](auto& p) { p.setCapitalizeSentences(false); }, [](auto& s) { s.capitalize_sentences = false; }},
      {"fillers", [](auto& p) { p.setRemoveFillers(false); }, [](auto& s) { s.remove_fillers = false; }},
      {"voice commands", [](auto& p) { p.setVoiceCommandsEnabled(false); },
       [](auto& s) { s.voice_commands_enabled = false; }},
      {"delete commands", [](auto& p) { p.setDeleteCommandsEnabled(false); },
       [](auto& s) { s.delete_commands_enabled = false; }},
      {"model size",
       [](auto& p) { emit p.model_section()->modelSizeChosen(static_cast<int>(models::ModelSize::small)); },
       [](auto& s) { s.model_size = models::ModelSize::small; }},
  };
  // Edits add up over the rows: by the third, the record has dictation off, toggle mode and
  // auto-stop off. Comparing it whole catches a save that drops an earlier edit or touches another
  // field.
  models::DictationSettings expected = provider.stored;
  for (const Change& change : changes) {
    const std::size_t before = provider.saves.size();
    change.make(pane);
    change.expected(expected);
    // This returns at once if no save is running, so it is the count on the next line that proves
    // one took place, and only one.
    ASSERT_TRUE(settles([&] { return !pane.is_saving(); })) << change.name;
    ASSERT_EQ(provider.saves.size(), before + 1) << change.name;
    EXPECT_EQ(provider.saves.back(), expected) << change.name;
    // The language and the per-application rules go back as loaded.
    EXPECT_EQ(provider.saves.back().language, "de") << change.name;
    EXPECT_EQ(provider.saves.back().app_rules, stored_settings(true).app_rules) << change.name;
  }
  // The model section works on the record as saved.
  EXPECT_EQ(pane.model_section()->model_size(), static_cast<int>(models::ModelSize::small));

  // The same value again, or a mode or size that does not exist, is no change.
  const std::size_t saved = provider.saves.size();
  // The loop left filler removal off, so this repeats the current value.
  pane.setRemoveFillers(false);
  pane.setActivationMode(QStringLiteral("whenever"));
  // Emitting the section's signal bypasses the picker, which is how a size outside the enum can
  // reach the pane.
  emit pane.model_section()->modelSizeChosen(7);
  // A save that must not happen gives nothing to wait for, so the event loop gets 20 ms in which a
  // wrongly started one would turn up.
  QTest::qWait(20);
  EXPECT_EQ(provider.saves.size(), saved);
  EXPECT_FALSE(pane.show_error());
}

TEST_F(DictationSettingsControllerTest, NothingIsSavedBeforeALoadSucceeded) {
  provider.stored = stored_settings(true);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  // Before any load: refused, the control shows the placeholder again.
  QSignalSpy redrawn(&pane, &DictationSettingsController::settingsChanged);
  pane.setEnabled(true);
  EXPECT_FALSE(pane.enabled());
  // The value did not change, yet the signal must fire: a switch the user has already flipped
  // reads `enabled` again only when notified.
  EXPECT_EQ(redrawn.count(), 1);
  // The recorder starts from the loaded hotkey, so it stays closed as well until there is one.
  pane.openHotkeyRecorder();
  EXPECT_FALSE(pane.show_hotkey_recorder());

  provider.failures["load"] = {models::MarblewickErrorKind::database, "settings unreadable"};
  pane.appear();
  ASSERT_TRUE(settles([&] { return pane.show_error(); }));
  EXPECT_EQ(pane.error_message().toStdString(), "Database error: settings unreadable");
  EXPECT_FALSE(pane.is_loaded());
  pane.dismissError();
  // A failed load leaves the pane as locked as no load at all. The three edits take different ways
  // in: the main switch, an ordinary setting and the model section's signal.
  pane.setEnabled(true);
  pane.setRemoveFillers(false);
  emit pane.model_section()->modelSizeChosen(static_cast<int>(models::ModelSize::tiny));
  QTest::qWait(20);
  EXPECT_TRUE(provider.saves.empty()) << "the placeholder never goes over the stored settings";
  EXPECT_EQ(provider.stored, stored_settings(true));

  // Shown again, the load works: changes save the stored record with them.
  provider.failures.clear();
  // Appearing again retries the load. The pane is still not loaded at this point, so the helper
  // really waits for the second answer.
  ASSERT_NO_FATAL_FAILURE(load(pane));
  pane.setRemoveFillers(false);
  // The fake lists a save before it stores the record, so the count alone would not show that the
  // save has ended.
  ASSERT_TRUE(settles([&] { return provider.saves.size() == 1 && !pane.is_saving(); }));
  models::DictationSettings expected = stored_settings(true);
  expected.remove_fillers = false;
  EXPECT_EQ(provider.saves.back(), expected);
}

TEST_F(DictationSettingsControllerTest, AChangeWhileASaveRunsIsSavedWhenItEndsNewestFirst) {
  provider.stored = stored_settings(true);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  ASSERT_NO_FATAL_FAILURE(load(pane));
  // Set before the first change, so that its save stops at the gate after being listed but before
  // anything is stored.
  provider.hold_saves = true;

  pane.setAddPunctuation(false);
  ASSERT_TRUE(settles([&] { return provider.held() == 1; }));
  EXPECT_TRUE(pane.is_saving());
  pane.setCapitalizeSentences(false);
  pane.setActivationMode(QStringLiteral("toggle"));
  // Takes back the edit that the held save is carrying. The follow-up must write true over that
  // save's false, which works only if it sends the record as it stands when it starts.
  pane.setAddPunctuation(true);
  QTest::qWait(20);
  EXPECT_EQ(provider.saves.size(), 1U) << "one save at a time";

  // Saves are still being held, so the follow-up stops at a gate too. Releasing empties the held
  // list at once, so a count of one afterwards can only be the second save.
  provider.release_saves();
  ASSERT_TRUE(settles([&] { return provider.held() == 1; })) << "the changes made meanwhile were never saved";
  EXPECT_EQ(provider.saves.size(), 2U) << "all of them in one save";
  // Turned off before the release, so nothing that starts later is held.
  provider.hold_saves = false;
  provider.release_saves();
  ASSERT_TRUE(settles([&] { return !pane.is_saving(); }));

  models::DictationSettings newest = stored_settings(true);
  newest.capitalize_sentences = false;
  newest.activation_mode = models::ActivationMode::toggle;
  ASSERT_EQ(provider.saves.size(), 2U);
  // Capitals off and toggle mode, with punctuation back on: three changes in a single record.
  EXPECT_EQ(provider.saves[1], newest);
  EXPECT_EQ(provider.stored, newest) << "the newest record is the one stored";
  EXPECT_EQ(pane.settings(), newest);
}

TEST_F(DictationSettingsControllerTest, AFailedSaveShowsTheAlertAndKeepsTheEdit) {
  provider.stored = stored_settings(true);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  ASSERT_NO_FATAL_FAILURE(load(pane));

  struct Failure {
    models::MarblewickError error;
    std::string shown;
  };
  // A message is shown behind the text for its kind; without one, this kind falls back to a
  // general sentence.
  const std::vector<Failure> failures{
      {{models::MarblewickErrorKind::permissionDenied, "settings file is read-only"},
       "Permission denied: settings file is read-only"},
      // An error with nothing to say.
      {{models::MarblewickErrorKind::notSupported, ""}, "An unknown error occurred."},
  };
  // Starts at the stored value and flips on each pass, to false and then back to true, so each
  // pass is a real change against what the pane holds.
  bool fillers = true;
  for (const Failure& failure : failures) {
    provider.failures["save"] = failure.error;
    fillers = !fillers;
    pane.setRemoveFillers(fillers);
    // The alert is dismissed at the end of each pass, so this waits for a new one and not for the
    // last pass's.
    ASSERT_TRUE(settles([&] { return pane.show_error(); })) << failure.shown;
    EXPECT_EQ(pane.error_message().toStdString(), failure.shown);
    EXPECT_EQ(pane.remove_fillers(), fillers) << "the edit stays in the pane";
    pane.dismissError();
    EXPECT_FALSE(pane.show_error());
  }
  EXPECT_TRUE(provider.stored.remove_fillers);

  // The next change saves the whole record again, the earlier edit with it.
  provider.failures.clear();
  pane.setAddPunctuation(false);
  // Waits on the stored record, which the fake replaces only when a save succeeds.
  ASSERT_TRUE(settles([&] { return !provider.stored.add_punctuation; }));
  EXPECT_EQ(provider.stored.remove_fillers, fillers);
}

TEST_F(DictationSettingsControllerTest, GrantChecksAgainAndExplainsUntilGranted) {
  provider.stored = stored_settings(false);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  ASSERT_NO_FATAL_FAILURE(load(pane));
  // The load is followed by a check of both permissions. Waiting for the accessibility count and
  // then reading the microphone count relies on the microphone check starting no later.
  ASSERT_TRUE(settles([&] { return provider.accessibility_checks == 1; }));
  EXPECT_EQ(provider.microphone_checks, 1);
  EXPECT_FALSE(pane.has_microphone_permission());
  EXPECT_FALSE(pane.show_microphone_help()) << "no help before Grant";

  // Switching on reads them again: they may have changed meanwhile.
  provider.microphone = true;
  pane.setEnabled(true);
  ASSERT_TRUE(settles([&] { return pane.has_microphone_permission(); }));
  EXPECT_EQ(provider.microphone_checks, 2);
  pane.setEnabled(false);
  QTest::qWait(20);
  EXPECT_EQ(provider.microphone_checks, 2) << "switching off reads nothing";

  // The third accessibility check: the first came with the load, the second with switching on. The
  // count is awaited because the answer stays false and so shows no change.
  pane.grantAccessibilityAccess();
  ASSERT_TRUE(settles([&] { return provider.accessibility_checks == 3; }));
  EXPECT_FALSE(pane.has_accessibility_permission());
  EXPECT_TRUE(pane.show_accessibility_help());
  EXPECT_NE(pane.accessibility_help().indexOf(QStringLiteral("AT-SPI")), -1);
  EXPECT_FALSE(pane.show_microphone_help());
  // The fake refuses to open accessibility settings, so a call to it would surface as an alert
  // here.
  EXPECT_FALSE(pane.show_error()) << "no system settings are opened, so none fail to open";

  provider.accessibility = true;
  // The help goes away once a check finds the permission granted.
  pane.grantAccessibilityAccess();
  ASSERT_TRUE(settles([&] { return pane.has_accessibility_permission(); }));
  EXPECT_FALSE(pane.show_accessibility_help());

  // Access was granted above, so its loss is a visible change to wait for, and the Grant that
  // finds it brings up the microphone's help.
  provider.microphone = false;
  pane.grantMicrophoneAccess();
  ASSERT_TRUE(settles([&] { return !pane.has_microphone_permission(); }));
  EXPECT_TRUE(pane.show_microphone_help());
  EXPECT_NE(pane.microphone_help().indexOf(QStringLiteral("PulseAudio or PipeWire")), -1);

  // A check that cannot run is a failure like any other.
  provider.failures["microphone"] = {models::MarblewickErrorKind::notInitialized, ""};
  pane.grantMicrophoneAccess();
  ASSERT_TRUE(settles([&] { return pane.show_error(); }));
  // This kind has a fixed text of its own, so an empty message does not lead to the general
  // sentence.
  EXPECT_EQ(pane.error_message().toStdString(), "marblewick has not been initialized");
}

TEST_F(DictationSettingsControllerTest, TheHotkeySheetSavesOnlyOnSave) {
  provider.stored = stored_settings(true);
  DictationSettingsController pane({.provider = provider, .clock = clock});
  ASSERT_NO_FATAL_FAILURE(load(pane));
  // Names appear in stored order under their key labels: "Control" reads as Ctrl.
  EXPECT_EQ(pane.hotkey_display_text().toStdString(), "Shift+Ctrl+F5");

  pane.openHotkeyRecorder();
  ASSERT_TRUE(pane.show_hotkey_recorder());
  // The reference serves both openings below, so the pane has to keep one recorder object and
  // restart it.
  HotkeyRecorderController& sheet = *pane.hotkey_recorder();
  EXPECT_EQ(sheet.display_text().toStdString(), "Shift+Ctrl+F5") << "the sheet starts from the stored hotkey";
  // Recording has to be on before a key is sent; otherwise the sheet leaves the press alone.
  sheet.toggleRecording();
  EXPECT_TRUE(sheet.handleKey(Qt::Key_D, Qt::AltModifier | Qt::ControlModifier));
  sheet.cancel();
  EXPECT_FALSE(pane.show_hotkey_recorder());
  QTest::qWait(20);
  EXPECT_TRUE(provider.saves.empty()) << "Cancel keeps the stored hotkey";
  EXPECT_EQ(pane.hotkey_display_text().toStdString(), "Shift+Ctrl+F5");

  pane.openHotkeyRecorder();
  EXPECT_EQ(sheet.display_text().toStdString(), "Shift+Ctrl+F5") << "a cancelled recording is gone";
  sheet.toggleRecording();
  EXPECT_TRUE(sheet.handleKey(Qt::Key_D, Qt::AltModifier | Qt::ControlModifier));
  sheet.save();
  // The sheet closes at once, while the record is still on its way to the provider.
  EXPECT_FALSE(pane.show_hotkey_recorder());
  ASSERT_TRUE(settles([&] { return provider.saves.size() == 1 && !pane.is_saving(); }));
  EXPECT_EQ(provider.saves.back().hotkey_key, "D");
  // Modifiers are saved under the monitor's names in its fixed order, Option before Control, and
  // the display turns them into Alt and Ctrl.
  EXPECT_EQ(provider.saves.back().hotkey_modifiers, (std::vector<std::string>{"Option", "Control"}));
  EXPECT_EQ(pane.hotkey_display_text().toStdString(), "Alt+Ctrl+D");
}

}  // namespace dictation_settings_controller_tests
}  // namespace mw::views::settings
