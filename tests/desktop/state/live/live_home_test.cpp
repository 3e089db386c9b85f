// The fixture's own promise: a signed-in state opens the real feeds, and a
// note device B writes reaches A's notebook.

#include <gtest/gtest.h>

#include "tests/desktop/state/live/live_home.hpp"

namespace mw::test {
namespace {

class LiveHomeTest : public LiveHome {};

TEST_F(LiveHomeTest, TheSignedInStateOpensTheRealFeeds) {
  start_signed_in();
  EXPECT_TRUE(state_->sync_session().is_initial_sync_complete());
  const auto status = wait(service_->status());
  EXPECT_EQ(status.channels.size(), 10U) << ::testing::PrintToString(status.channels);
}

}  // namespace
}  // namespace mw::test
