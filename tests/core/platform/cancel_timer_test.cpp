/*
 * Checks that a timer reports cancellation after its time-out and that destroying it early does
 * not wait for the rest.
 */
#include "core/platform/cancel_timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/child_deadline.hpp"

namespace mw::platform {
namespace {

using namespace std::chrono_literals;

TEST(CancelTimer, CancelsAfterItsTimeOut) {
  const CancelTimer timer(20ms);
  // Bounds the loop, so a timer that never fires fails the test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!timer.cancelled() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(timer.cancelled());
}

TEST(CancelTimer, EndingItBeforeTheTimeOutNeitherCancelsNorWaits) {
  EXPECT_EQ(test::failure_within(10s,
                                 [] {
                                   // Destroyed on return; a destructor that slept out the hour
                                   // would exceed the 10 s limit.
                                   const CancelTimer timer(std::chrono::hours(1));
                                   return !timer.cancelled();
                                 }),
            "");
}

}  // namespace
}  // namespace mw::platform
