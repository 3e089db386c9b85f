#include "core/security/uuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/uuid_text.hpp"

namespace mw::security {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

TEST(UuidV7, CarriesTheMillisecondsOfTheTimeGiven) {
  const system_clock::time_point at = test::time_past_every_uuid_v7();
  const std::string id = generate_uuid_v7(at);
  EXPECT_TRUE(test::is_uuid_v7(id)) << id;
  EXPECT_EQ(test::uuid_v7_millis(id), test::millis_since_epoch(at)) << id;
}

TEST(UuidV7, IdsStayInOrderWhenTheTimeGoesBack) {
  const system_clock::time_point at = test::time_past_every_uuid_v7();
  const std::vector<std::string> ids = {generate_uuid_v7(at), generate_uuid_v7(at - 1ms),
                                        generate_uuid_v7(at - 24h * 365), generate_uuid_v7(at)};
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << ::testing::PrintToString(ids);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (const std::string& id : ids) {
    EXPECT_TRUE(test::is_uuid_v7(id)) << id;
    EXPECT_EQ(test::uuid_v7_millis(id), test::millis_since_epoch(at)) << id;
  }
}

// Each id takes its own step of the counter, also when several threads
// make ids in the same millisecond: the time and the counter, before the
// random part, are never the same twice.
TEST(UuidV7, IdsMadeAtOnceOnSeveralThreadsEachTakeTheirOwnStep) {
  const system_clock::time_point at = test::time_past_every_uuid_v7();
  constexpr int threads = 8;
  constexpr int per_thread = 400;
  std::vector<std::vector<std::string>> made(threads);
  {
    std::vector<std::jthread> makers;
    for (auto& ids : made) {
      makers.emplace_back([&ids, at] {
        for (int i = 0; i < per_thread; ++i) ids.push_back(generate_uuid_v7(at));
      });
    }
  }
  std::set<std::string> steps;
  for (const auto& ids : made) {
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // "tttttttt-tttt-7ccc": 48 bits of milliseconds, the version, the counter.
    for (const std::string& id : ids) steps.insert(id.substr(0, 18));
  }
  EXPECT_EQ(steps.size(), static_cast<std::size_t>(threads * per_thread));
}

}  // namespace
}  // namespace mw::security
