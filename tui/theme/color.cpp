/*
 * Turns every character into its digit value before combining any of them, so one bad character
 * rejects the whole text.
 */
#include "tui/theme/color.hpp"

#include <array>
#include <cstdint>

namespace mw::tui::color {

namespace {

int digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Color> hex_to_color(std::string_view text) noexcept {
  while (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 3) return std::nullopt;
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    digits[i] = digit_value(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  const auto component = [&](std::size_t i) {
    // "1af" gives a red of 1 * 17 = 17; "1a0000" gives 1 * 16 + 10 = 26.
    return static_cast<std::uint8_t>(text.size() == 3 ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1]);
  };
  return Color::rgb(component(0), component(1), component(2));
}

}  // namespace mw::tui::color
