/*
 * Keeps the swatches in one compile-time table and hands it out by reference, which stays valid
 * for the whole run.
 */
#include "desktop/models/label_palette.hpp"

namespace mw::models {

const std::array<PaletteColor, 10>& label_palette() noexcept {
  // Mint has the value of default_label_color; change both together, or new labels start with a
  // colour outside the grid.
  static constexpr std::array<PaletteColor, 10> colors = {{
      {"Rose", "#FDA4AF"},
      {"Peach", "#FDBA74"},
      {"Amber", "#FCD34D"},
      {"Lime", "#BEF264"},
      {"Mint", "#6EE7B7"},
      {"Cyan", "#67E8F9"},
      {"Sky", "#7DD3FC"},
      {"Lavender", "#C4B5FD"},
      {"Pink", "#F0ABFC"},
      {"Gray", "#D1D5DB"},
  }};
  return colors;
}

}  // namespace mw::models
