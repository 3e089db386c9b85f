#include "desktop/services/network_worker.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QThread>

#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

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

}  // namespace
}  // namespace mw::services
