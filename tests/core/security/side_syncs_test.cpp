// Syncs handed to a Db's threads: every job runs, off the caller's thread,
// whether a thread is idle, asleep or not yet started; a wait joins every
// task and answers the first failure.

#include "core/security/side_syncs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <latch>
#include <thread>
#include <vector>

namespace mw::security {
namespace {

using namespace std::chrono_literals;

TEST(SyncThreads, EveryJobRunsOffTheCallersThreadHoweverTheThreadsWait) {
  SyncThreads threads;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::atomic<int> on_caller{0};
  const auto job = [&] {
    if (std::this_thread::get_id() == caller) on_caller.fetch_add(1);
    ran.fetch_add(1);
  };
  struct Batch {
    const char* what;
    int jobs;
    // Long enough for the threads to be asleep when the next comes.
    std::chrono::milliseconds pause_after;
  };
  const Batch batches[] = {
      {"the first, which starts the threads", 3, 0ms},
      {"handed over at once, as the threads finish the last", 5, 5ms},
      {"to sleeping threads", 4, 0ms},
      {"a burst larger than the threads there are", 32, 0ms},
  };
  int handed = 0;
  for (const Batch& batch : batches) {
    for (int i = 0; i < batch.jobs; ++i) ASSERT_TRUE(threads.run(job)) << batch.what;
    handed += batch.jobs;
    // Every job of the batch has run before the next batch is handed over.
    while (ran.load() < handed) std::this_thread::yield();
    if (batch.pause_after > 0ms) std::this_thread::sleep_for(batch.pause_after);
  }
  EXPECT_EQ(ran.load(), handed);
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(SideSyncs, AWaitJoinsEveryTaskAndAnswersTheFirstFailure) {
  SyncThreads threads;
  SideSyncs syncs(&threads);
  std::atomic<int> ran{0};
  syncs.start([&]() -> Result<void> {
    ran.fetch_add(1);
    return {};
  });
  syncs.add([&]() -> Result<void> {
    ran.fetch_add(1);
    return std::unexpected(Error::file_write("the first failure"));
  });
  syncs.add([&]() -> Result<void> {
    ran.fetch_add(1);
    return {};
  });
  EXPECT_TRUE(syncs.has_added());
  const Result<void> waited = syncs.wait();
  EXPECT_EQ(ran.load(), 3);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().display(), Error::file_write("the first failure").display());
  EXPECT_FALSE(syncs.has_added());
  EXPECT_TRUE(syncs.wait()) << "nothing left to wait for";
}

// Saves on several threads of one process share a Db's threads: each
// save's syncs are joined by its own wait, none lost or run twice.
TEST(SideSyncs, SavesOnSeveralThreadsShareTheThreadsAndEachJoinsItsOwn) {
  SyncThreads threads;
  constexpr int savers = 4;
  constexpr int saves = 150;
  std::atomic<int> ran{0};
  std::atomic<int> unjoined{0};
  std::latch start(savers);
  std::vector<std::thread> running;
  for (int s = 0; s < savers; ++s) {
    running.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < saves; ++i) {
        std::atomic<int> mine{0};
        SideSyncs syncs(&threads);
        syncs.start([&]() -> Result<void> {
          mine.fetch_add(1);
          return {};
        });
        for (int k = 0; k < 2; ++k) {
          syncs.add([&]() -> Result<void> {
            mine.fetch_add(1);
            return {};
          });
        }
        if (!syncs.wait()) unjoined.fetch_add(1);
        if (mine.load() != 3) unjoined.fetch_add(1);
        ran.fetch_add(mine.load());
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  EXPECT_EQ(unjoined.load(), 0);
  EXPECT_EQ(ran.load(), savers * saves * 3);
}

}  // namespace
}  // namespace mw::security
