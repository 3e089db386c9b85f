/*
 * Checks a bounded channel between threads: how sends and receives wait or refuse, and how each
 * side learns that the other has gone. Senders can be copied, and the receiver sees the end only
 * after the last copy is destroyed or one of them closes the channel. The tests destroy an end by
 * moving it into a short-lived local, and join the waiting thread before they look at its results.
 */
#include "core/platform/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace mw::platform {
namespace {

using namespace std::chrono_literals;

TEST(PlatformChannel, SendersAndReceiverSeeEachOthersEnd) {
  auto channel = Channel<int>::bounded(1);
  EXPECT_EQ(channel.sender.try_send(1), std::nullopt);
  EXPECT_EQ(channel.sender.try_send(2), SendError::Full);
  EXPECT_EQ(send_error_text(SendError::Full), "no available capacity");
  EXPECT_EQ(send_error_text(SendError::Closed), "channel closed");

  // A waiting send goes through once there is room.
  std::thread waiting([sender = channel.sender] { EXPECT_EQ(sender.send(3), std::nullopt); });
  // Makes room whether or not the thread is already waiting in `send`. The join then guarantees
  // that 3 is queued before the next receive, which does not wait.
  EXPECT_EQ(channel.receiver.try_receive(), 1);
  waiting.join();
  EXPECT_EQ(channel.receiver.try_receive(), 3);

  // Closed for the receiver only once the last sender is gone and it is empty.
  auto second = channel.sender;
  EXPECT_EQ(second.try_send(4), std::nullopt);
  { auto gone = std::move(channel.sender); }
  { auto gone = std::move(second); }
  // Both senders are gone, but 4 is still queued, so the channel does not count as closed until it
  // is taken.
  EXPECT_FALSE(channel.receiver.is_closed());
  EXPECT_EQ(channel.receiver.try_receive(), 4);
  EXPECT_TRUE(channel.receiver.is_closed());
}

TEST(PlatformChannel, AWaitingSendGivesUpWhenTheReceiverGoes) {
  auto channel = Channel<int>::bounded(1);
  ASSERT_EQ(channel.sender.try_send(1), std::nullopt);
  std::thread waiting([sender = channel.sender] { EXPECT_EQ(sender.send(2), SendError::Closed); });
  { auto gone = std::move(channel.receiver); }
  waiting.join();
  EXPECT_TRUE(channel.sender.is_closed());
  EXPECT_EQ(channel.sender.try_send(3), SendError::Closed);
}

TEST(PlatformChannel, AWaitingReceiveGetsEachValueAndThenTheEnd) {
  auto channel = Channel<int>::bounded(4);
  std::vector<int> received;
  std::thread receiving([&] {
    while (auto value = channel.receiver.receive()) received.push_back(*value);
  });
  ASSERT_EQ(channel.sender.try_send(1), std::nullopt);
  ASSERT_EQ(channel.sender.send(2), std::nullopt);
  { auto gone = std::move(channel.sender); }
  // The loop in the thread ends when `receive` returns nothing, after the last sender is gone and
  // the queue is drained. After the join, `received` can be read without a lock.
  receiving.join();
  EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

TEST(PlatformChannel, ABoundedWaitEndsAtAValueOrAtAnInterruption) {
  auto channel = Channel<int>::bounded(2);
  EXPECT_EQ(channel.receiver.receive_within(1ms), std::nullopt);
  ASSERT_EQ(channel.sender.try_send(5), std::nullopt);
  EXPECT_EQ(channel.receiver.receive_within(1h), 5);

  // Interrupted while it waits, or before: either way at once, and once.
  std::optional<int> got = 0;
  std::thread waiting([&] { got = channel.receiver.receive_within(1h); });
  // May run before the thread starts waiting, so an interruption has to be remembered until the
  // next wait; otherwise the thread would sit there for an hour.
  channel.receiver.interrupt();
  waiting.join();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_EQ(channel.receiver.receive_within(1ms), std::nullopt);
}

TEST(PlatformChannel, RefusesBeyondItsRoomAndHoldsWhatMustWaitInOrder) {
  // Room for two queued values and two held ones: 1 and 2 are queued, 4 and 5 held, and 3, 6 and 7
  // refused, so 1, 2, 4, 5 arrive.
  auto channel = Channel<int>::bounded(2, 2);
  const auto& sender = channel.sender;
  EXPECT_EQ(sender.try_send(1), std::nullopt);
  EXPECT_EQ(sender.try_send(2), std::nullopt);
  EXPECT_EQ(sender.try_send(3), SendError::Full);
  EXPECT_EQ(sender.try_send_or_hold(4), std::nullopt);
  EXPECT_EQ(sender.try_send_or_hold(5), std::nullopt);
  EXPECT_EQ(sender.try_send_or_hold(6), SendError::Full) << "the hold is bounded too";
  EXPECT_EQ(sender.try_send(7), SendError::Full) << "nothing overtakes what is held";
  std::vector<int> received;
  while (auto value = channel.receiver.try_receive()) received.push_back(*value);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 4, 5}));
}

TEST(PlatformChannel, AClosingSenderRefusesEverySenderButLeavesTheQueuedToReceive) {
  auto channel = Channel<int>::bounded(1, 1);
  auto other = channel.sender;
  ASSERT_EQ(channel.sender.try_send(1), std::nullopt);
  ASSERT_EQ(channel.sender.try_send_or_hold(2), std::nullopt);
  // Closing through one copy closes the channel for the others too. The queued 1 can still be
  // received, but the held 2 is dropped.
  other.close();
  EXPECT_TRUE(channel.sender.is_closed());
  EXPECT_EQ(channel.sender.try_send(3), SendError::Closed);
  EXPECT_EQ(channel.sender.try_send_or_hold(3), SendError::Closed);
  EXPECT_EQ(channel.receiver.try_receive(), 1);
  EXPECT_EQ(channel.receiver.try_receive(), std::nullopt) << "what was held went with the closing";
}

}  // namespace
}  // namespace mw::platform
