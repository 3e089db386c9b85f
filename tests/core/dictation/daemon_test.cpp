/*
 * Checks the daemon's state machine through its public calls: which transitions are allowed, which
 * error text a refusal carries, and what stays unchanged after one. Tests run against a DaemonRig,
 * and most prepare it in the same order, with a model file, dictation enabled and then a
 * recording, leaving a step out to reach a particular failure. Effects are read back from the
 * rig's shared counters and from the daemon's state and settings. Where another thread has to act
 * first, the test polls with test::eventually instead of checking at once. The last test covers
 * the functions that count how many typed characters a delete command removes.
 */
#include "core/dictation/daemon.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/core/dictation/daemon_rig.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::dictation {
namespace {

using test::DaemonRig;

// Builds the whole state value, so that EXPECT_EQ compares the message as well as the kind of
// state.
DictationState error_state(std::string message) { return DictationState{DictationState::Error{std::move(message)}}; }

// Creating a daemon must not start the hotkey listener; only saving settings with dictation on
// does.
TEST(DictationDaemonTest, NewDaemonIsDisabledWithDefaultSettings) {
  DaemonRig rig;
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Disabled>());
  auto settings = rig.daemon().get_settings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, DictationSettings{});
  EXPECT_EQ(rig.hotkey_->starts.load(), 0);
}

TEST(DictationDaemonTest, StartWithoutTheModelFileEntersTheErrorState) {
  DaemonRig rig;
  // Dictation is still disabled here, yet the missing model is what gets reported: the model is
  // looked up before the state is judged. With a model in place, the same call from Disabled is
  // refused as an invalid state.
  auto started = rig.daemon().start_dictation();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), ErrorKind::ModelNotFound);
  EXPECT_EQ(started.error().display(), "model not found: Model base (en) not downloaded");
  EXPECT_EQ(rig.daemon().get_state(), error_state("Model base (en) not downloaded"));
}

TEST(DictationDaemonTest, ModelThatFailsToLoadEntersTheErrorStateWithTheLoadFailure) {
  DaemonRig rig;
  rig.place_model();
  // The file passes the store's check, so the failure comes from the loader. Loading also comes
  // before the state check, since this daemon was never enabled.
  rig.load_failure_ = "Failed to load Whisper model: bad tensor";
  auto started = rig.daemon().start_dictation();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), ErrorKind::Daemon);
  // The state's message nests the loader's error in its display form, which is where the inner
  // "daemon error: " prefix comes from.
  EXPECT_EQ(rig.daemon().get_state(),
            error_state("Failed to load model base (en): daemon error: Failed to load Whisper model: bad tensor"));
}

// Covers Disabled and Recording. A refusal must leave the state as it was and must not turn it
// into Error, unlike a missing model.
TEST(DictationDaemonTest, StartRefusesEveryStateButIdle) {
  DaemonRig rig;
  rig.place_model();
  auto started = rig.daemon().start_dictation();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(), "invalid state: Cannot transition from Disabled to Recording");
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Disabled>());

  rig.enable();
  // No samples matter here; the call just leaves the daemon in Recording.
  rig.record(100, "");
  auto again = rig.daemon().start_dictation();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "invalid state: Cannot transition from Recording to Recording");
}

TEST(DictationDaemonTest, StopOutsideARecordingNamesTheState) {
  DaemonRig rig;
  rig.enable();
  auto stopped = rig.daemon().stop_dictation();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "invalid state: Cannot transition from Idle to Processing");

  // The failed start moves the daemon from Idle to Error, so the next refusal has to print that
  // state together with its message.
  ASSERT_FALSE(rig.daemon().start_dictation());  // no model: Error
  auto from_error = rig.daemon().stop_dictation();
  ASSERT_FALSE(from_error);
  EXPECT_EQ(from_error.error().display(),
            "invalid state: Cannot transition from Error { message: \"Model base (en) not downloaded\" } to Processing");
}

TEST(DictationDaemonTest, SettingsAreRefusedWhileRecordingAndKept) {
  DaemonRig rig;
  rig.place_model();
  rig.enable();
  rig.record(100, "");
  // Differs from the saved settings in the language alone, so reading back "en" proves that the
  // refused save stored nothing.
  DictationSettings changed;
  changed.enabled = true;
  changed.language = "de";
  auto saved = rig.daemon().save_settings(changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "invalid state: Cannot change settings while recording or processing audio");
  EXPECT_EQ(rig.daemon().get_settings()->language, "en");
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Recording>());
}

