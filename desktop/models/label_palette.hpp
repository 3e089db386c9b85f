#pragma once

// The colours a tag or workspace may be given: ten named swatches in the
// order the colour grids show them, left to right and top to bottom.

#include <array>
#include <string_view>

namespace mw::models {

struct PaletteColor {
  std::string_view name;  // the swatch's accessible name
  std::string_view hex;   // "#" and six upper-case hexadecimal digits
  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

[[nodiscard]] const std::array<PaletteColor, 10>& label_palette() noexcept;

// The colour a new tag or workspace starts with, and the one a creation
// sheet goes back to.
inline constexpr std::string_view default_label_color = "#6EE7B7";

}  // namespace mw::models
