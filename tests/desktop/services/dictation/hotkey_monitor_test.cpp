/*
 * Drives the hotkey monitor with real key events on a headless X server and checks what it
 * reports, what it refuses and what it leaves to other windows. The tests on names need no server:
 * they resolve settings into a keysym and a modifier mask, or point the monitor at a display that
 * cannot be opened. The others share one server and get a new probe window, clock and event list
 * each. Keys sent by xdotool reach the monitor, whose callbacks fill that list while the test
 * pumps the GUI thread's events. Held keys and locks outlive a test, so each test has to undo
 * them.
 */
#include "desktop/services/dictation/hotkey_monitor.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/keys.hpp"
#include "core/dictation/x11_hotkey.hpp"
#include "desktop/services/dictation/log.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/xvfb.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using models::ActivationMode;
using Heard = std::vector<std::string>;

// X11 keysyms for Latin-1 characters equal their character codes, so the space is 0x20.
constexpr std::uint32_t space_keysym = 0x20;

// ---- names -------------------------------------------------------------------

TEST(X11HotkeyNames, NamesResolveToTheirKeysAndX11Modifiers) {
  struct Case {
    std::string key;
    std::vector<std::string> modifiers;
    std::uint32_t keysym;
    std::uint32_t mask;
    std::string text;
  };
  // Key and modifier names match in any case, and "Option" and "alt" give the same bit. The text
  // lists modifiers in a fixed order, so {"cmd", "SHIFT"} becomes "Shift+Super+K", but it keeps
  // the key as it was spelled. A letter resolves to its lowercase keysym, 0x6b for "K"; Shift is
  // carried by the mask alone.
  const Case cases[] = {
      {"Space", {"Control", "Option"}, 0x20, dictation::x11_control_mask | dictation::x11_mod1_mask, "Ctrl+Alt+Space"},
      {"space", {"ctrl", "alt"}, 0x20, dictation::x11_control_mask | dictation::x11_mod1_mask, "Ctrl+Alt+space"},
      {"K", {"cmd", "SHIFT"}, 0x6b, dictation::x11_mod4_mask | dictation::x11_shift_mask, "Shift+Super+K"},
      // The hotkey recorder's names.
      {"Page Up", {"Command"}, 0xff55, dictation::x11_mod4_mask, "Super+Page Up"},
      {"page down", {"Option"}, 0xff56, dictation::x11_mod1_mask, "Alt+page down"},
      {"Forward Delete", {"Shift"}, 0xffff, dictation::x11_shift_mask, "Shift+Forward Delete"},
      {"F13", {}, 0xffca, 0, "F13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const X11HotkeyResolution resolved = resolve_x11_hotkey(c.key, c.modifiers);
    // An empty refusal is what marks a usable result.
    EXPECT_EQ(resolved.refusal, "");
    EXPECT_EQ(resolved.keysym, c.keysym);
    EXPECT_EQ(resolved.modifiers, c.mask);
    EXPECT_EQ(resolved.text, c.text);
  }
}

// What the settings name may not become a hotkey, and nothing is watched:
// the combination is refused before any display is opened.
TEST(X11HotkeyNames, UnknownNamesAndReservedShortcutsAreRefusedWithTheirReason) {
  struct Case {
    std::string key;
    std::vector<std::string> modifiers;
    std::string refusal;
  };
  // A shortcut is reserved as a whole combination: Ctrl+Space is refused although Ctrl+Alt+Space
  // is accepted elsewhere. "Option" is a modifier and therefore unknown as a key, while "Fn" is a
  // known key that X11 cannot express and gets a reason of its own.
  const Case cases[] = {
      {"Foo", {"Control", "Option"}, "Unknown key name: Foo"},
      // The recorder's form for a key it has no name for.
      {"Key42", {"Control"}, "Unknown key name: Key42"},
      {"", {"Control"}, "Unknown key name: "},
      {"Option", {"Control"}, "Unknown key name: Option"},
      {"Space", {"Control", "Hyper"}, "Unknown modifier: Hyper"},
      {"Space", {"Command"}, "Hotkey Super+Space is reserved for Spotlight"},
      {"space", {"control"}, "Hotkey Ctrl+space is reserved for Input source switch"},
      {"Escape", {"Option", "Command"}, "Hotkey Alt+Super+Escape is reserved for Force quit"},
      {"Fn", {"Control"}, "Key Fn has no X11 counterpart"},
  };
  test::ManualClock clock;
  test::LoggerCapture log(dictation_log());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(resolve_x11_hotkey(c.key, c.modifiers).refusal, c.refusal);
    // This display cannot be opened. If start() tried it, the failure would change to the one
    // about the display; that the refusal stays shows it was not tried.
    X11HotkeyMonitor monitor(clock, ":9999");
    monitor.configure(c.key, c.modifiers, ActivationMode::pushToTalk);
    EXPECT_EQ(monitor.failure(), c.refusal);
    EXPECT_TRUE(log.has("error " + c.refusal));
    monitor.start();
    EXPECT_FALSE(monitor.is_monitoring());
    EXPECT_EQ(monitor.failure(), c.refusal);
    EXPECT_TRUE(log.has("error ❌ Failed to grab the hotkey: " + c.refusal));
  }
}

