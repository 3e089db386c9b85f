/*
 * Checks two sets of view timers that take the same start and cancel calls. ManualViewTimers works
 * from a ManualClock, so callbacks run only inside advance() or run_due(), and the fixture logs
 * each one as "name@seconds" to check order and time together. QtViewTimers needs the real event
 * loop, so its tests wait with qWaitFor and count runs. To show that something does not run, they
 * start a later timer as a marker and check the count once it has fired.
 */
#include "desktop/views/kit/view_timers.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::kit {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::ManualViewTimers;

class ManualViewTimersTest : public ::testing::Test {
 protected:
  // How far the clock had moved when each callback ran, by its name.
  void record(const std::string& name) {
    // The cast drops fractions of a second, so a callback that runs 10s after the start is logged
    // as "a@10".
    runs.push_back(
        name + "@" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic_now() - start).count()));
  }
  // The callback keeps a pointer to the fixture, so it must not run once the fixture is gone.
  ViewTimers::Callback recorder(std::string name) {
    return [this, name = std::move(name)] { record(name); };
  }

  // Members are built in this order: both the timers and the start instant need a clock that
  // already exists.
  ManualClock clock;
  ManualViewTimers timers{clock};
  platform::Clock::Instant start = clock.monotonic_now();
  std::vector<std::string> runs;
};

TEST_F(ManualViewTimersTest, DueCallbacksRunInOrderWithTheClockAtTheirTime) {
  // Started out of order, so the expected list shows sorting by due time; b1 and b2 are due
  // together and keep their starting order.
  timers.start_once(30s, recorder("c"));
  timers.start_once(10s, recorder("a"));
  timers.start_once(20s, recorder("b1"));
  timers.start_once(20s, recorder("b2"));
  timers.start_once(31s, recorder("late"));

  timers.advance(9s);
  EXPECT_TRUE(runs.empty());
  // 9s + 21s reaches exactly 30s: "c", due at that instant, runs, while "late" at 31s stays as the
  // one active timer.
  timers.advance(21s);
  EXPECT_EQ(runs, (std::vector<std::string>{"a@10", "b1@20", "b2@20", "c@30"}));
  EXPECT_EQ(clock.monotonic_now() - start, 30s);
  EXPECT_EQ(timers.active_count(), 1U);
}

TEST_F(ManualViewTimersTest, RepeatingRunsEveryIntervalUntilCancelled) {
  const TimerHandle handle = timers.start_repeating(60s, recorder("tick"));
  timers.start_once(90s, recorder("once"));
  timers.advance(3min);
  EXPECT_EQ(runs, (std::vector<std::string>{"tick@60", "once@90", "tick@120", "tick@180"}));

  // "once" has already run and no longer counts as active, so cancelling the repeating timer
  // leaves none.
  timers.cancel(handle);
  timers.advance(10min);
  EXPECT_EQ(runs.size(), 4U);
  EXPECT_EQ(timers.active_count(), 0U);
}

TEST_F(ManualViewTimersTest, CallbacksMayCancelAndStartTimers) {
  TimerHandle own;
  TimerHandle other = timers.start_once(50s, recorder("other"));
  int ticks = 0;
  // The second tick, at 40s, stops its own repetition and "other", due at 50s. "started" counts
  // from the callback's time, 40s + 5s = 45s, and still runs within the same advance.
  const auto tick = [&] {
    record("tick");
    if (++ticks == 2) {
      timers.cancel(own);
      timers.cancel(other);
      timers.start_once(5s, recorder("started"));
    }
  };
  // The lambda reads the handle by reference; it is set in time because ticks come only from
  // advance().
  own = timers.start_repeating(20s, tick);
  timers.advance(2min);
  EXPECT_EQ(runs, (std::vector<std::string>{"tick@20", "tick@40", "started@45"}));
}

TEST_F(ManualViewTimersTest, ZeroDelayWaitsForTheNextAdvance) {
  timers.start_once(0s, recorder("now"));
  // A negative delay is due at once, like zero, and does not jump ahead of the timer started
  // before it.
  timers.start_once(-5s, recorder("before"));
  EXPECT_TRUE(runs.empty());
  timers.run_due();
  EXPECT_EQ(runs, (std::vector<std::string>{"now@0", "before@0"}));
}

TEST_F(ManualViewTimersTest, ClockMovedByTheTestThenRunDue) {
  timers.start_once(1min, recorder("a"));
  // Moving the clock directly runs nothing. The callback, due at 60s, runs in run_due() and sees
  // the clock at 120s.
  clock.advance(2min);
  timers.run_due();
  EXPECT_EQ(runs, (std::vector<std::string>{"a@120"}));
}

TEST_F(ManualViewTimersTest, RepeatingBelowAMillisecondLetsTimePass) {
  int ticks = 0;
  const auto count = [&] { ++ticks; };
  // A zero interval acts as one millisecond, giving 5 ticks in 5ms; with no step at all, advance()
  // could never get past the first instant.
  timers.start_repeating(0ms, count);
  timers.advance(5ms);
  EXPECT_EQ(ticks, 5);
}

TEST_F(ManualViewTimersTest, UnknownHandlesAreIgnored) {
  timers.start_once(1s, recorder("a"));
  timers.cancel(TimerHandle{});
  timers.cancel(TimerHandle{999});
  timers.advance(1s);
  EXPECT_EQ(runs, (std::vector<std::string>{"a@1"}));
  EXPECT_FALSE(TimerHandle{});
}

// Qt's timers run from the event loop; the waits below only give it turns.
TEST(QtViewTimers, OnceRunsOnALaterTurnAndOnlyOnce) {
  QtViewTimers timers;
  int runs = 0;
  const auto count = [&] { ++runs; };
  timers.start_once(0ms, count);
  // Even a zero delay must not call back from inside start_once().
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));

  bool later = false;
  const auto mark = [&] { later = true; };
  // By the time this second timer fires, a first one that wrongly repeated would have raised the
  // count.
  timers.start_once(20ms, mark);
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
  EXPECT_EQ(runs, 1);
}

TEST(QtViewTimers, RepeatingStopsWhenItsCallbackCancelsIt) {
  QtViewTimers timers;
  TimerHandle handle;
  int ticks = 0;
  const auto tick = [&] {
    if (++ticks == 3) timers.cancel(handle);
  };
  handle = timers.start_repeating(1ms, tick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }));

  bool later = false;
  const auto mark = [&] { later = true; };
  // 30ms leaves room for many more 1ms ticks, had the cancel inside the callback not worked.
  timers.start_once(30ms, mark);
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
  EXPECT_EQ(ticks, 3);
}

TEST(QtViewTimers, CancelledOrOutlivedTimersNeverRun) {
  int runs = 0;
  const auto count = [&] { ++runs; };
  bool later = false;
  const auto mark = [&] { later = true; };
  // The marker timer needs its own object, since the other one is destroyed before the wait.
  QtViewTimers lasting;
  {
    auto timers = std::make_unique<QtViewTimers>();
    timers->cancel(timers->start_once(0ms, count));
    timers->start_repeating(1ms, count);
    // Destroyed with the repeating timer still active; the counter it refers to outlives it, so a
    // stray run would be counted.
    timers.reset();
  }
  lasting.start_once(30ms, mark);
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace mw::kit
