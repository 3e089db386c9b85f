/*
 * Feeds key presses, pill gestures, engine events and settings changes to one dictation
 * coordinator and checks what comes out: engine calls, typed text, clipboard copies, log lines and
 * the published state. The parts around the coordinator are fakes that the tests both steer and
 * read back, and the monitor and the sleeper share one manual clock, so holds and waits take no
 * real time. The usual order is to change the settings, call set_up(), call forget_calls() to drop
 * what set-up itself caused, and then send events. Work that finishes on a pool thread is awaited
 * with eventually(); work already posted to the event loop is run by settle().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/dictation/coordinator.hpp"
#include "desktop/services/dictation/log.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/app/dictation_fakes.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/fake_clipboard.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;
using models::ActivationMode;
using shell::DictationCoordinator;
using State = models::DictationState;
using Calls = std::vector<std::string>;

const State disabled{State::Disabled{}};
const State idle{State::Idle{}};
const State recording{State::Recording{}};
const State processing{State::Processing{0}};
State failed(std::string message) { return State{State::Error{.message = std::move(message)}}; }
// The one message stands both for a failed injection and for a window that changed before the text
// could be typed.
const State insert_failed = failed("Failed to insert text");

// The state as the application state shows it.
ffi::DictationState shown(const State& state) {
  using Shown = ffi::DictationState;
  if (const auto* error = std::get_if<State::Error>(&state.value)) return Shown{Shown::Error{error->message}};
  if (std::holds_alternative<State::Idle>(state.value)) return Shown{Shown::Idle{}};
  if (std::holds_alternative<State::Recording>(state.value)) return Shown{Shown::Recording{}};
  // The number held by Processing is not passed on: Processing{0} and Processing{5} would be shown
  // alike.
  if (std::holds_alternative<State::Processing>(state.value)) return Shown{Shown::Processing{}};
  // Whatever matched nothing above is shown as disabled, so a new kind of state needs its own line
  // before this one.
  return Shown{Shown::Disabled{}};
}

// The coordinator over fakes of every part and a real application state in
// a temporary home. Dictation is enabled, in push-to-talk mode, unless a
// test says otherwise before set_up.
class DictationCoordinatorTest : public StateHome {
 protected:
  // The members, the coordinator among them, are built before this body runs. A test can still
  // change the switch until set_up(), where it decides whether the monitor starts.
  DictationCoordinatorTest() { settings_.settings.enabled = true; }
  ~DictationCoordinatorTest() override {
    // The coordinator has to go before the wait below. A pending reset sleeps on the manual clock,
    // which nobody advances any more, so waiting for the pool first could block for good.
    coordinator_.reset();
    // A cancelled error reset's wait ends at once; the sleeper outlives it.
    mw::work::work_pool().waitForDone();
  }

  // Set up, with the steps it leaves for the event loop run.
  void set_up() {
    coordinator_->set_up();
    settle();
  }
  // Posted work may post more (a settings change starts a model load).
  static void settle() {
    // This runs posted events without waiting for other threads. What depends on the sleeper's
    // wait, such as the end of an error, needs eventually() instead.
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }
  // Changing a field of settings_ does not reconfigure the monitor or reload the model; this
  // signal does. Some checks, such as the enabled switch on a press or release, read the field
  // directly and need no signal.
  void settings_saved() {
    emit signals_.dictationSettingsDidChange();
    settle();
  }
  // Runs the event loop for up to ten seconds of real time, so results posted from a pool thread
  // can arrive. It returns false on a timeout, which the caller has to assert on.
  static bool eventually(const std::function<bool()>& holds) { return QTest::qWaitFor(holds, 10000); }

  // The same state in the settings source, the application state and the
  // pill, the pill's last.
  void expect_published(const State& expected) {
    EXPECT_EQ(settings_.state, expected);
    EXPECT_EQ(state_->dictation_state(), shown(expected));
    // Guards back() below against an empty list. Since forget_calls() empties that list, the
    // helper called after it also proves that the state was published anew, not merely left in
    // place.
    ASSERT_FALSE(pill_.states.empty());
    EXPECT_EQ(pill_.states.back(), expected);
  }
  // Forgets what the parts were asked so far.
  void forget_calls() {
    // The settings, the current state, the log, the sleeper's counts and the pill's resize and
    // hide counts stay. Tests that repeat a log line therefore compare its count before and after.
    engine_.calls.clear();
    pill_.states.clear();
    injector_.attempts.clear();
    clipboard_.copied.clear();
  }
  // A push-to-talk recording held and released: its transcript is due.
  void record_until_processing() {
    monitor_.press();
    // One second is also above the 0.3 seconds that toggle mode asks for, so the release would end
    // the recording in either mode.
    sleeper_.advance(1s);
    monitor_.release();
    // A fatal assertion leaves only this helper, not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they stop too.
    ASSERT_EQ(settings_.state, processing);
  }
  // A recording that ends in the engine's `message`, whose reset waits.
  void fail_recording(const std::string& message) {
    ASSERT_NO_FATAL_FAILURE(record_until_processing());
    engine_.fails(message);
    ASSERT_EQ(settings_.state, failed(message));
    // The reset starts waiting on another thread. Tests advance the clock right after this, so the
    // wait has to be in place first, or the three seconds could not be measured reliably.
    ASSERT_TRUE(eventually([&] { return sleeper_.waiting() == 1; }));
  }
  // Looks through both captures, because dictated text could also leak through a logger other than
  // dictation's own. Tests use it to show that a word is absent.
  bool logged_anywhere(const std::string& part) {
    return !log_.lines_containing(part).empty() || !everything_.lines_containing(part).empty();
  }

  // Dictation's own lines, and every other logger's.
  LoggerCapture log_{services::dictation_log()};
  LogCapture everything_;
  FakeDictationSettings settings_;
  // Built on the same clock as sleeper_ below, so sleeper_.advance() also lengthens the time a key
  // has been held.
  FakeHotkeyMonitor monitor_{clock_};
  FakeDictationEngine engine_;
  FakeTextInjector injector_;
  FakeDictationPill pill_;
  FakeDictationPermissions permissions_;
  FakeFocusedWindow window_;
  FakeClipboard clipboard_;
  ClockSleeper sleeper_{clock_};
  shell::AppSignals signals_;
  // Declared last because it is wired to the members above, which must exist by then. The tests go
  // on changing those members after construction, and the coordinator sees the changes.
  std::unique_ptr<DictationCoordinator> coordinator_ =
      std::make_unique<DictationCoordinator>(shell::DictationParts{.settings = settings_,
                                                                   .monitor = monitor_,
                                                                   .engine = engine_,
                                                                   .injector = injector_,
                                                                   .pill = pill_,
                                                                   .permissions = permissions_,
                                                                   .focused_window = window_,
                                                                   .clipboard = clipboard_,
                                                                   .sleeper = sleeper_},
                                             *state_, signals_);
};

// ---- hotkey down -------------------------------------------------------------

struct HotkeyDownCase {
  const char* name;
  ActivationMode mode;
  // Written straight into the settings source, so a row can begin in a state without playing out
  // the events that lead to it.
  State before;
  State after;
  Calls engine_calls;
  std::string described;  // the state as the log line writes it
  // Held without its level; the test puts "info " in front. RefusalCase below keeps the level in
  // its text instead.
  std::string line;
};

class HotkeyDownTest : public DictationCoordinatorTest, public ::testing::WithParamInterface<HotkeyDownCase> {};

TEST_P(HotkeyDownTest, ActsByModeAndState) {
  const HotkeyDownCase& c = GetParam();
  settings_.settings.activation_mode = c.mode;
  // The engine's value starts out unset, so finding false at the end shows that the press handed
  // the setting over.
  settings_.settings.add_punctuation = false;
  set_up();
  forget_calls();
  // Must follow set_up(), which publishes idle and would overwrite the row's state.
  settings_.state = c.before;
  // The state was forced rather than reached by a start, so the engine's own flag has to be
  // brought into line with it.
  engine_.recording = c.before == recording;

  monitor_.press();

  EXPECT_EQ(engine_.calls, c.engine_calls);
  // An ignored press must not publish at all. expect_published() would fail here, since the pill's
  // list was emptied and should stay empty.
  if (c.after == c.before) {
    EXPECT_EQ(settings_.state, c.before);
    EXPECT_TRUE(pill_.states.empty());
  } else {
    expect_published(c.after);
  }
  // The line names the state as it was before the press, and it is written for ignored presses
  // too: a press while idle logs "Ready" although recording follows.
  EXPECT_TRUE(log_.has("info Current state: " + c.described + ", mode: " + std::string(to_text(c.mode))));
  EXPECT_TRUE(log_.has("info " + c.line)) << log_.text();
  // Every press that reaches the decision sets the punctuation.
  EXPECT_EQ(engine_.add_punctuation, false);
}

// Toggle mode lets silence end the recording while auto_stop_on_silence is on. Push-to-talk starts
// with it off, as the release of the key ends the recording.
const Calls start_on{"start auto-stop on"};
const Calls start_off{"start auto-stop off"};

// Five states in two modes make ten rows. The two Disabled rows do start recording: what refuses a
// press is the enabled switch in the settings, which the fixture turns on, and not the state
// shown. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HotkeyDownTest,
    ::testing::Values(HotkeyDownCase{"ToggleProcessing",
                                     ActivationMode::toggle,
                                     processing,
                                     processing,
                                     {},
                                     "Processing (0)",
                                     "Still processing, ignoring hotkey"},
                      HotkeyDownCase{"ToggleError", ActivationMode::toggle, failed("Transcription failed: boom"),
                                     recording, start_on, "Transcription failed: boom",
                                     "Clearing error state and starting recording (toggle)"},
                      HotkeyDownCase{"ToggleDisabled", ActivationMode::toggle, disabled, recording, start_on,
                                     "Disabled", "Starting recording (toggle, autoStop: true)"},
                      HotkeyDownCase{"ToggleIdle", ActivationMode::toggle, idle, recording, start_on, "Ready",
                                     "Starting recording (toggle, autoStop: true)"},
                      HotkeyDownCase{"ToggleRecording",
                                     ActivationMode::toggle,
                                     recording,
                                     processing,
                                     {"stop"},
                                     "Recording",
                                     "Stopping recording (toggle)"},
                      HotkeyDownCase{"PushProcessing",
                                     ActivationMode::pushToTalk,
                                     processing,
                                     processing,
                                     {},
                                     "Processing (0)",
                                     "Still processing, ignoring hotkey"},
                      HotkeyDownCase{"PushError", ActivationMode::pushToTalk, failed("Transcription failed: boom"),
                                     recording, start_off, "Transcription failed: boom",
                                     "Clearing error state and starting recording (push-to-talk)"},
                      HotkeyDownCase{"PushDisabled", ActivationMode::pushToTalk, disabled, recording, start_off,
                                     "Disabled", "Starting recording (push-to-talk)"},
                      HotkeyDownCase{"PushIdle", ActivationMode::pushToTalk, idle, recording, start_off, "Ready",
                                     "Starting recording (push-to-talk)"},
                      HotkeyDownCase{"PushRecording",
                                     ActivationMode::pushToTalk,
                                     recording,
                                     recording,
                                     {},
                                     "Recording",
                                     "Already recording (push-to-talk), ignoring hotkey down"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationCoordinatorTest, WithAutoStopOffAToggledRecordingDoesNotStopOnSilence) {
  settings_.settings.activation_mode = ActivationMode::toggle;
  settings_.settings.auto_stop_on_silence = false;
  set_up();
  forget_calls();
  monitor_.press();
  EXPECT_EQ(engine_.calls, start_off);
  EXPECT_TRUE(log_.has("info Starting recording (toggle, autoStop: false)"));
}

// A start that fails at once finds the state recording, so its message shows.
TEST_F(DictationCoordinatorTest, AStartThatFailsAtOnceShowsTheEnginesMessage) {
  set_up();
  engine_.start_failure = "Whisper model not loaded. Please download a model in Settings.";
  monitor_.press();
  expect_published(failed("Whisper model not loaded. Please download a model in Settings."));
  // A failure at the start is timed like a later one: its reset is already waiting to return the
  // state to idle.
  EXPECT_TRUE(eventually([&] { return sleeper_.waiting() == 1; }));
}

// ---- what may start a recording ------------------------------------------------

struct RefusalCase {
  const char* name;
  bool tap;  // the pill tapped, else the hotkey pressed
  bool enabled;
  bool microphone;
  std::string line;
  int requests;
};

// The cases share one coordinator, so each must leave the state idle and the key released for the
// next.
TEST_F(DictationCoordinatorTest, NeitherHotkeyNorPillTapRecordsWhileDisabledOrWithoutTheMicrophone) {
  const std::vector<RefusalCase> cases = {
      {"hotkey, disabled", false, false, true, "error Dictation not enabled, ignoring hotkey", 0},
      {"hotkey, no microphone", false, true, false, "error Microphone permission not granted, requesting...", 1},
      {"tap, disabled", true, false, true, "error Dictation not enabled, ignoring pill tap", 0},
      {"tap, no microphone", true, true, false, "error Microphone permission not granted, requesting...", 1},
  };
  set_up();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    forget_calls();
    permissions_.microphone_requests = 0;
    settings_.settings.enabled = c.enabled;
    permissions_.microphone = c.microphone;
    // Both cases without a microphone expect the same line and the log is not cleared between
    // them: by the last case the count is already 1 and must become 2.
    const std::size_t before = log_.count(c.line);

    if (c.tap) {
      coordinator_->handle_pill_tap();
    } else {
      monitor_.press();
      // Without the release the monitor would take the next case's press for the held key
      // repeating and would not report it.
      monitor_.release();
    }
    settle();

    EXPECT_TRUE(engine_.calls.empty());
    EXPECT_TRUE(pill_.states.empty());
    // The state stays idle even with the switch off, because no settings change was signalled.
    // Only the press or tap itself is refused.
    EXPECT_EQ(settings_.state, idle);
    EXPECT_EQ(log_.count(c.line), before + 1);
    EXPECT_EQ(permissions_.microphone_requests, c.requests);
  }
  // Once granted, the next press records.
  settings_.settings.enabled = true;
  permissions_.microphone = true;
  monitor_.press();
  expect_published(recording);
}

// ---- the monitor's press rules ----------------------------------------------------

TEST_F(DictationCoordinatorTest, InToggleModeOnlyAHoldOfAtLeastThreeTenthsOfASecondStopsOnRelease) {
  struct Hold {
    std::chrono::milliseconds held;
    bool release_stops;
  };
  settings_.settings.activation_mode = ActivationMode::toggle;
  set_up();
  for (const Hold hold : {Hold{100ms, false}, Hold{299ms, false}, Hold{300ms, true}, Hold{2000ms, true}}) {
    SCOPED_TRACE(hold.held.count());
    // Ends what the previous round left processing, so the next press starts a recording. In the
    // first round there is nothing to end.
    coordinator_->handle_pill_cancel();
    forget_calls();

    monitor_.press();
    // A repeat must not count as a new press: in toggle mode it would stop the recording that the
    // first press started.
    monitor_.press();  // the key repeating
    sleeper_.advance(hold.held);
    monitor_.release();

    // The limit is inclusive: a hold of 299 ms leaves the recording running, one of 300 ms stops
    // it on release.
    if (hold.release_stops) {
      EXPECT_EQ(engine_.calls, (Calls{"start auto-stop on", "stop"}));
      expect_published(processing);
      continue;
    }
    EXPECT_EQ(engine_.calls, start_on);
    expect_published(recording);
    // The second quick tap stops it.
    monitor_.press();
    // This release comes after no time at all and finds the state already processing, so it adds
    // no second stop.
    monitor_.release();
    EXPECT_EQ(engine_.calls, (Calls{"start auto-stop on", "stop"}));
    expect_published(processing);
  }
}

TEST_F(DictationCoordinatorTest, PushToTalkRecordsWhileHeldAndTypesTheTranscript) {
  set_up();
  forget_calls();
  monitor_.press();
  monitor_.press();  // the key repeating
  expect_published(recording);
  // Far below the 300 ms of toggle mode. In push-to-talk the release stops the recording however
  // short the hold was.
  sleeper_.advance(50ms);
  monitor_.release();
  expect_published(processing);
  EXPECT_TRUE(log_.has("info Stopping recording (key release)"));

  engine_.transcribed("Hello there");

  EXPECT_EQ(engine_.calls, (Calls{"start auto-stop off", "stop"}));
  EXPECT_EQ(injector_.attempts, Calls{"Hello there."});
  EXPECT_TRUE(log_.has("info Text injected successfully"));
  expect_published(idle);
}

TEST_F(DictationCoordinatorTest, AKeyHeldThirtySecondsCountsAsReleased) {
  set_up();
  for (const ActivationMode mode : {ActivationMode::pushToTalk, ActivationMode::toggle}) {
    SCOPED_TRACE(to_text(mode));
    settings_.settings.activation_mode = mode;
    // The monitor keeps the mode it was configured with, so the new one has to be signalled before
    // the press.
    settings_saved();
    coordinator_->handle_pill_cancel();
    forget_calls();
    const std::size_t ups = log_.count("info 🎯 Hotkey UP detected!");

    monitor_.press();
    sleeper_.advance(29s);
    // The test plays the part of the timer here. At 29 seconds the key still counts as held; one
    // second later, at exactly 30, the same call acts as the release.
    monitor_.check_stuck();
    expect_published(recording);
    sleeper_.advance(1s);
    monitor_.check_stuck();
    expect_published(processing);
    EXPECT_TRUE(log_.has("error Stuck key detected — auto-resetting after 30.000000s"));
    // The late real release finds nothing held.
    monitor_.release();

    // The first call differs by mode, auto-stop on or off, so the test checks the number of calls
    // and the last one.
    EXPECT_EQ(engine_.calls.size(), 2U);
    EXPECT_EQ(engine_.calls.back(), "stop");
    // Two releases happened, the forced one and the real one, but a single one is reported for the
    // press.
    EXPECT_EQ(log_.count("info 🎯 Hotkey UP detected!"), ups + 1);
  }
}

// A real monitor sets its timer by the deadline.
TEST(HotkeyPressFilter, TheStuckKeyDeadlineFollowsTheHeldPress) {
  ManualClock clock;
  services::HotkeyPressFilter filter(clock);
  EXPECT_EQ(filter.stuck_deadline(), std::nullopt);
  const auto pressed = clock.monotonic_now();
  EXPECT_EQ(filter.press(), services::HotkeyReport::down);
  clock.advance(10s);
  EXPECT_EQ(filter.press(), services::HotkeyReport::none);
  // The repeat at ten seconds does not move the deadline: it stays 30 seconds after the first
  // press, not 40.
  EXPECT_EQ(filter.stuck_deadline(), pressed + 30s);
  EXPECT_EQ(filter.check_stuck(), services::HotkeyReport::none);
  EXPECT_EQ(filter.release(), services::HotkeyReport::up);
  EXPECT_EQ(filter.stuck_deadline(), std::nullopt);
  EXPECT_EQ(filter.release(), services::HotkeyReport::none);

  // A new configuration forgets a held press.
  EXPECT_EQ(filter.press(), services::HotkeyReport::down);
  // After this the release of the old press has nothing to end and must report none, or it would
  // stop a recording under the new configuration.
  filter.configure(ActivationMode::toggle);
  EXPECT_FALSE(filter.is_held());
  EXPECT_EQ(filter.release(), services::HotkeyReport::none);
}

TEST_F(DictationCoordinatorTest, AReleaseAfterDictationWasTurnedOffStopsNothing) {
  set_up();
  forget_calls();
  monitor_.press();
  // Changed without settings_saved(), so the monitor keeps running and still reports the release.
  // It is the handler of the release that sees the switch is off.
  settings_.settings.enabled = false;
  monitor_.release();
  EXPECT_EQ(engine_.calls, start_off);
  EXPECT_EQ(settings_.state, recording);
}

// ---- the error display time ---------------------------------------------------------

TEST_F(DictationCoordinatorTest, AnErrorShowsForThreeSecondsThenTheStateIsIdle) {
  set_up();
  ASSERT_NO_FATAL_FAILURE(fail_recording("Transcription failed: no audio"));
  expect_published(failed("Transcription failed: no audio"));
  EXPECT_TRUE(log_.has("error Dictation error: Transcription failed: no audio"));

  sleeper_.advance(2999ms);
  // A reset that came too early would already be posted, and running the events would bring it to
  // light.
  settle();
  EXPECT_EQ(settings_.state, failed("Transcription failed: no audio"));
  EXPECT_EQ(sleeper_.waiting(), 1);

  // Completes the three seconds: 2999 ms + 1 ms = 3000 ms.
  sleeper_.advance(1ms);
  ASSERT_TRUE(eventually([&] { return settings_.state == idle; }));
  expect_published(idle);
}

TEST_F(DictationCoordinatorTest, APressWithinTheErrorTimeRecordsAtOnceAndCancelsTheReset) {
  set_up();
  ASSERT_NO_FATAL_FAILURE(fail_recording("Transcription failed: no audio"));
  sleeper_.advance(1s);

  monitor_.press();

  expect_published(recording);
  EXPECT_TRUE(log_.has("info Clearing error state and starting recording (push-to-talk)"));
  // The cancelled wait ends on its own thread, so its end has to be awaited before the clock moves
  // on.
  ASSERT_TRUE(eventually([&] { return sleeper_.cancelled() == 1 && sleeper_.waiting() == 0; }));
  // Goes well past the original deadline. A reset still alive would now turn the running recording
  // back to idle.
  sleeper_.advance(5s);
  settle();
  EXPECT_EQ(settings_.state, recording);
}

TEST_F(DictationCoordinatorTest, ASecondErrorWhileOneShowsIsIgnoredAndTheFirstEndsOnTime) {
  set_up();
  ASSERT_NO_FATAL_FAILURE(fail_recording("first"));
  sleeper_.advance(1s);

  engine_.fails("second");

  EXPECT_EQ(settings_.state, failed("first"));
  EXPECT_TRUE(log_.has("info Not in active state (first), ignoring error"));
  // No second wait was started, so the second error neither replaces the message nor extends the
  // time.
  EXPECT_EQ(sleeper_.started(), 1);
  // One second passed before the second error, and 1 s + 2 s reaches the first error's three
  // seconds.
  sleeper_.advance(2s);
  ASSERT_TRUE(eventually([&] { return settings_.state == idle; }));
}

TEST_F(DictationCoordinatorTest, AnErrorWhenNothingIsPendingIsOnlyLogged) {
  set_up();
  forget_calls();
  engine_.fails("Failed to load Whisper model: missing file");
  EXPECT_EQ(settings_.state, idle);
  EXPECT_TRUE(pill_.states.empty());
  EXPECT_TRUE(log_.has("info Not in active state (Ready), ignoring error"));
  // With no error shown there is nothing to take back, so no reset may be started.
  EXPECT_EQ(sleeper_.started(), 0);
}

// ---- transcripts ----------------------------------------------------------------------

TEST_F(DictationCoordinatorTest, ATranscriptOfOnlyWhiteSpaceIsNotTyped) {
  set_up();
  // The last text is a no-break space, an em space and a line separator, so a test for ASCII white
  // space alone would let it through.
  for (const std::string text : {"", " ", "\n", " \t\r\n ", "\u00a0\u2003\u2028"}) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(record_until_processing());
    engine_.transcribed(text);
    expect_published(idle);
  }
  EXPECT_TRUE(injector_.attempts.empty());
  EXPECT_EQ(log_.count("info Empty transcription, skipping injection"), 5U);
}

TEST_F(DictationCoordinatorTest, TheTextIsFormattedForTypingAndNeverLogged) {
  set_up();
  ASSERT_NO_FATAL_FAILURE(record_until_processing());
  engine_.transcribed("  Hello, wörld.\n");
  // The white space around the text is cut, and a sentence that already ends in a period does not
  // get another.
  EXPECT_EQ(injector_.attempts, Calls{"Hello, wörld."});
  expect_published(idle);
  EXPECT_TRUE(clipboard_.copied.empty());
  // Counts the transcript as it arrived, in characters: 2 spaces, 12 up to the "d", the period and
  // the line break make 16. In UTF-8 bytes it would be 17, as "ö" takes two.
  EXPECT_TRUE(log_.has("info Transcription complete: 16 characters"));
  EXPECT_FALSE(logged_anywhere("Hello"));
}

// Each switch of the settings does what it says before anything is typed,
// under the rule of the application the text goes to.
TEST_F(DictationCoordinatorTest, TheSettingsSwitchesShapeWhatIsTyped) {
  struct Case {
    std::string name;
    // Left empty when a case runs with the default settings, hence the check before the call
    // below.
    std::function<void(models::DictationSettings&)> change;
    std::optional<std::string> application;
    std::string transcript;
    // What the injector was asked for, in order. An erase is noted with its length: "<erase 6>"
    // takes back the six characters of "Hello.", the added period included.
    Calls typed;
  };
  const std::vector<Case> cases = {
      {"fillers removed, capitalised, a closing period", {}, {}, "um so it works", {"So it works."}},
      {"fillers kept", [](auto& s) { s.remove_fillers = false; }, {}, "um so it works", {"Um so it works."}},
      {"no punctuation", [](auto& s) { s.add_punctuation = false; }, {}, "so it works", {"So it works"}},
      {"a terminal's rule: no capitals, no period", {}, "com.apple.Terminal", "make test", {"make test"}},
      {"a spoken new line", {}, {}, "first new line second", {"First.", "\n", "Second."}},
      {"voice commands off: the words typed",
       [](auto& s) { s.voice_commands_enabled = false; },
       {},
       "first new line second",
       {"First new line second."}},
      {"delete commands off: the words typed",
       [](auto& s) { s.delete_commands_enabled = false; },
       {},
       "hello delete that",
       {"Hello delete that."}},
      {"a spoken delete takes the text back", {}, {}, "hello delete that", {"Hello.", "<erase 6>"}},
      {"a spoken stop keeps what was said before it", {}, {}, "hello world stop dictation", {"Hello world."}},
      {"a spoken stop alone types nothing", {}, {}, "end dictation", {}},
      {"only fillers types nothing", {}, {}, "um uh", {}},
  };
  set_up();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the defaults again so that one case's switch does not reach the next. The
    // enabled switch is then set explicitly, as recording depends on it.
    settings_.settings = models::DictationSettings{};
    settings_.settings.enabled = true;
    if (c.change) c.change(settings_.settings);
    window_.application = c.application;
    ASSERT_NO_FATAL_FAILURE(record_until_processing());
    // Comes after the recording, so only what the transcript itself causes is compared.
    forget_calls();
    engine_.transcribed(c.transcript);
    EXPECT_EQ(injector_.attempts, c.typed);
    expect_published(idle);
  }
}

TEST_F(DictationCoordinatorTest, AFailedInjectionKeepsTheTextOnTheClipboardAndShowsTheError) {
  set_up();
  injector_.succeeds = false;
  ASSERT_NO_FATAL_FAILURE(record_until_processing());

  engine_.transcribed("Meet at noon");

  EXPECT_EQ(injector_.attempts, Calls{"Meet at noon."});
  // The copy is the text in its typed form, with the period. When the window has changed, the
  // plain transcript is copied instead.
  EXPECT_EQ(clipboard_.copied, Calls{"Meet at noon."});
  expect_published(insert_failed);
  EXPECT_TRUE(log_.has("error Text injection failed"));
  EXPECT_TRUE(log_.has("info Dictated text kept on the clipboard"));
  EXPECT_FALSE(logged_anywhere("noon"));
  ASSERT_TRUE(eventually([&] { return sleeper_.waiting() == 1; }));
  sleeper_.advance(3s);
  ASSERT_TRUE(eventually([&] { return settings_.state == idle; }));
}

TEST_F(DictationCoordinatorTest, AClipboardThatFailsTooIsLoggedWithoutTheText) {
  set_up();
  injector_.succeeds = false;
  clipboard_.failure = "no clipboard tool found";
  ASSERT_NO_FATAL_FAILURE(record_until_processing());
  engine_.transcribed("Meet at noon");
  // The state shown is the same as when the copy succeeds; the log line is what tells the two
  // apart.
  expect_published(insert_failed);
  EXPECT_TRUE(log_.has("error Could not keep the dictated text on the clipboard: no clipboard tool found"));
  EXPECT_FALSE(logged_anywhere("noon"));
}

TEST_F(DictationCoordinatorTest, TextIsTypedOnlyIntoTheWindowTheRecordingBeganIn) {
  struct Focus {
    std::optional<std::string> at_start;
    std::optional<std::string> at_end;
    bool typed;
  };
  set_up();
  // The window at the press is compared with the one present when the transcript arrives. Two
  // missing windows count as equal, so that text is typed, while a window missing on one side
  // counts as a change.
  for (const Focus& focus :
       {Focus{"editor", "editor", true}, Focus{"editor", "browser", false}, Focus{std::nullopt, "editor", false},
        Focus{"editor", std::nullopt, false}, Focus{std::nullopt, std::nullopt, true}}) {
    SCOPED_TRACE(focus.at_start.value_or("none") + " to " + focus.at_end.value_or("none"));
    coordinator_->handle_pill_cancel();
    forget_calls();
    window_.window = focus.at_start;
    monitor_.press();
    window_.window = focus.at_end;
    monitor_.release();

    engine_.transcribed("note this");

    if (focus.typed) {
      EXPECT_EQ(injector_.attempts, Calls{"Note this."});
      EXPECT_TRUE(clipboard_.copied.empty());
      expect_published(idle);
    } else {
      EXPECT_TRUE(injector_.attempts.empty());
      // Copied as it was spoken, without the capital and the period that typing would add.
      EXPECT_EQ(clipboard_.copied, Calls{"note this"});
      expect_published(insert_failed);
    }
  }
  EXPECT_EQ(log_.count("error Frontmost window changed since the recording began, text not typed"), 3U);
}

TEST_F(DictationCoordinatorTest, ATranscriptWithNothingPendingIsDropped) {
  set_up();
  for (const State& state : {disabled, idle, failed("first")}) {
    SCOPED_TRACE(state.label());
    forget_calls();
    // Forced directly, since none of these states has a transcript due.
    settings_.state = state;
    engine_.transcribed("stray words");
    EXPECT_EQ(settings_.state, state);
    EXPECT_TRUE(pill_.states.empty());
    EXPECT_TRUE(injector_.attempts.empty());
  }
  EXPECT_TRUE(log_.has("info Not in active state (Disabled), ignoring transcription"));
  EXPECT_TRUE(log_.has("info Not in active state (Ready), ignoring transcription"));
  EXPECT_TRUE(log_.has("info Not in active state (first), ignoring transcription"));
}

TEST_F(DictationCoordinatorTest, ATranscriptDuringRecordingIsTypedWithoutStoppingTheEngine) {
  set_up();
  forget_calls();
  monitor_.press();
  engine_.transcribed("early words");
  EXPECT_TRUE(log_.has("info Transcription arrived during recording (recognizer auto-finalized)"));
  EXPECT_EQ(injector_.attempts, Calls{"Early words."});
  // No "stop" follows the start: the state goes from recording to idle without the engine being
  // told to end.
  EXPECT_EQ(engine_.calls, start_off);
  expect_published(idle);
}

TEST_F(DictationCoordinatorTest, APartialTranscriptGoesToThePillOnly) {
  set_up();
  monitor_.press();
  forget_calls();
  engine_.partial("hel");
  EXPECT_EQ(pill_.transcription, "hel");
  // forget_calls() does not reset this count, so 1 also shows that neither set-up nor the press
  // resized the pill.
  EXPECT_EQ(pill_.resizes, 1);
  EXPECT_TRUE(pill_.states.empty());
  EXPECT_EQ(settings_.state, recording);
}

// ---- engine events and pill gestures ------------------------------------------------------

TEST_F(DictationCoordinatorTest, SilenceStopsOnlyARecording) {
  settings_.settings.activation_mode = ActivationMode::toggle;
  set_up();
  forget_calls();
  // Nothing is recording yet. The event is logged all the same, which is why two lines are
  // expected at the end.
  engine_.silence();
  EXPECT_TRUE(pill_.states.empty());

  monitor_.press();
  // A tap without any hold leaves the toggled recording running, so it is the silence that stops
  // it.
  monitor_.release();
  engine_.silence();
  EXPECT_EQ(engine_.calls, (Calls{"start auto-stop on", "stop"}));
  expect_published(processing);
  EXPECT_EQ(log_.count("info Auto-stop triggered (silence detected)"), 2U);
}

TEST_F(DictationCoordinatorTest, ADiscardedRecordingAndThePillsCancelReturnToIdle) {
  set_up();
  ASSERT_NO_FATAL_FAILURE(record_until_processing());
  engine_.discarded();
  expect_published(idle);
  EXPECT_TRUE(log_.has("info Recording cancelled (no speech detected)"));

  monitor_.press();
  forget_calls();
  coordinator_->handle_pill_cancel();
  EXPECT_EQ(engine_.calls, Calls{"cancel"});
  expect_published(idle);
}

// A tap has no release to wait for, so it starts with auto-stop on although the mode is
// push-to-talk.
TEST_F(DictationCoordinatorTest, APillTapActsByState) {
  struct Tap {
    State before;
    State after;
    Calls engine_calls;
  };
  set_up();
  for (const Tap& tap : {Tap{processing, processing, {}}, Tap{recording, processing, {"stop"}},
                         Tap{idle, recording, start_on}, Tap{failed("boom"), recording, start_on}}) {
    SCOPED_TRACE(tap.before.label());
    forget_calls();
    settings_.state = tap.before;
    coordinator_->handle_pill_tap();
    EXPECT_EQ(engine_.calls, tap.engine_calls);
    EXPECT_EQ(settings_.state, tap.after);
    if (tap.after != tap.before) expect_published(tap.after);
  }
  // A tap leaves the punctuation as it was.
  EXPECT_EQ(engine_.add_punctuation, std::nullopt);
}

// ---- set-up, settings changes and shut-down -------------------------------------------------

TEST_F(DictationCoordinatorTest, SetUpWhileDisabledStartsNothingUntilDictationIsEnabled) {
  settings_.settings.enabled = false;
  set_up();
  // The hotkey is configured even while dictation is off; only the start of the monitor is held
  // back.
  EXPECT_EQ(monitor_.configured,
            (std::vector<FakeHotkeyMonitor::Configured>{{"Space", {"Control", "Option"}, ActivationMode::pushToTalk}}));
  EXPECT_EQ(monitor_.starts, 0);
  EXPECT_EQ(settings_.state, disabled);
  EXPECT_TRUE(pill_.states.empty());
  EXPECT_TRUE(engine_.calls.empty());
  EXPECT_TRUE(log_.has("info Hotkey configured: Control+Option+Space, mode: pushToTalk, enabled: false"));
  EXPECT_TRUE(log_.has("info Dictation disabled, not starting monitor"));

  settings_.settings.enabled = true;
  settings_saved();
  EXPECT_TRUE(monitor_.is_monitoring());
  expect_published(idle);
  EXPECT_TRUE(log_.has("info Restoring idle state after re-enabling dictation"));
  // Enabling dictation also loads the model, and does so once. Set-up while disabled had loaded
  // nothing.
  EXPECT_EQ(engine_.calls, Calls{"load openai_whisper-base"});

  settings_.settings.enabled = false;
  settings_saved();
  expect_published(disabled);
  EXPECT_FALSE(monitor_.is_monitoring());
  EXPECT_TRUE(log_.has("info Stopping monitor after settings change"));
}

TEST_F(DictationCoordinatorTest, SetUpWhileEnabledStartsTheMonitorAndLoadsTheModel) {
  settings_.settings.model_size = models::ModelSize::small;
  set_up();
  EXPECT_TRUE(monitor_.is_monitoring());
  expect_published(idle);
  EXPECT_EQ(engine_.calls, Calls{"load openai_whisper-small"});
  EXPECT_TRUE(log_.has("info Monitor started successfully, isMonitoring: true"));
  EXPECT_TRUE(log_.has("info Accessibility permission: true"));
  EXPECT_EQ(permissions_.alerts, 0);
}

TEST_F(DictationCoordinatorTest, AMonitorThatCannotStartShowsTheAlertOnceAndASettingsChangeRetries) {
  monitor_.grants = false;
  permissions_.accessibility = false;
  set_up();
  // The alert belongs to set-up. The retry below must leave this count at 1.
  EXPECT_EQ(permissions_.alerts, 1);
  EXPECT_TRUE(log_.has("error ⚠️ Input Monitoring permission NOT granted!"));
  EXPECT_TRUE(log_.has("info Accessibility permission: false"));
  EXPECT_TRUE(log_.has("error Accessibility permission not granted (may be needed for some features)"));

  monitor_.grants = true;
  settings_saved();
  EXPECT_TRUE(monitor_.is_monitoring());
  EXPECT_TRUE(log_.has("info Starting monitor after settings change"));
  EXPECT_EQ(permissions_.alerts, 1);
}

TEST_F(DictationCoordinatorTest, ASettingsChangeDuringARecordingDiscardsItAndTheNewHotkeyAppliesAtOnce) {
  set_up();
  monitor_.press();
  forget_calls();
  settings_.settings.hotkey_key = "F5";
  settings_.settings.hotkey_modifiers = {"Shift"};

  settings_saved();

  // The model did not change, so the recording is cancelled and nothing is loaded again.
  EXPECT_EQ(engine_.calls, Calls{"cancel"});
  expect_published(idle);
  EXPECT_EQ(monitor_.configured.back(), (FakeHotkeyMonitor::Configured{"F5", {"Shift"}, ActivationMode::pushToTalk}));
  EXPECT_TRUE(log_.has("info Settings changed, reconfiguring: Shift+F5"));
  EXPECT_TRUE(log_.has("info Cancelling active recording before reconfiguring hotkey"));
  // The old key's release is forgotten; the new key's press records.
  monitor_.release();
  EXPECT_FALSE(log_.has("info 🎯 Hotkey UP detected!"));
  monitor_.press();
  expect_published(recording);
}

TEST_F(DictationCoordinatorTest, TheModelReloadsOnlyWhenAnotherThanTheLoadedOneIsChosen) {
  set_up();
  EXPECT_EQ(engine_.calls, Calls{"load openai_whisper-base"});

  settings_.settings.activation_mode = ActivationMode::toggle;
  settings_saved();
  // A change of mode sends the same signal, but the chosen model is already loaded, so no further
  // load is asked for.
  EXPECT_EQ(engine_.calls, Calls{"load openai_whisper-base"});

  settings_.settings.model_size = models::ModelSize::medium;
  settings_saved();
  EXPECT_EQ(engine_.calls, (Calls{"load openai_whisper-base", "load openai_whisper-medium"}));
  EXPECT_TRUE(log_.has("info Model size or language changed to openai_whisper-medium (en), reloading"));

  // Another spoken language needs that language's model.
  settings_.settings.language = "de";
  settings_saved();
  // The language is part of what identifies the loaded model. It appears in the request for "de"
  // but not for "en", so going back to English is a change as well and loads again.
  EXPECT_EQ(engine_.calls.back(), "load openai_whisper-medium de");
  settings_.settings.language = "en";
  settings_saved();
  EXPECT_EQ(engine_.calls.back(), "load openai_whisper-medium");

  // A load that failed left no model: the next change tries again.
  engine_.loaded.reset();
  // Nothing in the settings differs from the last load; the missing model alone is reason enough
  // to load.
  settings_saved();
  EXPECT_EQ(engine_.calls.back(), "load openai_whisper-medium");
}

TEST_F(DictationCoordinatorTest, ShutDownDiscardsTheRecordingStopsTheMonitorAndHidesThePill) {
  set_up();
  monitor_.press();
  forget_calls();

  coordinator_->shut_down();

  EXPECT_EQ(engine_.calls, Calls{"cancel"});
  EXPECT_FALSE(monitor_.is_monitoring());
  EXPECT_EQ(pill_.hides, 1);
  // Taken after the shut-down, so an equal count below shows that a later settings signal no
  // longer reaches the monitor.
  const std::size_t configured = monitor_.configured.size();
  settings_.settings.enabled = false;
  settings_saved();
  EXPECT_EQ(monitor_.configured.size(), configured);
}

// These names appear in the engine's load requests, so a changed name would ask for a different
// model.
TEST(DictationModelNames, FollowTheSize) {
  EXPECT_EQ(shell::model_name(models::ModelSize::tiny), "openai_whisper-tiny");
  EXPECT_EQ(shell::model_name(models::ModelSize::base), "openai_whisper-base");
  EXPECT_EQ(shell::model_name(models::ModelSize::small), "openai_whisper-small");
  EXPECT_EQ(shell::model_name(models::ModelSize::medium), "openai_whisper-medium");
}

}  // namespace
}  // namespace mw::test
