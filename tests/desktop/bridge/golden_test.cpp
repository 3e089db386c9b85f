// The boundary's golden bytes, written and read back by the application's
// converters. The cases are the core's own (one table for both sides), so a
// byte changed in the table fails the core's suite and this one alike.

#include "desktop/bridge/golden.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/ffi/golden.hpp"
#include "tests/core/ffi/bytes.hpp"

namespace mw::ffi {
namespace {

std::string compact(std::string hex) {
  std::erase(hex, ' ');
  std::ranges::transform(hex, hex.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

TEST(BridgeGoldenBytes, TheApplicationWritesAndReadsEveryCaseAsTheCoreDoes) {
  const auto& application = bridge_golden::cases();
  const auto& core = golden::cases();
  ASSERT_EQ(application.size(), core.size());
  for (std::size_t i = 0; i < application.size(); ++i) {
    const auto& golden = application[i];
    SCOPED_TRACE(golden.name);
    EXPECT_EQ(golden.name, core[i].name);
    const bridge_golden::Outcome outcome = golden.run();
    ASSERT_TRUE(outcome.written) << outcome.written.error().description();
    EXPECT_EQ(compact(test::hex_of(*outcome.written)), golden.hex);
    EXPECT_TRUE(outcome.reads_back);
    // And the core's writer agrees byte for byte.
    const golden::Outcome from_core = core[i].run();
    ASSERT_TRUE(from_core.written);
    EXPECT_EQ(*from_core.written, *outcome.written);
  }
}

}  // namespace
}  // namespace mw::ffi
