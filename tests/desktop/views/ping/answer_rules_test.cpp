// The sheets' shared expiry rule: a ping whose expiry has come, to the
// instant, is no longer answered.

#include <gtest/gtest.h>

#include <chrono>

#include "desktop/views/windows/ping/answer_rules.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace {

TEST(PingAnswerRules, APingIsExpiredFromItsExpiryOn) {
  ManualClock clock;
  models::AgentNotification ping;
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  struct Case {
    std::chrono::microseconds expires_in;
    bool expired;
  };
  for (const Case c : {Case{std::chrono::microseconds(1), false}, Case{std::chrono::microseconds(0), true},
                       Case{std::chrono::microseconds(-1), true}}) {
    ping.expires_at = models::Date(now.time_since_epoch() + c.expires_in);
    EXPECT_EQ(views::ping::answer_expired(ping, clock), c.expired) << c.expires_in.count();
  }
}

}  // namespace
}  // namespace mw::test
