#include "server/connections.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mw::server {
namespace {

struct CountingConnection : Connection {
  std::atomic<int> drained{0};
  void drain() override { ++drained; }
};

TEST(ConnectionRegistry, AdmitsUpToTheLimitAndAgainOnceOneLeaves) {
  ConnectionRegistry registry;
  std::vector<Registration> open;
  for (std::size_t i = 0; i < connection_limit; ++i) {
    auto place = registry.admit();
    ASSERT_TRUE(place.has_value()) << i;
    open.push_back(std::move(*place));
  }
  EXPECT_FALSE(registry.admit().has_value());
  open.pop_back();
  EXPECT_TRUE(registry.admit().has_value());
}

TEST(ConnectionRegistry, DrainAsksEveryOpenConnectionAndOneBoundLater) {
  ConnectionRegistry registry;
  auto first = std::make_shared<CountingConnection>();
  auto place = registry.admit();
  ASSERT_TRUE(place.has_value());
  place->bind(first);
  // Admitted before the drain, bound after it: a connection that was
  // still being handed over.
  auto late = std::make_shared<CountingConnection>();
  auto late_place = registry.admit();
  ASSERT_TRUE(late_place.has_value());

  registry.drain_all();
  EXPECT_EQ(first->drained, 1);
  EXPECT_TRUE(registry.draining());
  EXPECT_FALSE(registry.admit().has_value());
  late_place->bind(late);
  EXPECT_EQ(late->drained, 1);
}

}  // namespace
}  // namespace mw::server
