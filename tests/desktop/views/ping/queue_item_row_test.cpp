// A queued auto-response's row (its expiry text, refreshed each minute,
// and its colour read at the time of asking) and the add sheet's guards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <string>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "desktop/views/windows/ping/queue_add_sheet.hpp"
#include "desktop/views/windows/ping/queue_item_row.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace queue_view_tests {

using views::ping::QueueAddSheetState;
using views::ping::QueueItemRowState;

// Checks how a queued response's expiry is worded and kept up to date, and how the add sheet
// guards its one running add. The row reads the time from a ManualClock and waits on a
// ClockSleeper, so a test moves both by hand and then lets the event loop deliver the tick. The
// sheet gets its add and its dismissal as callbacks, and HeldAdd keeps the add unfinished while
// the test tries the buttons. The wording and trimming functions are also called directly, with no
// row or sheet.
models::Date date_of(const ManualClock& clock) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
}

TEST(QueueItemRow, TheExpiryTextCountsWholeUnitsLeft) {
  ManualClock clock;
  const models::Date now = date_of(clock);
  models::QueuedResponse item;
  EXPECT_EQ(views::ping::queue_expiration_text(item, now), "") << "no expiry, no text";
  struct Case {
    std::chrono::seconds left;
    std::string text;
  };
  // Units are cut off, never rounded: 3599 s is 59m and 86399 s is 23h, while 3600 s and 86400 s
  // move up to 1h and 1d. Zero left already counts as expired, but 30 s is still "Expires in 0m".
  for (const auto& c :
       {Case{std::chrono::seconds(-5), "Expired"}, Case{std::chrono::seconds(0), "Expired"},
        Case{std::chrono::seconds(30), "Expires in 0m"}, Case{std::chrono::seconds(3599), "Expires in 59m"},
        Case{std::chrono::seconds(3600), "Expires in 1h"},
        Case{std::chrono::hours(1) + std::chrono::minutes(59), "Expires in 1h"},
        Case{std::chrono::seconds(86399), "Expires in 23h"}, Case{std::chrono::seconds(86400), "Expires in 1d"},
        Case{std::chrono::hours(24 * 3 + 5), "Expires in 3d"}}) {
    item.expires_at = now + c.left;
    EXPECT_EQ(views::ping::queue_expiration_text(item, now), c.text) << c.left.count() << " s";
  }
}

TEST(QueueItemRow, TheTextMovesEachMinuteAndTheColourFollowsTheCurrentTime) {
  ManualClock clock;
  ClockSleeper sleeper(clock);
  // However the test ends, the row's waits are done with the sleeper
  // before it goes: the stopped ones resume through the event loop and end.
  struct PoolDrain {
    // Locals are destroyed in reverse order, so this must stay declared after the sleeper in order
    // to run before it. The pool is emptied first because its work may post events, which the
    // second call then delivers.
    ~PoolDrain() {
      mw::work::work_pool().waitForDone(5000);
      QCoreApplication::sendPostedEvents();
    }
  } drain;
  models::QueuedResponse item;
  item.id = "a";
  item.message = "Use staging";
  // With 90 s the text passes through three states at the minute ticks: 90 s left reads 1m, 30 s
  // left reads 0m, and at 120 s the expiry is 30 s past.
  item.expires_at = date_of(clock) + std::chrono::seconds(90);
  {
    QueueItemRowState row(item, clock, &sleeper, {});
    EXPECT_EQ(row.accessible_text(), "Queued response: Use staging");
    EXPECT_TRUE(row.has_expiration_text());
    EXPECT_EQ(row.expiration_text(), "Expires in 1m");
    // The clock may move only once the timer is waiting. Advancing earlier could start the minute
    // late, and the tick expected below would not come at 60 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.waiting() == 1; }, 30000)) << "the row's timer waits";

    // Half a minute on, the timer has not fired: the text lags.
    sleeper.advance(std::chrono::seconds(30));
    // Gives a tick that came too early its chance to run; without this an unchanged text would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(row.expiration_text(), "Expires in 1m");
    EXPECT_FALSE(row.expiredNow());

    sleeper.advance(std::chrono::seconds(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.expiration_text() == "Expires in 0m"; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.waiting() == 1; }, 30000)) << "and waits for the next minute";

    // Past the expiry before the next tick: the colour already says so.
    sleeper.advance(std::chrono::seconds(45));
    QCoreApplication::processEvents();
    // 105 s have passed, 15 s more than the 90 s allowed. expiredNow reads the clock when called,
    // while the text has to wait for the tick at 120 s.
    EXPECT_TRUE(row.expiredNow());
    sleeper.advance(std::chrono::seconds(15));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.expiration_text() == "Expired"; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.waiting() == 1; }, 30000));
  }
  // The row went away at the end of the inner block while its timer was waiting. That wait must be
  // cancelled, or it would resume for a row that no longer exists.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sleeper.cancelled() == 1 && sleeper.waiting() == 0; }, 30000))
      << "the timer ends with its row";
}