TEST(DictationDaemonTest, EnabledSwitchesTheStateAndTheListener) {
  DaemonRig rig;
  rig.enable();
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Idle>());
  EXPECT_EQ(rig.hotkey_->starts.load(), 1);

  // Default settings have dictation off, so saving them is the switch from on to off.
  DictationSettings off;
  ASSERT_TRUE(rig.daemon().save_settings(off));
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Disabled>());
  EXPECT_EQ(rig.hotkey_->stops.load(), 1);

  // Off to off touches nothing.
  ASSERT_TRUE(rig.daemon().save_settings(off));
  EXPECT_EQ(rig.hotkey_->starts.load(), 1);
  EXPECT_EQ(rig.hotkey_->stops.load(), 1);
}

// A restart shows as one more start and one stop: starts go from 1 to 2 and stops from 0 to 1.
// Modifier order counts as a change even when the set of keys is the same.
TEST(DictationDaemonTest, ListenerRestartsOnlyWhenTheCombinationChanges) {
  struct Case {
    const char* what;
    void (*change)(DictationSettings&);
    bool restarts;
  };
  const std::vector<Case> cases = {
      {"activation mode only", [](DictationSettings& s) { s.activation_mode = ActivationMode::toggle; }, false},
      {"other switches", [](DictationSettings& s) { s.auto_stop_on_silence = false; s.language = "de"; }, false},
      {"key", [](DictationSettings& s) { s.hotkey_key = "F5"; }, true},
      {"modifier order", [](DictationSettings& s) { s.hotkey_modifiers = {"Option", "Control"}; }, true},
      {"one modifier fewer", [](DictationSettings& s) { s.hotkey_modifiers = {"Control"}; }, true},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps the counters at one start and no stops before the change.
    DaemonRig rig;
    rig.enable();
    // Begins with what is saved, so the case's own change is the only difference the daemon can
    // react to.
    DictationSettings next = *rig.daemon().get_settings();
    c.change(next);
    ASSERT_TRUE(rig.daemon().save_settings(next)) << c.what;
    EXPECT_EQ(rig.hotkey_->starts.load(), c.restarts ? 2 : 1) << c.what;
    EXPECT_EQ(rig.hotkey_->stops.load(), c.restarts ? 1 : 0) << c.what;
    EXPECT_EQ(*rig.daemon().get_settings(), next) << c.what;
    // The restarted listener must get the new combination, not the one it was running with; the
    // string is joined just as CountingHotkeyListener joins it.
    if (c.restarts) {
      std::string combination = next.hotkey_key;
      for (const std::string& modifier : next.hotkey_modifiers) combination += "+" + modifier;
      EXPECT_EQ(rig.hotkey_->started_with.back(), combination) << c.what;
    }
  }
}

// The default hotkey is X11's: without a display, turning dictation on says
// so, and the saved settings and the Idle state stay.
TEST(DictationDaemonTest, WithoutAnXDisplayEnablingFailsAndKeepsTheSettings) {
  // Declared first so that DISPLAY stays unset until both daemons are gone.
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  DaemonRig rig;
  // The rig's own daemon has a counting listener, so a second one is made from the same parts. It
  // is declared after the rig and destroyed before it, as the parts that capture the rig require.
  DaemonParts parts = rig.parts();
  parts.hotkey_listener = nullptr;
  auto daemon = DictationDaemon::create(std::move(parts));
  ASSERT_TRUE(daemon);
  DictationSettings on;
  on.enabled = true;
  // The save reports the listener's failure although the settings were stored, so an error from
  // this call does not mean that nothing changed.
  const auto saved = (*daemon)->save_settings(on);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().display().starts_with("daemon error: Cannot open X display")) << saved.error().display();
  EXPECT_EQ((*daemon)->get_settings(), on);
  EXPECT_TRUE((*daemon)->get_state().is<DictationState::Idle>());
}

TEST(DictationDaemonTest, CancelOutsideARecordingChangesNothing) {
  DaemonRig rig;
  // Cancelling with nothing to cancel counts as success, here in Disabled and below in Error.
  ASSERT_TRUE(rig.daemon().cancel_dictation());
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Disabled>());
  rig.enable();
  ASSERT_FALSE(rig.daemon().start_dictation());
  // Cancel does not clear an error: the message from the failed start must still be there.
  ASSERT_TRUE(rig.daemon().cancel_dictation());
  EXPECT_EQ(rig.daemon().get_state(), error_state("Model base (en) not downloaded"));
}

TEST(DictationDaemonTest, CancelEndsTheRecordingAndDropsItsSamples) {
  DaemonRig rig;
  rig.place_model();
  rig.enable();
  rig.record(8000, "never typed");
  ASSERT_TRUE(rig.daemon().cancel_dictation());
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Idle>());
  // The capture may still be winding down when cancel returns, so the end of the stream is polled
  // for.
  EXPECT_TRUE(test::eventually([&] { return !rig.audio_->streaming(); }));
  EXPECT_TRUE(rig.daemon().recording_shared().recording_buffer->lock()->empty());
  // Cancel must bypass the transcriber altogether, not merely discard its text.
  EXPECT_EQ(rig.transcriptions(), 0);
  // And the next recording starts from Idle.
  rig.record(100, "");
  EXPECT_TRUE(rig.daemon().get_state().is<DictationState::Recording>());
}

