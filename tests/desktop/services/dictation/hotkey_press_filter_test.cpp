/*
 * Feeds a key filter hand-made press and release instants and checks the report that each event
 * gives back. The first test runs a table of modes and hold lengths, with a new filter for each
 * row, while the clock stands still. The second holds a key and moves the manual clock until the
 * filter resets it by itself. Both also send a release once nothing is held, which must report
 * none.
 */
#include "desktop/services/dictation/hotkey_press_filter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "desktop/services/dictation/log.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using models::ActivationMode;

// The hold is measured between the instants the events carry; the clock,
// never moved here, plays no part in it.
TEST(HotkeyPressFilterInstants, ToggleReportsTheReleaseOfAHoldOfThreeTenthsOfASecondOrMore) {
  struct Case {
    ActivationMode mode;
    std::chrono::milliseconds held;
    HotkeyReport release;
  };
  const Case cases[] = {
      {ActivationMode::toggle, 0ms, HotkeyReport::none},     {ActivationMode::toggle, 290ms, HotkeyReport::none},
      {ActivationMode::toggle, 299ms, HotkeyReport::none},   {ActivationMode::toggle, 300ms, HotkeyReport::up},
      {ActivationMode::toggle, 301ms, HotkeyReport::up},     {ActivationMode::toggle, 40s, HotkeyReport::up},
      {ActivationMode::pushToTalk, 0ms, HotkeyReport::up},   {ActivationMode::pushToTalk, 290ms, HotkeyReport::up},
      {ActivationMode::pushToTalk, 300ms, HotkeyReport::up}, {ActivationMode::pushToTalk, 5s, HotkeyReport::up},
  };
  test::ManualClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode == ActivationMode::toggle ? "toggle" : "push-to-talk") + " held " +
                 std::to_string(c.held.count()) + "ms");
    HotkeyPressFilter filter(clock);
    filter.configure(c.mode);
    // Events stamped well before the clock's reading, as a busy GUI thread
    // handles them late.
    const auto pressed = clock.monotonic_now() - 1h;
    EXPECT_EQ(filter.press(pressed), HotkeyReport::down);
    // The repeat must not restart the hold. In the 300ms toggle row it comes at 150ms, and a hold
    // counted from there would last 150ms and give none instead of up.
    EXPECT_EQ(filter.press(pressed + c.held / 2), HotkeyReport::none);  // a repeat
    EXPECT_EQ(filter.release(pressed + c.held), c.release);
    EXPECT_FALSE(filter.is_held());
    EXPECT_EQ(filter.release(pressed + c.held + 1s), HotkeyReport::none);
  }
}

TEST(HotkeyPressFilterInstants, TheStuckKeyResetCountsFromThePressesOwnInstant) {
  test::ManualClock clock;
  test::LoggerCapture log(dictation_log());
  HotkeyPressFilter filter(clock);
  // The press is already 10s old, so 20s of clock time reach the 30s limit: 19,999ms make it
  // 29.999s old and still held, and 1ms more resets it.
  const auto pressed = clock.monotonic_now() - 10s;
  ASSERT_EQ(filter.press(pressed), HotkeyReport::down);
  EXPECT_EQ(filter.stuck_deadline(), pressed + 30s);

  clock.advance(19'999ms);
  EXPECT_EQ(filter.check_stuck(), HotkeyReport::none);
  clock.advance(1ms);
  EXPECT_EQ(filter.check_stuck(), HotkeyReport::up);
  EXPECT_TRUE(log.has("error Stuck key detected — auto-resetting after 30.000000s"));
  // The real release, when it comes, finds nothing held.
  EXPECT_EQ(filter.release(clock.monotonic_now()), HotkeyReport::none);
  EXPECT_EQ(filter.check_stuck(), HotkeyReport::none);
}

}  // namespace
}  // namespace mw::services
