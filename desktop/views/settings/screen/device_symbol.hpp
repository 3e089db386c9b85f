#pragma once

// The symbol a device row leads with, by the device's platform compared
// without regard to letter case (full Unicode lower-casing): "ios" an
// "iphone", "macos" a "laptopcomputer", anything else, the empty text
// included, a "desktopcomputer".

#include <string_view>

namespace mw::views::settings {

inline constexpr std::string_view phone_symbol = "iphone";
inline constexpr std::string_view laptop_symbol = "laptopcomputer";
inline constexpr std::string_view desktop_symbol = "desktopcomputer";

[[nodiscard]] std::string_view device_symbol(std::string_view platform);

}  // namespace mw::views::settings