TEST(X11HotkeyNames, WithoutADisplayTheMonitorStaysOffAndSaysWhy) {
  test::ManualClock clock;
  X11HotkeyMonitor monitor(clock, ":9999");
  // The monitor has a valid combination without being configured, so there is no failure before
  // the first start.
  EXPECT_EQ(monitor.failure(), "");
  monitor.start();
  EXPECT_FALSE(monitor.is_monitoring());
  EXPECT_EQ(monitor.failure(), "Cannot open X display \":9999\" for the hotkey");
}

// ---- under a headless X server -------------------------------------------------

class X11HotkeyMonitorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the tools server_ stays null, and SetUp() skips each test before anything uses it.
    if (test::Xvfb::installed()) server_ = new test::Xvfb();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!test::Xvfb::installed()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // A fatal failure or a skip in SetUp() keeps the test body from running, so the tests need not
    // check the server themselves.
    ASSERT_TRUE(server_ != nullptr && server_->ok()) << "Xvfb did not start";
    // The focused window, which sees every key the monitor does not take.
    probe_ = std::make_unique<test::X11Probe>(display(), std::vector<std::string>{"--activate"});
    ASSERT_NE(probe_->window(), 0U) << "the probe window did not come up";
  }

  static const std::string& display() { return server_->display(); }
  // One call can chain several xdotool commands, "sleep" among them, so the time between a press
  // and its release does not depend on how fast the test runs.
  static void keys(const std::vector<std::string>& arguments) { ASSERT_EQ(server_->xdotool(arguments), 0); }
  // The keys stay down on the server after xdotool has ended, and the server goes on repeating the
  // last one until let_go_of_hotkey().
  static void hold_hotkey() { keys({"keydown", "ctrl+alt+space"}); }
  static void let_go_of_hotkey() { keys({"keyup", "space", "keyup", "alt", "keyup", "ctrl"}); }
  static void press_and_release_hotkey() {
    keys({"keydown", "ctrl+alt+space", "keyup", "space", "keyup", "alt", "keyup", "ctrl"});
  }

  // The callbacks are set before start(), so no press can go unheard. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value. The caller owns the monitor
  // and can destroy it to give up the grab.
  std::unique_ptr<X11HotkeyMonitor> started_monitor(ActivationMode mode = ActivationMode::pushToTalk) {
    auto monitor = std::make_unique<X11HotkeyMonitor>(clock_, display());
    monitor->configure("Space", {"Control", "Option"}, mode);
    listen(*monitor);
    monitor->start();
    EXPECT_TRUE(monitor->is_monitoring()) << monitor->failure();
    EXPECT_EQ(monitor->failure(), "");
    return monitor;
  }
  void listen(X11HotkeyMonitor& monitor) {
    monitor.on_hotkey_down = [this] { heard_.emplace_back("down"); };
    monitor.on_hotkey_up = [this] { heard_.emplace_back("up"); };
  }

  // Runs the GUI thread's events until `done` holds (generously long).
  template <class Predicate>
  static bool pump_until(Predicate done) {
    return test::eventually(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        20s);
  }
  bool heard_count(std::size_t count) {
    // More events than asked for also end the wait, so the tests compare the whole of heard_
    // afterwards to catch surplus ones.
    return pump_until([&] { return heard_.size() >= count; });
  }

  static inline test::Xvfb* server_ = nullptr;
  std::unique_ptr<test::X11Probe> probe_;
  test::ManualClock clock_;
  Heard heard_;
};

