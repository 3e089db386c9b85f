/*
 * Exercises futures that run a body on a lane and answer polls through a callback: when a body
 * starts, in which order a lane runs its calls, and what completing yields after success, error,
 * throw or cancellation. The usual path is to make a future, poll it with a fresh number, wait for
 * the callback carrying that number and then complete. The record of callbacks and the number
 * counter are shared by the whole process. Where order matters, a gate keeps the lane busy until
 * the calls under test have been polled.
 */
#include "core/ffi/futures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/ffi/polling.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::ffi {
namespace {

using namespace std::chrono_literals;
using test::run_to_end;

// What the callbacks said, keyed by the data each poll gave.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::int8_t>> seen;

  // Runs on whichever thread answers the poll, which may be a pool thread or the poller itself,
  // hence the mutex. It is released before the notification so that a woken waiter can take it at
  // once.
  static void record(std::uint64_t data, std::int8_t code) {
    Calls& calls = instance();
    {
      const std::scoped_lock lock(calls.mutex);
      calls.seen.emplace_back(data, code);
    }
    calls.changed.notify_all();
  }
  static Calls& instance() {
    // Never destroyed: a pool thread may still answer a poll as the process ends.
    static auto* calls = new Calls;
    return *calls;
  }
  // The code the poll with `data` was answered with, waiting for it.
  std::int8_t answer_to(std::uint64_t data) {
    std::unique_lock lock(mutex);
    // The -1 means no answer yet and is also what comes back after ten seconds without one, so a
    // lost callback fails the test instead of hanging it.
    std::int8_t code = -1;
    changed.wait_for(lock, 10s, [&] {
      for (const auto& [d, c] : seen) {
        if (d == data) code = c;
      }
      return code != -1;
    });
    return code;
  }
  // Counts without waiting, which lets a test see whether an answer had already come when poll
  // returned.
  std::size_t answers_to(std::uint64_t data) {
    const std::scoped_lock lock(mutex);
    std::size_t count = 0;
    for (const auto& [d, c] : seen) count += d == data;
    return count;
  }
};

// Numbers are not reused between tests, because the recorded answers are kept and an old one would
// satisfy a new wait.
std::atomic<std::uint64_t> next_data{1};

CallOutcome value(std::string bytes) { return {CallCode::success, std::move(bytes), 0}; }


// A body that waits until released, to hold a lane.
struct Gate {
  // Must stay declared before `open`, whose initializer takes its future from this promise.
  std::promise<void> opened;
  std::shared_future<void> open = opened.get_future().share();

  // A future polled onto `lane` whose body waits for the gate.
  std::shared_ptr<CoreFuture> hold(const std::shared_ptr<Lane>& lane) const {
    // The body holds its own copy of the shared future. If an assertion ends a test before the
    // gate is opened, destroying the promise makes that future ready as well, so the lane is not
    // left blocked.
    auto holder = CoreFuture::make(lane, [open = open] {
      open.wait();
      return value("");
    });
    holder->poll(Calls::record, next_data++);
    return holder;
  }
};

// Calls on one lane that note their names as they run, in that order.
struct RunOrder {
  // The body keeps a plain pointer to this object, which therefore has to outlive the calls made
  // from it. Nothing is queued here; that happens at the first poll.
  std::shared_ptr<CoreFuture> call(const std::shared_ptr<Lane>& lane, char name) {
    return CoreFuture::make(lane, [this, name] {
      const std::scoped_lock lock(mutex);
      order.push_back(name);
      return value(std::string(1, name));
    });
  }
  std::vector<char> ran() {
    const std::scoped_lock lock(mutex);
    return order;
  }

  std::mutex mutex;
  std::vector<char> order;
};