// The loop lets go of the buffer it shares with the daemon when it ends, so
// once the daemon is gone nothing may hold it.
TEST(DictationDaemonTest, NoRecordingLoopOutlivesTheDaemon) {
  // Each `before` leaves the daemon with a different history of recording loops: one still
  // running, one cancelled with a second running, or one stopped.
  struct Case {
    const char* name;
    void (*before)(DaemonRig&);
  };
  const Case cases[] = {
      {"while recording", [](DaemonRig&) {}},
      {"after a cancel and a new recording",
       [](DaemonRig& rig) {
         ASSERT_TRUE(rig.daemon().cancel_dictation());
         rig.record(100, "");
       }},
      {"after a stop", [](DaemonRig& rig) { ASSERT_TRUE(rig.daemon().stop_dictation()); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    DaemonRig rig;
    rig.place_model();
    rig.enable();
    rig.record(100, "");
    each.before(rig);
    // A weak_ptr watches the buffer without owning it. It expires only when the last shared owner
    // lets go, so a loop still alive after reset() would keep it valid and fail the check.
    const std::weak_ptr<platform::Guarded<std::vector<float>>> buffer =
        rig.daemon().recording_shared().recording_buffer;
    rig.daemon_.reset();
    EXPECT_TRUE(buffer.expired());
  }
}

TEST(DictationDaemonTest, DeviceThatFailsToStartEndsTheRecordingInIdle) {
  DaemonRig rig;
  rig.place_model();
  rig.enable();
  // The device fails on the capture's own thread: the recording loop hears
  // of it and leaves Recording.
  rig.audio_->fail_start_with("Input device unavailable");
  // Starting still succeeds, because the device's failure arrives later on another thread.
  ASSERT_TRUE(rig.daemon().start_dictation());
  EXPECT_TRUE(test::eventually([&] { return rig.daemon().get_state().is<DictationState::Idle>(); }));
  // The failed recording leaves nothing to stop, so this is refused just as it is for a daemon
  // that never recorded.
  auto stopped = rig.daemon().stop_dictation();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "invalid state: Cannot transition from Idle to Processing");
}

TEST(DictationDaemonTest, ModelOperationsGoToTheStore) {
  DaemonRig rig;
  auto models = rig.daemon().get_available_models();
  ASSERT_EQ(models.size(), 4U);
  // Index 1 is the base "en" entry, the one that place_model() writes and delete_model() removes
  // below.
  EXPECT_FALSE(models[1].downloaded);
  rig.place_model();
  EXPECT_TRUE(rig.daemon().get_available_models()[1].downloaded);
  ASSERT_TRUE(rig.daemon().delete_model(ModelSize::base, "en"));
  EXPECT_FALSE(rig.daemon().get_available_models()[1].downloaded);
  // No download was started, so there is no progress to report.
  EXPECT_FALSE(rig.daemon().get_download_progress());
}

TEST(DictationDaemonTest, TypedTailDeletionCounts) {
  // Both numbers are characters to delete from the end of `entry`, trailing spaces included. The
  // space before the removed part stays: in "Hello world. Testing." the sentence count is 8 for
  // "Testing.", not 9.
  struct Case {
    const char* entry;
    std::size_t word;
    std::size_t sentence;
  };
  // Traced for "Version 1. 2 . three": the last word is "three", 5 characters. The mark after "1"
  // ends a sentence, the one standing after a space does not, so the last sentence is "2 . three",
  // 9 characters.
  const std::vector<Case> cases = {
      {"alpha beta gamma  ", 7, 18},  // the last word and the two spaces
      {"single", 6, 6},              // no space or mark: the whole entry
      {"", 0, 0},
      {"One. Two", 3, 3},                    // the sentence after the mark
      {"Hello world. Testing.", 8, 8},       // its own final mark goes with it
      {"Really?! Yes!!  ", 7, 7},            // a run of marks closes one sentence
      {"Done!  ", 7, 7},                     // one sentence: all of it
      {"Version 1. 2 . three", 5, 9},        // a mark after a space ends nothing
      {"caf\u00e9 cr\u00e8me. Fin.", 4, 4},  // characters, not bytes
      {"caf\u00e9 cr\u00e8me", 5, 10},
      {"a\u00a0b", 3, 3},  // a space of two bytes keeps nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last_word_deletion(c.entry), c.word) << c.entry;
    EXPECT_EQ(last_sentence_deletion(c.entry), c.sentence) << c.entry;
  }
}

}  // namespace
}  // namespace mw::dictation
