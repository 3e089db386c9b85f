// The device rows' symbols by platform, whatever the platform's case.

#include "desktop/views/settings/screen/device_symbol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mw::views::settings {
namespace device_symbol_tests {

TEST(DeviceSymbol, PlatformIgnoresLetterCaseAndFallsBackToADesktop) {
  struct Case {
    std::string_view platform;
    std::string_view symbol;
  } const cases[] = {
      {"ios", "iphone"},
      {"iOS", "iphone"},
      {"IOS", "iphone"},
      {"macos", "laptopcomputer"},
      {"macOS", "laptopcomputer"},
      {"MacOs", "laptopcomputer"},
      {"MACOS", "laptopcomputer"},
      {"", "desktopcomputer"},
      {"linux", "desktopcomputer"},
      {"Windows", "desktopcomputer"},
      {"ipados", "desktopcomputer"},
      // The name must match whole: no trimming, no prefix.
      {"ios ", "desktopcomputer"},
      {"macos-arm64", "desktopcomputer"},
      // Full lower-casing: a dotted capital I is no plain "i".
      {"\u0130OS", "desktopcomputer"},
      {"\xFF", "desktopcomputer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform));
    EXPECT_EQ(device_symbol(c.platform), c.symbol);
  }
}

}  // namespace device_symbol_tests
}  // namespace mw::views::settings
