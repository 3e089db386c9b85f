// Every record and enumeration case carried from the core to the
// application and back: the core writes, the application reads and writes
// again, the core reads. Then the equality, hashing and debug forms the
// application relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <typeindex>

#include "desktop/bridge/converters.hpp"
#include "desktop/bridge/samples.hpp"
#include "tests/support/log_capture.hpp"

#include <spdlog/spdlog.h>

namespace mw::bridge {
namespace {

using ffi::FfiKeyUsageStats;
using ffi::FfiMirrorPathStatus;
using ffi::FfiNote;
using ffi::FfiPollStatus;

TEST(BridgeRecords, EveryRecordAndCaseRoundTripsThroughBothSides) {
  int visited = 0;
  ffi::samples::for_each([&]<class T>(const char* name, const T& value) {
    SCOPED_TRACE(name);
    ++visited;
    auto from_core = ffi::write_whole(value);
    ASSERT_TRUE(from_core);
    auto lifted = Converter<T>::lift(*from_core);
    ASSERT_TRUE(lifted) << lifted.error().description();
    EXPECT_TRUE(*lifted == value) << debug_text(*lifted);
    auto lowered = Converter<T>::lower(*lifted);
    ASSERT_TRUE(lowered);
    EXPECT_EQ(*lowered, *from_core);
    auto back = ffi::read_whole<T>(*lowered);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == value);
    EXPECT_EQ(hash_of(*back), hash_of(value));
  });
  EXPECT_GT(visited, 0);
}

// A field changed anywhere changes the hash: within each type, each sample
// against its bare twin (optionals absent, sequences empty) and the cases
// of an enumeration against each other.
TEST(BridgeRecords, DifferentValuesOfATypeHashApart) {
  // Distinct values by their debug forms (a record without optionals or
  // sequences has a bare twin equal to it).
  std::map<std::type_index, std::pair<std::set<std::string>, std::set<std::size_t>>> by_type;
  ffi::samples::for_each([&]<class T>(const char*, const T& value) {
    auto& [values, hashes] = by_type[std::type_index(typeid(T))];
    values.insert(debug_text(value));
    hashes.insert(hash_of(value));
  });
  for (const auto& [type, seen] : by_type) EXPECT_EQ(seen.second.size(), seen.first.size()) << type.name();
}

TEST(BridgeRecords, AnAbsentOptionalIsNotAnEmptyText) {
  FfiNote absent;
  FfiNote empty;
  empty.alias = std::string();
  EXPECT_FALSE(absent == empty);
  EXPECT_NE(hash_of(absent), hash_of(empty));
  EXPECT_NE(std::hash<FfiNote>()(absent), std::hash<FfiNote>()(empty));
}

TEST(BridgeRecords, UsagePercentageComparesAsANumber) {
  FfiKeyUsageStats zero{.usage_percentage = 0.0};
  FfiKeyUsageStats negative_zero{.usage_percentage = -0.0};
  EXPECT_TRUE(zero == negative_zero);
  EXPECT_EQ(hash_of(zero), hash_of(negative_zero));
  // Both zeros still travel bit for bit.
  auto lifted = Converter<FfiKeyUsageStats>::lift(*Converter<FfiKeyUsageStats>::lower(negative_zero));
  ASSERT_TRUE(lifted);
  EXPECT_TRUE(std::signbit(lifted->usage_percentage));

  FfiKeyUsageStats half{.usage_percentage = 0.5};
  EXPECT_EQ(Converter<FfiKeyUsageStats>::lift(*Converter<FfiKeyUsageStats>::lower(half))->usage_percentage, 0.5);
  FfiKeyUsageStats nan{.usage_percentage = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(nan == nan);
}

TEST(BridgeRecords, EnumerationsHashTheirCasePositionThenThePayload) {
  const FfiMirrorPathStatus target{FfiMirrorPathStatus::IsTarget{.source_path = "a"}};
  Hasher expected;
  expected.number(2);
  feed_value(expected, std::string("a"));
  EXPECT_EQ(hash_of(target), expected.value());

  Hasher origin;
  origin.number(1);
  EXPECT_EQ(hash_of(ffi::FfiNoteOrigin::Discovered), origin.value());
  EXPECT_EQ(debug_text(target), "FfiMirrorPathStatus.IsTarget { source_path: \"a\" }");
}

TEST(BridgeRecords, ASecretFieldNeverShowsInADebugFormOrTheLog) {
  constexpr std::string_view token = "gho_s3cr3t_t0k3n";
  const FfiPollStatus polled{FfiPollStatus::Success{.token = SecretString(std::string(token))}};
  const std::string shown = debug_text(polled);
  EXPECT_EQ(shown.find(token), std::string::npos) << shown;
  EXPECT_NE(shown.find("<redacted>"), std::string::npos) << shown;

  test::LogCapture log;
  spdlog::warn("poll answered {}", shown);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  // The bytes still carry it to the application.
  auto lowered = Converter<FfiPollStatus>::lower(polled);
  ASSERT_TRUE(lowered);
  EXPECT_NE(lowered->find(token), std::string::npos);
}

}  // namespace
}  // namespace mw::bridge