TEST(QueueItemRow, AnItemWithoutExpiryShowsOnlyItsMessage) {
  ManualClock clock;
  models::QueuedResponse item;
  item.message = "Use staging";
  // Without an expiry there is no minute to wait for, so the row is given no sleeper at all.
  QueueItemRowState row(item, clock, nullptr, {});
  EXPECT_FALSE(row.has_expiration_text());
  EXPECT_EQ(row.expiration_text(), "");
  EXPECT_FALSE(row.expiredNow());
}

// An add that runs until the test lets it end.
struct HeldAdd {
  int started = 0;
  QPromise<void> gate;

  // The promise has to be started before its future can be waited on and later finished.
  HeldAdd() { gate.start(); }
  // A static coroutine taking a pointer keeps what it needs in its own frame, so it does not
  // depend on the lambda that called it. The count goes up before the wait, which makes it the
  // number of adds begun, not completed.
  static QCoro::Task<void> run(HeldAdd* held) {
    ++held->started;
    co_await held->gate.future();
  }
};

TEST(QueueAddSheet, BlanksCannotBeAddedAndASecondSubmitWaitsForTheFirst) {
  HeldAdd held;
  int dismissed = 0;
  QueueAddSheetState sheet([&held] { return HeldAdd::run(&held); }, [&dismissed] { ++dismissed; });
  EXPECT_EQ(sheet.add_button_text(), "Add");
  // Besides ASCII blanks the last entry holds a no-break space, an em space and an ideographic
  // space, so a check for ASCII blanks alone would let it through.
  for (const char* blank : {"", " ", "\n\t  \r\n", "\u00a0\u2003\u3000"}) {
    sheet.set_message(QString::fromUtf8(blank));
    EXPECT_FALSE(sheet.can_add()) << blank;
    EXPECT_FALSE(sheet.add_enabled());
    wait(sheet.submit_task());
  }
  EXPECT_EQ(held.started, 0) << "a blank message never reaches the window";

  sheet.set_message(QStringLiteral("  Ship it \n"));
  EXPECT_TRUE(sheet.add_enabled());
  auto first = sheet.submit_task();
  EXPECT_TRUE(sheet.is_adding());
  EXPECT_EQ(sheet.add_button_text(), "Adding...");
  EXPECT_FALSE(sheet.add_enabled());
  EXPECT_FALSE(sheet.cancel_enabled());
  // This returns although the first add is still held, so a second submit ends at once instead of
  // starting or awaiting another add. Were it to wait for the gate, the test would hang here.
  wait(sheet.submit_task());
  sheet.cancel();
  EXPECT_EQ(held.started, 1);
  EXPECT_EQ(dismissed, 0) << "Cancel is disabled while adding";

  // Opening the gate lets the first add finish; only then is the sheet idle again and Cancel able
  // to dismiss it.
  held.gate.finish();
  wait(std::move(first));
  EXPECT_FALSE(sheet.is_adding());
  EXPECT_EQ(sheet.message(), "  Ship it \n") << "the sheet itself never trims";
  sheet.cancel();
  EXPECT_EQ(dismissed, 1);
}

// Blanks inside the text, including the double space and the line break, are kept. The accented
// letter at the end is more than one byte in UTF-8 and must survive whole, so trimming has to go
// by characters, not bytes.
TEST(QueueAddSheet, TrimmingTakesUnicodeBlanksFromBothEndsOnly) {
  EXPECT_EQ(views::ping::trimmed_message("\u2003 Use  the\nbranch \u00a0\n"), "Use  the\nbranch");
  EXPECT_EQ(views::ping::trimmed_message("caf\u00e9"), "caf\u00e9");
}

}  // namespace queue_view_tests
}  // namespace mw::test