TEST_F(X11HotkeyMonitorTest, AHeldHotkeyIsOneDownHoweverOftenItRepeatsThenUpOnRelease) {
  test::LoggerCapture log(dictation_log());
  auto monitor = started_monitor();
  EXPECT_TRUE(log.has("info ✅ X11 key grab started successfully!"));
  // The log names the combination in the words of the settings, while refusals use the X11 form,
  // Ctrl+Alt+Space.
  EXPECT_TRUE(log.has("info    Listening for: Control+Option+Space"));

  hold_hotkey();
  ASSERT_TRUE(heard_count(1));
  // The server repeats the held key; each repeat comes through, at debug.
  EXPECT_EQ(log.count("info 🎯 HOTKEY MATCH! Control+Option+Space"), 1U);
  // Waiting for three repeats makes the next check meaningful: they did arrive and still added no
  // second "down".
  EXPECT_TRUE(pump_until([&] { return log.count("debug 🎯 HOTKEY MATCH! Control+Option+Space (repeat)") >= 3; }));
  EXPECT_EQ(heard_, Heard{"down"});
  let_go_of_hotkey();
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
  EXPECT_TRUE(log.has("info 🎯 Hotkey UP (push-to-talk)"));

  // The focused window saw none of it.
  keys({"key", "x"});
  // The x serves as an end marker. Keys reach the window in order, so anything that had leaked
  // from the hotkey would stand before it.
  ASSERT_TRUE(probe_->wait_for_typed_end("x"));
  EXPECT_EQ(probe_->typed(), "x");
}

TEST_F(X11HotkeyMonitorTest, LettingGoOfAModifierBeforeTheKeyStillEndsThePress) {
  auto monitor = started_monitor();
  // When Space is released Alt is already up, so that event no longer carries the full
  // combination. The release has to be recognized by the key alone.
  keys({"keydown", "ctrl+alt+space", "keyup", "alt", "keyup", "space", "keyup", "ctrl"});
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, TheDefaultHotkeyIsCtrlAltSpaceAndAltSpaceIsLeftToTheDesktop) {
  X11HotkeyMonitor monitor(clock_, display());
  listen(monitor);
  monitor.start();
  ASSERT_TRUE(monitor.is_monitoring()) << monitor.failure();

  // Here only Alt is held, and the space arrives in the focused window: the default grab does not
  // cover combinations with fewer modifiers.
  keys({"keydown", "alt+space", "keyup", "space", "keyup", "alt"});
  ASSERT_TRUE(probe_->wait_for_typed_end(" "));
  press_and_release_hotkey();
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, OtherKeysReachTheFocusedWindowAndCapsLockDoesNotHideTheHotkey) {
  auto monitor = started_monitor();
  // A plain Space, and the hotkey with one modifier more.
  keys({"key", "space"});
  // The extra Shift makes this another combination, so it goes to the window. The probe writes it
  // as "[Ctrl+Shift+space]", after the plain space.
  keys({"keydown", "ctrl+alt+shift+space", "keyup", "space", "keyup", "shift", "keyup", "alt", "keyup", "ctrl"});
  ASSERT_TRUE(probe_->wait_for_typed_end(" [Ctrl+Shift+space]"));

  // Caps Lock and Num Lock are modifier bits in X11 too, and a key grab matches modifiers exactly.
  // A grab for Ctrl+Alt alone would miss the hotkey while either lock is on.
  keys({"key", "Caps_Lock", "key", "Num_Lock"});
  press_and_release_hotkey();
  // Switches both locks off again; they belong to the server and would otherwise stay on for the
  // tests that follow.
  keys({"key", "Caps_Lock", "key", "Num_Lock"});
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
  ASSERT_TRUE(probe_->wait_for_typed_end("[Num_Lock][Num_Lock]"));
  EXPECT_EQ(probe_->typed(), " [Ctrl+Shift+space][Num_Lock][Num_Lock]");
}

