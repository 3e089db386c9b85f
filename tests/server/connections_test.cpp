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

}  // namespace
}  // namespace mw::server
