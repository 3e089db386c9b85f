/*
 * Lower-cases the platform and compares it whole, so "macOS" gets the laptop but "macos 14" falls
 * through to the desktop.
 */
#include "desktop/views/settings/screen/device_symbol.hpp"

#include <string>

#include "core/text/utf8.hpp"

namespace mw::views::settings {

std::string_view device_symbol(std::string_view platform) {
  const std::string lowered = utf8::lower_case(platform);
  if (lowered == "ios") return phone_symbol;
  if (lowered == "macos") return laptop_symbol;
  return desktop_symbol;
}

}  // namespace mw::views::settings
