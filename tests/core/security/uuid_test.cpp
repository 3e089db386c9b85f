#include "core/security/uuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/uuid_text.hpp"

namespace mw::security {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// The first 48 bits of a version-7 id: its milliseconds since the epoch.
std::int64_t millis_of(std::string_view id) {
  return std::stoll(std::string(id.substr(0, 8)) + std::string(id.substr(9, 4)), nullptr, 16);
}

std::int64_t millis_of(system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// A time a day past every id made earlier in this process (and past the
// machine's clock), which would otherwise hold the milliseconds back.
system_clock::time_point past_every_id() {
  const std::string latest = generate_uuid_v7(system_clock::now());
  return system_clock::time_point(std::chrono::milliseconds(millis_of(latest))) + 24h;
}

TEST(UuidV7, CarriesTheMillisecondsOfTheTimeGiven) {
  const system_clock::time_point at = past_every_id();
  const std::string id = generate_uuid_v7(at);
  EXPECT_TRUE(test::is_uuid_v7(id)) << id;
  EXPECT_EQ(millis_of(id), millis_of(at)) << id;
}

TEST(UuidV7, IdsStayInOrderWhenTheTimeGoesBack) {
  const system_clock::time_point at = past_every_id();
  const std::vector<std::string> ids = {generate_uuid_v7(at), generate_uuid_v7(at - 1ms),
                                        generate_uuid_v7(at - 24h * 365), generate_uuid_v7(at)};
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << ::testing::PrintToString(ids);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (const std::string& id : ids) {
    EXPECT_TRUE(test::is_uuid_v7(id)) << id;
    EXPECT_EQ(millis_of(id), millis_of(at)) << id;
  }
}

}  // namespace
}  // namespace mw::security