TEST_F(X11HotkeyMonitorTest, ToggleModeJudgesTheHoldByTheServersOwnTimes) {
  test::LoggerCapture log(dictation_log());
  auto monitor = started_monitor(ActivationMode::toggle);

  // Held 0.4 s by the server's clock while the monitor's clock stands still.
  keys({"keydown", "ctrl+alt+space", "sleep", "0.4", "keyup", "space", "keyup", "alt", "keyup", "ctrl"});
  ASSERT_TRUE(heard_count(2));
  // In toggle mode a long hold acts like push-to-talk, so its release is reported.
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
  EXPECT_EQ(log.lines_starting("info 🎯 Hotkey UP (toggle→push-to-talk, held ").size(), 1U);

  // A tap, though the monitor's clock moves on by seconds while the press
  // is handled, as when the GUI thread gets to the release late.
  monitor->on_hotkey_down = [this] {
    heard_.emplace_back("down");
    clock_.advance(5s);
  };
  press_and_release_hotkey();
  // A quick tap raises no "up", so the log line is the only sign that the release has been
  // handled. By the monitor's own clock the press lasted 5 s and would have counted as a hold.
  ASSERT_TRUE(pump_until([&] { return log.count("info 🎯 Hotkey UP (toggle, quick tap - ignoring)") == 1; }));
  EXPECT_EQ(heard_, (Heard{"down", "up", "down"}));
}

