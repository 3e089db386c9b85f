#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/daemon/serve.hpp"
#include "core/sync/background_tasks.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/support/eventually.hpp"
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
  EXPECT_NE(text.find("info Waiting for 3 background task(s) to complete (at most 60s)..."), std::string::npos)
      << text;
  EXPECT_NE(text.find("info All background tasks completed gracefully"), std::string::npos) << text;
  EXPECT_EQ(ran.load(), 3);
  EXPECT_FALSE(sync::is_note_syncing("0190d3a4-0000-7000-8000-0000000000aa"));
  reset_daemon_state();
}

// A stop right after a sync is not held for the linger of its marks: the
// loop has ended, so nothing is left for them to hold off.
TEST(ShutdownBackgroundTasks, ClearsStillLingeringRunAtOnce) {
  reset_daemon_state();
  constexpr const char* note = "0190d3a4-0000-7000-8000-0000000000ab";
  sync::SyncingGuard(note).complete();
  ASSERT_TRUE(sync::is_note_syncing(note));
  test::LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  shutdown_background_tasks();
  EXPECT_LT(std::chrono::steady_clock::now() - started, sync::syncing_mark_linger / 2);
  EXPECT_NE(log.text().find("info All background tasks completed gracefully"), std::string::npos) << log.text();
  EXPECT_EQ(sync::finished_background_task_count(), 1u) << "the clear ran rather than being dropped";
  EXPECT_FALSE(sync::is_note_syncing(note));
  reset_daemon_state();
}

// The stop waits on the tasks' own end: one still running when the stop
// begins is let finish, and the stop follows it at once, not at the ceiling.
TEST(ShutdownBackgroundTasks, ATaskStillRunningIsLetFinishAndTheStopFollowsAtOnce) {
  reset_daemon_state();
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  sync::spawn_background_task(std::chrono::milliseconds(0), [&] {
    started = true;
    while (!release.load()) std::this_thread::yield();
    finished = true;
  });
  ASSERT_TRUE(test::eventually([&] { return started.load(); }));
  test::LogCapture log;
  std::atomic<std::chrono::steady_clock::time_point> released{};
  std::jthread releaser([&] {
    // Once the stop waits.
    (void)test::eventually([&] { return log.text().find("info Waiting for 1 background task") != std::string::npos; });
    released = std::chrono::steady_clock::now();
    release = true;
  });
  shutdown_background_tasks();
  EXPECT_TRUE(finished.load()) << "the stop came before the task's end";
  EXPECT_NE(log.text().find("info All background tasks completed gracefully"), std::string::npos) << log.text();
  EXPECT_LT(std::chrono::steady_clock::now() - released.load(), background_task_limit / 2);
  releaser.join();
  reset_daemon_state();
}

}  // namespace
}  // namespace mw::daemon
