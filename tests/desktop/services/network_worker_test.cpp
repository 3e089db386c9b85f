#include "desktop/services/network_worker.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::services {
namespace {

QCoro::Task<std::pair<QThread*, QThread*>> threads_of_a_transfer(NetworkWorker& worker) {
  QThread* const ran_on = co_await worker.run([] { return QThread::currentThread(); });
  co_return std::pair{ran_on, QThread::currentThread()};
}

TEST(NetworkWorker, RunsTransfersOffTheCallersThreadAndResumesOnIt) {
  NetworkWorker worker;
  const auto [ran_on, resumed_on] = QCoro::waitFor(threads_of_a_transfer(worker));
  EXPECT_NE(ran_on, QThread::currentThread());
  EXPECT_EQ(resumed_on, QThread::currentThread());
}

// Both queued before either runs: one thread takes them in order.
QCoro::Task<std::vector<QThread*>> two_queued(NetworkWorker& worker, std::vector<int>& order) {
  std::mutex mutex;
  const auto record = [&](int which) {
    std::lock_guard lock(mutex);
    order.push_back(which);
    return QThread::currentThread();
  };
  auto first = worker.run([&record] { return record(1); });
  auto second = worker.run([&record] { return record(2); });
  QThread* const first_thread = co_await first;
  QThread* const second_thread = co_await second;
  co_return std::vector<QThread*>{first_thread, second_thread};
}

TEST(NetworkWorker, TransfersRunOneAtATimeInOrderOnOneThread) {
  NetworkWorker worker;
  std::vector<int> order;
  const auto threads = QCoro::waitFor(two_queued(worker, order));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(threads[0], threads[1]);
}

TEST(NetworkWorker, AWaitGoesThroughTheSleeperAndAStopEndsIt) {
  test::ManualClock clock;
  test::ManualSleeper sleeper(clock);
  std::stop_source stop;
  EXPECT_TRUE(QCoro::waitFor(wait_for(sleeper, std::chrono::seconds(2), stop.get_token())));
  EXPECT_EQ(sleeper.waits(), std::vector<std::chrono::nanoseconds>{std::chrono::seconds(2)});
  stop.request_stop();
  EXPECT_FALSE(QCoro::waitFor(wait_for(sleeper, std::chrono::seconds(2), stop.get_token())));
  EXPECT_EQ(sleeper.waits().size(), 1U);
}

// Runs the event loop until `done` holds, for at most a generous ceiling.
template <class Done>
bool spin_until(Done done) {
  QElapsedTimer ceiling;
  ceiling.start();
  while (!done() && ceiling.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct WaitOutcome {
  bool ended = false;
  bool reached = false;
};

QCoro::Task<> record_wait(platform::Sleeper& sleeper, std::chrono::nanoseconds delay, std::stop_token stop,
                          std::shared_ptr<WaitOutcome> outcome) {
  outcome->reached = co_await wait_for(sleeper, delay, std::move(stop));
  outcome->ended = true;
}

// With one thread in Qt's pool, long waits on the machine's time (a health
// loop's, a retry's, a mirror tick's) leave it free for the user's work.
TEST(NetworkWorker, WaitsOnTheMachinesTimeHoldNoPoolThread) {
  QThreadPool& pool = mw::work::work_pool();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  std::stop_source stop;
  std::vector<std::shared_ptr<WaitOutcome>> waits;
  for (const auto delay : {std::chrono::seconds(300), std::chrono::seconds(30), std::chrono::seconds(5)}) {
    waits.push_back(std::make_shared<WaitOutcome>());
    record_wait(platform::machine_sleeper(), delay, stop.get_token(), waits.back());
  }
  QThread* ran_on = nullptr;
  auto work = mw::work::run_blocking([] { return QThread::currentThread(); });
  EXPECT_TRUE(spin_until([&] { return work.isFinished(); }));
  if (work.isFinished()) ran_on = work.result();
  EXPECT_NE(ran_on, nullptr);
  for (const auto& outcome : waits) EXPECT_FALSE(outcome->ended);

  // A stop ends every wait at once, through the event loop, as not reached.
  stop.request_stop();
  EXPECT_TRUE(spin_until([&] { return std::ranges::all_of(waits, [](const auto& w) { return w->ended; }); }));
  for (const auto& outcome : waits) EXPECT_FALSE(outcome->reached);
  pool.setMaxThreadCount(threads);
}

TEST(NetworkWorker, AShortWaitOnTheMachinesTimeEndsReached) {
  auto outcome = std::make_shared<WaitOutcome>();
  record_wait(platform::machine_sleeper(), std::chrono::milliseconds(5), {}, outcome);
  EXPECT_FALSE(outcome->ended);  // never before the event loop runs
  EXPECT_TRUE(spin_until([&] { return outcome->ended; }));
  EXPECT_TRUE(outcome->reached);
}

// A sleeper over a hand clock: the wait ends when the test moves the clock
// to its end, or at once when cancelled, and holds no thread meanwhile.
TEST(NetworkWorker, AWaitOnAHandClockEndsWhenTheClockReachesIt) {
  test::ManualClock clock;
  test::ClockSleeper sleeper(clock);
  std::stop_source stop;
  auto reached = std::make_shared<WaitOutcome>();
  auto cancelled = std::make_shared<WaitOutcome>();
  record_wait(sleeper, std::chrono::seconds(10), {}, reached);
  record_wait(sleeper, std::chrono::seconds(10), stop.get_token(), cancelled);
  EXPECT_EQ(sleeper.waiting_for(std::chrono::seconds(10)), 2);

  sleeper.advance(std::chrono::seconds(9));
  QCoreApplication::processEvents();
  EXPECT_FALSE(reached->ended);

  stop.request_stop();
  EXPECT_TRUE(spin_until([&] { return cancelled->ended; }));
  EXPECT_FALSE(cancelled->reached);
  EXPECT_EQ(sleeper.cancelled(), 1);
  EXPECT_FALSE(reached->ended);

  sleeper.advance(std::chrono::seconds(1));
  EXPECT_TRUE(spin_until([&] { return reached->ended; }));
  EXPECT_TRUE(reached->reached);
  EXPECT_EQ(sleeper.waiting(), 0);
}

// On a pool of several threads, transfers still run one at a time, in the
// order they were queued.
QCoro::Task<void> many_queued(NetworkWorker& worker, int count, std::vector<int>& order, int& most_at_once) {
  std::mutex mutex;
  int running = 0;
  const auto record = [&](int which) {
    {
      std::lock_guard lock(mutex);
      most_at_once = std::max(most_at_once, ++running);
    }
    // Long enough for another thread of the pool to take a second one,
    // were the worker to hand it over.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    order.push_back(which);
    --running;
    return which;
  };
  std::vector<QCoro::Task<int>> queued;
  for (int i = 0; i < count; ++i) queued.push_back(worker.run([&record, i] { return record(i); }));
  for (auto& each : queued) (void)co_await each;
}

TEST(NetworkWorker, OnAPoolOfSeveralThreadsTransfersStillRunOneAtATimeInOrder) {
  work::WorkPool pool(4);
  NetworkWorker worker(pool.threads());
  std::vector<int> order;
  int most_at_once = 0;
  QCoro::waitFor(many_queued(worker, 12, order, most_at_once));
  std::vector<int> expected(12);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_at_once, 1);
}

// The worker's end waits for what it was given, queued or under way: the
// transfers' captures are the callers' to free once it has gone.
TEST(NetworkWorker, ItsEndWaitsForTheTransfersQueued) {
  work::WorkPool pool(2);
  auto ran = std::make_unique<std::atomic<int>>(0);
  std::vector<QCoro::Task<int>> queued;
  {
    NetworkWorker worker(pool.threads());
    for (int i = 0; i < 5; ++i) {
      queued.push_back(worker.run([seen = ran.get()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ++*seen;
      }));
    }
  }
  EXPECT_EQ(ran->load(), 5);
  for (auto& each : queued) (void)QCoro::waitFor(each);
}

// The shell's pool is the one blocking work goes to while it lives; its end
// waits for that work and gives the place back.
TEST(WorkPool, WhileItLivesBlockingWorkRunsOnItAndItsEndWaitsForThatWork) {
  QThreadPool* const before = &work::work_pool();
  auto finished = std::make_unique<std::atomic<bool>>(false);
  QThreadPool* used = nullptr;
  {
    work::WorkPool pool(1);
    used = &work::work_pool();
    EXPECT_EQ(used, &pool.threads());
    (void)work::run_blocking([seen = finished.get()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen->store(true);
    });
  }
  EXPECT_TRUE(finished->load());
  EXPECT_EQ(&work::work_pool(), before);
  EXPECT_NE(used, before);
  EXPECT_GE(work::WorkPool::machine_threads(), 2);
}

}  // namespace
}  // namespace mw::services