TEST(Runtime, InitializingTwiceMakesOnePoolAndSaysSoOnce) {
  // The capture has to be in place before the first call, since that call's message is the one
  // counted.
  test::LogCapture log;
  initialize_runtime();
  const std::shared_ptr<Lane> pool = worker_pool();
  initialize_runtime();
  EXPECT_EQ(worker_pool(), pool);
  std::size_t said = 0;
  for (std::size_t at = log.text().find("Runtime initialized"); at != std::string::npos;
       at = log.text().find("Runtime initialized", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1U);
}

TEST(CoreFuture, AFutureNeverPolledRunsNothing) {
  std::atomic<bool> ran = false;
  {
    auto future = CoreFuture::make(worker_pool(), [&] {
      ran = true;
      return value("x");
    });
  }
  // Gives the pool time to run the body, in case making or dropping the future had queued it after
  // all.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ran);
}

TEST(CoreFuture, APollOfAReadyFutureIsAnsweredBeforeItReturns) {
  auto future = CoreFuture::make(worker_pool(), [] { return value("abc"); });
  const std::uint64_t first = next_data++;
  future->poll(Calls::record, first);
  // Once this answer is in, the body has run, so the next poll has nothing left to wait for and
  // must call back on the spot.
  ASSERT_EQ(Calls::instance().answer_to(first), 0);
  const std::uint64_t again = next_data++;
  future->poll(Calls::record, again);
  EXPECT_EQ(Calls::instance().answers_to(again), 1U);  // already, as poll returned
  const CallOutcome outcome = future->complete();
  EXPECT_EQ(outcome.code, CallCode::success);
  EXPECT_EQ(outcome.bytes, "abc");
}

TEST(CoreFuture, NotebookCallsRunInTheOrderOfTheirFirstPolls) {
  auto lane = std::make_shared<StoreLane>();
  Gate gate;
  auto holder = gate.hold(lane);

  RunOrder runs;
  auto call = [&](char name) { return runs.call(lane, name); };
  auto a = call('a');
  auto b = call('b');
  auto c = call('c');
  // The polling order c, a, b differs both from the order of making and from the order in which
  // the results are collected below, so neither of those could produce the expected sequence by
  // accident.
  for (auto* polled : {&c, &a, &b}) (*polled)->poll(Calls::record, next_data++);
  gate.opened.set_value();
  EXPECT_EQ(run_to_end(*a).bytes, "a");
  EXPECT_EQ(run_to_end(*b).bytes, "b");
  EXPECT_EQ(run_to_end(*c).bytes, "c");
  EXPECT_EQ(runs.ran(), (std::vector<char>{'c', 'a', 'b'}));
}

TEST(SerialLane, ItsCallsRunOneAtATimeOnThePoolInTheOrderOfTheirFirstPolls) {
  auto lane = std::make_shared<SerialLane>(worker_pool());
  Gate gate;
  auto holder = gate.hold(lane);

  RunOrder runs;
  auto call = [&](char name) { return runs.call(lane, name); };
  auto a = call('a');
  auto b = call('b');
  auto c = call('c');
  auto dropped = call('x');
  for (auto* polled : {&c, &a, &dropped, &b}) (*polled)->poll(Calls::record, next_data++);
  dropped->cancel();
  // The calls c, a and b must still be waiting. The cancelled one may or may not be counted, so
  // this is a lower bound and not an exact number.
  EXPECT_GE(lane->waiting(), 3U) << "none starts while the one ahead of them runs";
  EXPECT_TRUE(runs.ran().empty());
  gate.opened.set_value();
  EXPECT_EQ(run_to_end(*c).bytes, "c");
  EXPECT_EQ(run_to_end(*a).bytes, "a");
  EXPECT_EQ(run_to_end(*b).bytes, "b");
  EXPECT_EQ(dropped->complete().code, CallCode::cancelled);
  EXPECT_EQ(runs.ran(), (std::vector<char>{'c', 'a', 'b'}));
  EXPECT_EQ(lane->waiting(), 0U);
}

TEST(CoreFuture, ACancelledQueuedCallNeverRunsAndTheNextOneDoes) {
  auto lane = std::make_shared<StoreLane>();
  Gate gate;
  auto holder = gate.hold(lane);
  std::atomic<bool> cancelled_ran = false;
  auto cancelled = CoreFuture::make(lane, [&] {
    cancelled_ran = true;
    return value("never");
  });
  auto next = CoreFuture::make(lane, [] { return value("next"); });
  const std::uint64_t waiting = next_data++;
  cancelled->poll(Calls::record, waiting);
  next->poll(Calls::record, next_data++);
  cancelled->cancel();
  // The waiting poll is answered so that the caller can complete.
  EXPECT_EQ(Calls::instance().answer_to(waiting), 0);
  EXPECT_EQ(cancelled->complete().code, CallCode::cancelled);
  // Opened only now, which shows that the answer and the cancelled outcome above came while the
  // lane was still blocked.
  gate.opened.set_value();
  EXPECT_EQ(run_to_end(*next).bytes, "next");
  EXPECT_FALSE(cancelled_ran);
}

TEST(CoreFuture, ABodyThatThrowsEndsAsAPanicWithItsText) {
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void.
  auto future = CoreFuture::make(worker_pool(), []() -> CallOutcome { throw std::runtime_error("disk on fire"); });
  const CallOutcome outcome = run_to_end(*future);
  EXPECT_EQ(outcome.code, CallCode::panic);
  EXPECT_EQ(outcome.bytes, "disk on fire");
}

TEST(CoreFuture, AnErrorTravelsAsItsWireBytes) {
  auto future = CoreFuture::make(worker_pool(), [] { return CallOutcome::failed(FfiError::not_initialized()); });
  const CallOutcome outcome = run_to_end(*future);
  EXPECT_EQ(outcome.code, CallCode::error);
  EXPECT_EQ(outcome.bytes, std::string("\0\0\0\x08", 4));
}

TEST(CoreFuture, WhatTheBodyHoldsOutlivesTheFuturesOwner) {
  // The body's own reference keeps its object alive however early the
  // caller lets go of everything else.
  auto owned = std::make_shared<std::string>("kept");
  std::weak_ptr<std::string> watch = owned;
  // The only strong reference moves into the body, so `watch` expires exactly when the body is
  // destroyed. The future itself is still alive at the last check, so the body must be let go
  // after running and not together with its future.
  auto future = CoreFuture::make(worker_pool(), [object = std::move(owned)] { return value(*object); });
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(run_to_end(*future).bytes, "kept");
  EXPECT_TRUE(watch.expired()) << "the body let go once it ran";
}

TEST(CoreFuture, ManyThreadsPollingManyFuturesEachGetTheirAnswer) {
  auto lane = std::make_shared<StoreLane>();
  std::atomic<int> sum = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Odd rounds go through the store lane and even ones through the pool, both shared by the
        // eight threads. The 200 values add up to 72400, so an answer lost along the way changes
        // the sum.
        auto future = CoreFuture::make(i % 2 ? lane : worker_pool(), [t, i] { return value(std::to_string(t * 100 + i)); });
        sum += std::stoi(run_to_end(*future).bytes);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  int expected = 0;
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 25; ++i) expected += t * 100 + i;
  }
  EXPECT_EQ(sum, expected);
}

TEST(CoreFuture, TheLastHoldOnAStoreLaneMayGoOnItsOwnThread) {
  auto lane = std::make_shared<StoreLane>();
  std::weak_ptr<Lane> watch = lane;
  Gate gate;
  auto future = gate.hold(lane);
  // Now only the queued body holds the future, and the future the lane.
  lane.reset();
  future.reset();
  gate.opened.set_value();
  // The last reference to the lane goes away on the lane's own thread, after the body returns. A
  // thread cannot join itself, so the lane has to be able to end without doing that. The release
  // happens in the background, hence the repeated check.
  EXPECT_TRUE(test::eventually([&] { return watch.expired(); }));
}

}  // namespace
}  // namespace mw::ffi
