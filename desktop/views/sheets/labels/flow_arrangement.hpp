#pragma once

// Items of given sizes set out in lines, left to right, each line as tall
// as its tallest item and the next one below it. Qt-free, so that the rule
// is tested without a window.

#include <span>
#include <vector>

namespace mw::views::sheets {

struct FlowSize {
  double width = 0;
  double height = 0;
};

struct FlowPoint {
  double x = 0;
  double y = 0;
};

// Each item's top-left corner in the order given, and the size the lines
// take: as wide as the widest line, which exceeds the proposed width when
// one item alone does.
struct FlowArrangement {
  FlowSize size;
  std::vector<FlowPoint> positions;
};

// The width a sizing pass uses when none is proposed.
inline constexpr double unspecified_flow_width = 10;

// An item moves to a new line only when the line already holds one and the
// item would end past `max_width`; an item ending exactly at it stays. The
// first item of a line stays however wide it is. `max_width` may be
// infinite: one line. No sizes: 0×0 and no positions.
[[nodiscard]] FlowArrangement arrange(double max_width, std::span<const FlowSize> sizes, double spacing);

}  // namespace mw::views::sheets
