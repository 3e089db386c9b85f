// The store's own thread: tasks in the order they were posted, posters
// never held up by a slow task, withdrawn tasks gone from the queue, and
// stopping that finishes it.

#include "core/platform/store_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::platform {
namespace {

using test::eventually;

TEST(StoreThread, RunsTasksInTheOrderTheyWerePosted) {
  std::vector<std::pair<int, int>> ran;  // (poster, sequence), touched on the store thread only
  {
    StoreThread store;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 8; ++poster) {
      posters.emplace_back([&, poster] {
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(store.post([&ran, poster, i] { ran.emplace_back(poster, i); }));
      });
    }
    for (std::thread& poster : posters) poster.join();
  }
  ASSERT_EQ(ran.size(), 1600u);
  std::vector<int> next(8, 0);
  for (const auto& [poster, i] : ran) EXPECT_EQ(i, next[poster]++) << "poster " << poster;
}

TEST(StoreThread, ASlowTaskHoldsUpLaterTasksButNotThePosters) {
  StoreThread store;
  std::promise<void> gate;
  std::atomic<bool> slow_started = false;
  std::atomic<int> later = 0;
  ASSERT_TRUE(store.post([&, opened = gate.get_future()]() mutable {
    slow_started = true;
    opened.wait();
  }));
  ASSERT_TRUE(eventually([&] { return slow_started.load(); }));

  // Every post returns while the slow task still holds the thread.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(store.post([&later, i] {
      if (later.load() == i) ++later;
    }));
  }
  EXPECT_EQ(later.load(), 0);

  gate.set_value();
  store.stop();
  EXPECT_EQ(later.load(), 100);
}

TEST(StoreThread, AWithdrawnTaskLeavesTheQueueUnrunAndTheRestRunInOrder) {
  StoreThread store;
  std::promise<void> gate;
  std::atomic<bool> slow_started = false;
  const auto slow = store.post([&, opened = gate.get_future()]() mutable {
    slow_started = true;
    opened.wait();
  });
  ASSERT_TRUE(slow.has_value());
  ASSERT_TRUE(eventually([&] { return slow_started.load(); }));

  std::vector<int> ran;  // touched on the store thread only
  const auto held = std::make_shared<int>(0);  // what every queued task keeps alive
  std::vector<StoreThread::Ticket> tickets;
  for (int i = 0; i < 300; ++i) {
    const auto ticket = store.post([&ran, held, i] { ran.push_back(i); });
    ASSERT_TRUE(ticket.has_value());
    tickets.push_back(*ticket);
  }
  for (int i = 0; i < 300; ++i) {
    if (i % 3 != 0) {
      EXPECT_TRUE(store.withdraw(tickets[i])) << i;
    }
  }
  // The withdrawn tasks are gone, and what they held with them.
  EXPECT_EQ(held.use_count(), 1 + 100);
  EXPECT_FALSE(store.withdraw(tickets[1])) << "withdrawn twice";
  EXPECT_FALSE(store.withdraw(*slow)) << "withdrawn while it runs";

  gate.set_value();
  store.stop();
  std::vector<int> kept;
  for (int i = 0; i < 300; i += 3) kept.push_back(i);
  EXPECT_EQ(ran, kept);
  EXPECT_FALSE(store.withdraw(tickets[0])) << "withdrawn once it ran";
}

TEST(StoreThread, StoppingRunsWhatIsQueuedThenRefuses) {
  std::atomic<int> ran = 0;
  StoreThread store;
  std::promise<void> gate;
  ASSERT_TRUE(store.post([opened = gate.get_future()]() mutable { opened.wait(); }));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.post([&ran] { ++ran; }));

  std::thread stopper([&] { store.stop(); });
  // Once stopping has begun a post is refused.
  EXPECT_TRUE(eventually([&] { return !store.post([] {}); }));
  gate.set_value();
  stopper.join();

  EXPECT_EQ(ran.load(), 50);
  EXPECT_FALSE(store.post([&ran] { ++ran; }));
  EXPECT_EQ(ran.load(), 50);
  store.stop();  // again: nothing to do
}

TEST(StoreThread, AFailingTaskIsLoggedAndTheNextOneRuns) {
  mw::test::LogCapture log;
  bool next_ran = false;
  {
    StoreThread store;
    ASSERT_TRUE(store.post([] { throw std::runtime_error("disk on fire"); }));
    ASSERT_TRUE(store.post([&] { next_ran = true; }));
  }
  EXPECT_TRUE(next_ran);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error a store task failed error=disk on fire"});
}

}  // namespace
}  // namespace mw::platform
