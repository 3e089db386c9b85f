#pragma once

// Colours written as text, such as a tag's colour.

#include <optional>
#include <string_view>

#include "tui/toolkit/style.hpp"

namespace mw::tui::color {

// Every leading "#" dropped, then six hexadecimal digits (either case) as
// red, green and blue, or three, each digit d standing for 17 × d ("abc" is
// #AABBCC). Any other text gives none. Pure.
[[nodiscard]] std::optional<Color> hex_to_color(std::string_view text) noexcept;

}  // namespace mw::tui::color