TEST_F(X11HotkeyMonitorTest, APressHeldThirtySecondsCountsAsReleasedInEitherMode) {
  for (const ActivationMode mode : {ActivationMode::pushToTalk, ActivationMode::toggle}) {
    SCOPED_TRACE(mode == ActivationMode::toggle ? "toggle" : "push-to-talk");
    heard_.clear();
    test::LoggerCapture log(dictation_log());
    // The monitor of the previous round is destroyed at the end of its loop body, which frees the
    // combination for this one. clock_ runs on between the rounds, so only time differences
    // matter.
    auto monitor = started_monitor(mode);
    // The timer is found by its object name, so renaming it in the monitor breaks this test and
    // the one on stopping.
    auto* const timer = monitor->findChild<QTimer*>("stuckKeyTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());

    hold_hotkey();
    ASSERT_TRUE(heard_count(1));
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30'000);

    // Fired early by the clock: nothing yet, and it waits out the rest.
    clock_.advance(29s);
    // Starting with 0 makes the timer fire at the next pump and sets its interval to 0. An
    // interval above 0 then shows that the handler has run and set the timer again, for 30 s − 29
    // s = 1000 ms.
    timer->start(0);
    ASSERT_TRUE(pump_until([&] { return timer->interval() > 0; }));
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(heard_, Heard{"down"});

    clock_.advance(1s);
    // Now the full 30 s have passed, and the same early firing ends the press.
    timer->start(0);
    ASSERT_TRUE(heard_count(2));
    EXPECT_EQ(heard_, (Heard{"down", "up"}));
    EXPECT_TRUE(log.has("error Stuck key detected — auto-resetting after 30.000000s"));
    EXPECT_FALSE(timer->isActive());

    // The key still repeating, then its late release: nothing. The next
    // press is a press again.
    EXPECT_TRUE(pump_until([&] { return log.count("debug 🎯 HOTKEY MATCH! Control+Option+Space (repeat)") >= 3; }));
    let_go_of_hotkey();
    // Held for 0.4 s because the loop also covers toggle mode, where a quick tap gives no "up" and
    // the count would stop at three.
    keys({"keydown", "ctrl+alt+space", "sleep", "0.4", "keyup", "space", "keyup", "alt", "keyup", "ctrl"});
    ASSERT_TRUE(heard_count(4));
    EXPECT_EQ(heard_, (Heard{"down", "up", "down", "up"}));
  }
}

TEST_F(X11HotkeyMonitorTest, AClientHoldingTheCombinationKeepsTheMonitorOffWithTheReason) {
  const dictation::X11HotkeyCombination combination{.keysym = space_keysym,
                                                    .modifiers = dictation::x11_control_mask | dictation::x11_mod1_mask,
                                                    .text = "Ctrl+Alt+Space"};
  // This grab comes straight from the core function, so the monitor meets a client that is not a
  // monitor.
  auto other = dictation::open_x11_hotkey_grab(display(), combination);
  ASSERT_TRUE(other) << other.error().display();

  X11HotkeyMonitor monitor(clock_, display());
  listen(monitor);
  monitor.start();
  EXPECT_FALSE(monitor.is_monitoring());
  EXPECT_EQ(monitor.failure(), "Hotkey Ctrl+Alt+Space is taken by another application");

  // Ends the other client's grab. The monitor can then be started again without being configured
  // anew, and the old reason is cleared.
  other->reset();
  monitor.start();
  ASSERT_TRUE(monitor.is_monitoring()) << monitor.failure();
  EXPECT_EQ(monitor.failure(), "");

  // A second monitor is another client too.
  X11HotkeyMonitor second(clock_, display());
  second.start();
  EXPECT_FALSE(second.is_monitoring());
  EXPECT_EQ(second.failure(), "Hotkey Ctrl+Alt+Space is taken by another application");
}

TEST_F(X11HotkeyMonitorTest, StartingTwiceChangesNothing) {
  test::LoggerCapture log(dictation_log());
  auto monitor = started_monitor();
  monitor->start();
  EXPECT_TRUE(monitor->is_monitoring());
  EXPECT_TRUE(log.has("debug Already monitoring"));
  // One start message: the second start() did not try another grab, which would have collided with
  // the monitor's own.
  EXPECT_EQ(log.count("info ✅ X11 key grab started successfully!"), 1U);
  press_and_release_hotkey();
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, StopReleasesTheGrabAndForgetsAHeldPressWithoutUp) {
  auto monitor = started_monitor();
  hold_hotkey();
  ASSERT_TRUE(heard_count(1));
  monitor->stop();
  EXPECT_FALSE(monitor->is_monitoring());
  EXPECT_EQ(monitor->failure(), "");
  // The timer has to stop with the monitor, or the forgotten press would later be ended as a stuck
  // key.
  EXPECT_FALSE(monitor->findChild<QTimer*>("stuckKeyTimer")->isActive());
  let_go_of_hotkey();

  // Released: another client may take it now.
  X11HotkeyMonitor other(clock_, display());
  other.start();
  EXPECT_TRUE(other.is_monitoring()) << other.failure();
  // Frees the combination again, which the restart below depends on.
  other.stop();

  monitor->start();
  ASSERT_TRUE(monitor->is_monitoring()) << monitor->failure();
  press_and_release_hotkey();
  ASSERT_TRUE(heard_count(3));
  // The first "down" belongs to the press cut off by stop(); it gets no "up", neither at the stop
  // nor when the keys are let go.
  EXPECT_EQ(heard_, (Heard{"down", "down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, ConfiguringWhileMonitoringMovesTheGrabAndARefusalLeavesNothingGrabbed) {
  auto monitor = started_monitor();
  // A running monitor takes the new combination at once, without another start().
  monitor->configure("K", {"Command", "Shift"}, ActivationMode::pushToTalk);
  ASSERT_TRUE(monitor->is_monitoring()) << monitor->failure();

  // The old combination is let go: it reaches the window, and another client
  // can take it.
  press_and_release_hotkey();
  ASSERT_TRUE(probe_->wait_for_typed_end("[Ctrl+space]"));
  {
    // The block ends this monitor and with it the grab, so the old combination is free when the
    // first monitor returns to it.
    X11HotkeyMonitor other(clock_, display());
    other.start();
    EXPECT_TRUE(other.is_monitoring()) << other.failure();
  }
  keys({"keydown", "super+shift+k", "keyup", "k", "keyup", "shift", "keyup", "super"});
  ASSERT_TRUE(heard_count(2));
  EXPECT_EQ(heard_, (Heard{"down", "up"}));

  // A refused combination also gives up the one held so far. The next key press proves it: the
  // window receives the "K" that the monitor had been taking.
  monitor->configure("Foo", {"Command", "Shift"}, ActivationMode::pushToTalk);
  EXPECT_FALSE(monitor->is_monitoring());
  EXPECT_EQ(monitor->failure(), "Unknown key name: Foo");
  keys({"keydown", "super+shift+k", "keyup", "k", "keyup", "shift", "keyup", "super"});
  ASSERT_TRUE(probe_->wait_for_typed_end("[Ctrl+space]K"));

  monitor->configure("Space", {"Control", "Option"}, ActivationMode::pushToTalk);
  EXPECT_EQ(monitor->failure(), "");
  // After a refusal the monitor is off, and a valid configuration only clears the reason.
  // Monitoring has to be started explicitly.
  monitor->start();
  ASSERT_TRUE(monitor->is_monitoring()) << monitor->failure();
  press_and_release_hotkey();
  ASSERT_TRUE(heard_count(4));
  EXPECT_EQ(heard_, (Heard{"down", "up", "down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, ConfiguringDuringAPressForgetsItAndItsRepeatsStartNothing) {
  test::LoggerCapture log(dictation_log());
  auto monitor = started_monitor();
  hold_hotkey();
  ASSERT_TRUE(heard_count(1));
  // The same combination again, and still the press under way is forgotten.
  monitor->configure("Space", {"Control", "Option"}, ActivationMode::pushToTalk);
  EXPECT_TRUE(monitor->is_monitoring());
  // Counted after the change, so the two further repeats come from a key that is still down. They
  // are logged as repeats and not taken for a new press.
  const std::size_t repeats = log.count("debug 🎯 HOTKEY MATCH! Control+Option+Space (repeat)");
  EXPECT_TRUE(
      pump_until([&] { return log.count("debug 🎯 HOTKEY MATCH! Control+Option+Space (repeat)") >= repeats + 2; }));
  let_go_of_hotkey();
  press_and_release_hotkey();
  ASSERT_TRUE(heard_count(3));
  // The first "down" has no "up": letting go of a forgotten press is not reported. The last two
  // entries are the new press.
  EXPECT_EQ(heard_, (Heard{"down", "down", "up"}));
}

TEST_F(X11HotkeyMonitorTest, EventsOnTheirWayWhenTheMonitorGoesAreDropped) {
  auto monitor = started_monitor();
  press_and_release_hotkey();
  // Time for the listener to hand both events over; they wait in the queue.
  std::this_thread::sleep_for(200ms);
  // The test has not pumped any events so far, so the press and release are still waiting when the
  // monitor is destroyed. Processing them now must not call its callbacks.
  monitor.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
}  // namespace mw::services
