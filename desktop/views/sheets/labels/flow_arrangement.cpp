/*
 * Places the items greedily in one pass, tracking the current line's height and the widest line so
 * far.
 */
#include "desktop/views/sheets/labels/flow_arrangement.hpp"

#include <algorithm>

namespace mw::views::sheets {

FlowArrangement arrange(double max_width, std::span<const FlowSize> sizes, double spacing) {
  FlowArrangement result;
  result.positions.reserve(sizes.size());
  double x = 0;
  double y = 0;
  double line_height = 0;
  double widest = 0;
  for (const FlowSize& item : sizes) {
    // Width 100, spacing 4, items 40, 50 and 30 wide: the second ends at 94 and stays, the third
    // would end at 128 and wraps.
    if (x > 0 && x + item.width > max_width) {
      y += line_height + spacing;
      x = 0;
      line_height = 0;
    }
    result.positions.push_back({x, y});
    line_height = std::max(line_height, item.height);
    x += item.width + spacing;
    widest = std::max(widest, x - spacing);
  }
  if (!sizes.empty()) result.size = {widest, y + line_height};
  return result;
}

}  // namespace mw::views::sheets
