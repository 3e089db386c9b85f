/*
 * Checks the shared record of when the realtime connection was lost: the first loss fixes the
 * instant, further losses leave it, and a clear empties it for the next one. That record belongs
 * to no object and would outlive a test, so the fixture resets it before and after each.
 */
#include "core/sync/realtime_outage.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::sync {
namespace {

using namespace std::chrono_literals;

class RealtimeOutage : public ::testing::Test {
 protected:
  RealtimeOutage() { reset_realtime_disconnect_time(); }
  ~RealtimeOutage() override { reset_realtime_disconnect_time(); }
  test::ManualClock clock;
};

TEST_F(RealtimeOutage, RepeatedLossesKeepTheFirstInstant) {
  test::LogCapture log;
  mark_realtime_disconnected(clock);
  const auto first = clock.monotonic_now();
  // Without this step the second mark would carry the same instant, and an overwrite could not be
  // told from a kept value.
  clock.advance(20s);
  mark_realtime_disconnected(clock);
  EXPECT_EQ(realtime_disconnect_time(), first);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug Marked realtime disconnected for fallback polling"}));
}

TEST_F(RealtimeOutage, AClearEndsTheOutageAndTheNextLossStartsAnother) {
  mark_realtime_disconnected(clock);
  {
    test::LogCapture log;
    clear_realtime_disconnect_time();
    clear_realtime_disconnect_time();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug Cleared realtime disconnect time - realtime working"}))
        << "a clear with nothing recorded logs nothing";
  }
  EXPECT_EQ(realtime_disconnect_time(), std::nullopt);
  clock.advance(40s);
  mark_realtime_disconnected(clock);
  EXPECT_EQ(realtime_disconnect_time(), clock.monotonic_now());
}

TEST_F(RealtimeOutage, NeitherOperationAsksForASync) {
  // The flag is global, so it gets a known value first.
  RECONNECTION_SYNC_PENDING = false;
  mark_realtime_disconnected(clock);
  clear_realtime_disconnect_time();
  EXPECT_FALSE(RECONNECTION_SYNC_PENDING.load());
}

}  // namespace
}  // namespace mw::sync
