/*
 * Rectangle arithmetic on 16-bit coordinates, worked out in wider integers and cut to the limit
 * before narrowing, so that sums do not wrap.
 */
#include "tui/toolkit/geometry.hpp"

#include <algorithm>
#include <limits>

namespace mw::tui {
namespace {

constexpr std::uint32_t kLimit = std::numeric_limits<std::uint16_t>::max();

}  // namespace

// At x = 65000 a width of 1000 becomes 535, which puts `right()` at 65535.
Rect Rect::clamped(std::uint16_t x, std::uint16_t y, std::uint32_t width, std::uint32_t height) {
  return {x, y, static_cast<std::uint16_t>(std::min(width, kLimit - x)),
          static_cast<std::uint16_t>(std::min(height, kLimit - y))};
}

std::uint16_t Rect::right() const { return static_cast<std::uint16_t>(std::min<std::uint32_t>(kLimit, x + width)); }

std::uint16_t Rect::bottom() const { return static_cast<std::uint16_t>(std::min<std::uint32_t>(kLimit, y + height)); }

Rect Rect::intersection(const Rect& other) const {
  const std::uint16_t x1 = std::max(x, other.x);
  const std::uint16_t y1 = std::max(y, other.y);
  const std::uint16_t x2 = std::min(right(), other.right());
  const std::uint16_t y2 = std::min(bottom(), other.bottom());
  // Edges that only touch give x2 == x1 and width 0; the test also keeps a negative difference
  // from wrapping to a huge size.
  return {x1, y1, static_cast<std::uint16_t>(x2 > x1 ? x2 - x1 : 0), static_cast<std::uint16_t>(y2 > y1 ? y2 - y1 : 0)};
}

Rect Rect::inner(std::uint16_t l, std::uint16_t t, std::uint16_t r, std::uint16_t b) const {
  // Summed in 32 bits: margins of 40000 and 40000 must give 80000, not 14464.
  const std::uint32_t horizontal = std::uint32_t{l} + r;
  const std::uint32_t vertical = std::uint32_t{t} + b;
  // One axis used up empties both. With x = 10, width 4, l = 3 and r = 2, the result sits at x =
  // 13 with no size.
  if (horizontal >= width || vertical >= height) {
    return {static_cast<std::uint16_t>(std::min<std::uint32_t>(x + std::min<std::uint32_t>(l, width), kLimit)),
            static_cast<std::uint16_t>(std::min<std::uint32_t>(y + std::min<std::uint32_t>(t, height), kLimit)), 0, 0};
  }
  return {static_cast<std::uint16_t>(x + l), static_cast<std::uint16_t>(y + t),
          static_cast<std::uint16_t>(width - horizontal), static_cast<std::uint16_t>(height - vertical)};
}

}  // namespace mw::tui
