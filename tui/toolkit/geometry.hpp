#pragma once

// Cell coordinates of the terminal screen: columns from the left, rows from
// the top, both from 0. Sizes are in cells; a terminal has at most 65,535 of
// either, so 16 bits hold every position and the arithmetic saturates.

#include <cstdint>

namespace mw::tui {

struct Position {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  // A rectangle never reaches past the last coordinate: a width or height
  // that would is cut there.
  static Rect clamped(std::uint16_t x, std::uint16_t y, std::uint32_t width, std::uint32_t height);

  std::uint32_t area() const { return std::uint32_t{width} * height; }
  bool empty() const { return width == 0 || height == 0; }
  std::uint16_t left() const { return x; }
  std::uint16_t top() const { return y; }
  // One past the last column and row.
  std::uint16_t right() const;
  std::uint16_t bottom() const;

  bool contains(Position p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  // The overlap; an empty rectangle at the nearer corner when there is none.
  Rect intersection(const Rect& other) const;
  // Shrunk by the given margins; empty when they meet.
  Rect inner(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) const;

  Position position() const { return {x, y}; }
  Size size() const { return {width, height}; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace mw::tui
