#include "server/connections.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mw::server {
namespace {

struct CountingConnection : Connection {
  std::atomic<int> drained{0};
  void drain() override { ++drained; }
};

// Every place of `address`, each bound to a connection of its own.
struct FullAddress {
  std::vector<std::shared_ptr<CountingConnection>> connections;
  std::vector<std::optional<Registration>> open;
};

FullAddress fill_address(ConnectionRegistry& registry, const std::string& address) {
  FullAddress full;
  for (std::size_t i = 0; i < address_connection_limit; ++i) {
    auto place = registry.admit(address);
    if (!place) break;
    full.connections.push_back(std::make_shared<CountingConnection>());
    place->bind(full.connections.back());
    full.open.emplace_back(std::move(*place));
  }
  return full;
}

// Why `admit` found no place; none when it found one.
std::optional<Refusal> refusal(const std::expected<Registration, Refusal>& admitted) {
  if (admitted) return std::nullopt;
  return admitted.error();
}

TEST(ConnectionRegistry, AdmitsUpToTheLimitAndAgainOnceOneLeaves) {
  ConnectionRegistry registry;
  std::vector<Registration> open;
  // From as many addresses as it takes, none of them over its own limit.
  for (std::size_t i = 0; i < connection_limit; ++i) {
    auto place = registry.admit("127.0.1." + std::to_string(i / address_connection_limit));
    ASSERT_TRUE(place.has_value()) << i;
    open.push_back(std::move(*place));
  }
  EXPECT_EQ(refusal(registry.admit("127.0.2.1")), Refusal::full);
  open.pop_back();
  EXPECT_TRUE(registry.admit("127.0.2.1").has_value());
}

TEST(ConnectionRegistry, AdmitsUpToItsLimitFromOneAddressWhileOthersStillGetIn) {
  ConnectionRegistry registry;
  std::vector<Registration> open;
  for (std::size_t i = 0; i < address_connection_limit; ++i) {
    auto place = registry.admit("127.0.0.2");
    ASSERT_TRUE(place.has_value()) << i;
    open.push_back(std::move(*place));
  }
  // Told apart so that only the first refusal of a run is logged.
  EXPECT_EQ(refusal(registry.admit("127.0.0.2")), Refusal::address_newly_full);
  EXPECT_EQ(refusal(registry.admit("127.0.0.2")), Refusal::address_full);
  auto other = registry.admit("127.0.0.3");
  EXPECT_TRUE(other.has_value());

  open.pop_back();
  auto again = registry.admit("127.0.0.2");
  EXPECT_TRUE(again.has_value());
  EXPECT_EQ(refusal(registry.admit("127.0.0.2")), Refusal::address_newly_full);
}

TEST(ConnectionRegistry, DrainAsksEveryOpenConnectionAndOneBoundLater) {
  ConnectionRegistry registry;
  auto first = std::make_shared<CountingConnection>();
  auto place = registry.admit("127.0.0.1");
  ASSERT_TRUE(place.has_value());
  place->bind(first);
  // Admitted before the drain, bound after it: a connection that was
  // still being handed over.
  auto late = std::make_shared<CountingConnection>();
  auto late_place = registry.admit("127.0.0.1");
  ASSERT_TRUE(late_place.has_value());

  registry.drain_all();
  EXPECT_EQ(first->drained, 1);
  EXPECT_TRUE(registry.draining());
  EXPECT_EQ(refusal(registry.admit("127.0.0.1")), Refusal::draining);
  late_place->bind(late);
  EXPECT_EQ(late->drained, 1);
}

// A newcomer at a limit takes the place of the connection idle longest
// under that limit; a connection with a request in flight keeps its own.
TEST(ConnectionRegistry, ANewcomerAtALimitTakesThePlaceOfTheConnectionIdleLongest) {
  ConnectionRegistry registry;
  auto [connections, open] = fill_address(registry, "127.0.0.2");
  ASSERT_EQ(open.size(), address_connection_limit);
  // The first is busy; the second turned idle before all the others, each
  // seeing its address full.
  open[0]->busy();
  EXPECT_TRUE(open[1]->idle());
  for (std::size_t i = 2; i < open.size(); ++i) EXPECT_TRUE(open[i]->idle());

  auto newcomer = registry.admit("127.0.0.2");
  ASSERT_TRUE(newcomer.has_value());
  EXPECT_EQ(connections[0]->drained, 0);
  EXPECT_EQ(connections[1]->drained, 1);
  for (std::size_t i = 2; i < connections.size(); ++i) EXPECT_EQ(connections[i]->drained, 0) << i;
  // Its place is the newcomer's: leaving frees none.
  open[1].reset();
  EXPECT_EQ(connections[2]->drained, 0);
  auto next = registry.admit("127.0.0.2");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(connections[2]->drained, 1);

  // Only busy ones and unbound ones left to take: refused.
  for (auto& place : open) {
    if (place) place->busy();
  }
  newcomer->busy();
  next->busy();
  EXPECT_EQ(refusal(registry.admit("127.0.0.2")), Refusal::address_newly_full);
}

// A connection that has closed is gone before it leaves the registry (its
// client may see it close while it is still being destroyed): a newcomer
// at the limit takes its place then, busy or idle, and asks no one to
// finish.
TEST(ConnectionRegistry, ANewcomerTakesThePlaceOfAConnectionThatIsGone) {
  ConnectionRegistry registry;
  auto [connections, open] = fill_address(registry, "127.0.0.2");
  ASSERT_EQ(open.size(), address_connection_limit);
  for (auto& place : open) place->busy();
  for (const std::size_t gone : {std::size_t{5}, std::size_t{9}}) {
    if (gone == 9) {
      EXPECT_TRUE(open[gone]->idle());
    }
    connections[gone].reset();
    auto newcomer = registry.admit("127.0.0.2");
    ASSERT_TRUE(newcomer.has_value()) << gone;
    newcomer->busy();
    open.emplace_back(std::move(*newcomer));
    for (const auto& connection : connections) {
      if (connection) {
        EXPECT_EQ(connection->drained, 0) << gone;
      }
    }
    // Its place was taken already: leaving at last frees none.
    open[gone].reset();
    EXPECT_EQ(refusal(registry.admit("127.0.0.2")), gone == 5 ? Refusal::address_newly_full : Refusal::address_full);
  }
}

// With every place of the server taken, a newcomer from any address takes
// the place of the connection idle longest, from whichever address.
TEST(ConnectionRegistry, AtTheServersLimitTheIdlestOfAnyAddressGivesWay) {
  ConnectionRegistry registry;
  std::vector<std::shared_ptr<CountingConnection>> connections;
  std::vector<Registration> open;
  for (std::size_t i = 0; i < connection_limit; ++i) {
    auto place = registry.admit("127.0.1." + std::to_string(i / address_connection_limit));
    ASSERT_TRUE(place.has_value()) << i;
    connections.push_back(std::make_shared<CountingConnection>());
    place->bind(connections.back());
    open.push_back(std::move(*place));
  }
  for (auto& place : open) place.busy();
  const std::size_t idlest = connection_limit / 2;
  EXPECT_TRUE(open[idlest].idle());
  EXPECT_TRUE(open[idlest + 1].idle());

  auto newcomer = registry.admit("127.0.2.1");
  ASSERT_TRUE(newcomer.has_value());
  for (std::size_t i = 0; i < connections.size(); ++i) EXPECT_EQ(connections[i]->drained, i == idlest ? 1 : 0) << i;
  newcomer->busy();
  open[idlest + 1].busy();
  EXPECT_EQ(refusal(registry.admit("127.0.2.1")), Refusal::full);
}

}  // namespace
}  // namespace mw::server
