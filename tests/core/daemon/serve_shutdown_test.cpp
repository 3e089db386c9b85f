#include <gtest/gtest.h>

#include <atomic>

#include "core/daemon/serve.hpp"
#include "core/sync/background_tasks.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::daemon {
namespace {

TEST(ShutdownBackgroundTasks, PendingClearsAreWaitedForAndTheMarksForgotten) {
  reset_daemon_state();
  {
    test::LogCapture log;
    shutdown_background_tasks();
    EXPECT_NE(log.text().find("debug No background tasks to shut down"), std::string::npos);
  }
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) sync::spawn_background_task(std::chrono::milliseconds(1), [&ran] { ++ran; });
  sync::SyncingGuard left_behind("0190d3a4-0000-7000-8000-0000000000aa");
  test::LogCapture log;
  shutdown_background_tasks();
  const std::string text = log.text();
  EXPECT_NE(text.find("info Waiting up to 5s for 3 background task(s) to complete..."), std::string::npos) << text;
  EXPECT_NE(text.find("info All background tasks completed gracefully"), std::string::npos) << text;
  EXPECT_EQ(ran.load(), 3);
  EXPECT_FALSE(sync::is_note_syncing("0190d3a4-0000-7000-8000-0000000000aa"));
  reset_daemon_state();
}

}  // namespace
}  // namespace mw::daemon
