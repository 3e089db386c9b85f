#pragma once

// Splitting a rectangle into rows or columns by constraints, and centring.
//
// A split gives each slot its size in three rounds: first the fixed sizes
// (each `Length`, and each `Min`'s minimum), in order, the last slots
// shrinking when they do not fit; then each `Percentage` of the whole
// area, floored, out of what remains; then what still remains goes to the
// `Min` and `Fill` slots by weight (a `Min` weighs 1, a `Fill` its
// weight). Slots follow each other from the area's start; room that no
// slot takes stays at the end.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "tui/toolkit/geometry.hpp"

namespace mw::tui {

enum class Direction : std::uint8_t { Vertical, Horizontal };

struct Constraint {
  enum class Kind : std::uint8_t { Length, Min, Percentage, Fill };

  static constexpr Constraint length(std::uint16_t n) { return {Kind::Length, n}; }
  static constexpr Constraint min(std::uint16_t n) { return {Kind::Min, n}; }
  // Clamped to 100.
  static constexpr Constraint percentage(std::uint16_t p) { return {Kind::Percentage, p > 100 ? std::uint16_t{100} : p}; }
  static constexpr Constraint fill(std::uint16_t weight) { return {Kind::Fill, weight}; }

  Kind kind;
  std::uint16_t value;

  friend constexpr bool operator==(const Constraint&, const Constraint&) = default;
};

// One rectangle per constraint, in order, across the whole of `area` in
// the other direction.
std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints);

inline std::vector<Rect> split(Rect area, Direction direction, std::initializer_list<Constraint> constraints) {
  return split(area, direction, std::span<const Constraint>(constraints.begin(), constraints.size()));
}

// Slots of exactly `lengths` (the last ones shrinking when they do not
// fit), the first at the area's start and the last at its end, the spare
// room spread evenly between them (the earlier gaps taking what does not
// divide). A single slot lies at the start.
std::vector<Rect> split_space_between(Rect area, Direction direction, std::span<const std::uint16_t> lengths);
inline std::vector<Rect> split_space_between(Rect area, Direction direction,
                                             std::initializer_list<std::uint16_t> lengths) {
  return split_space_between(area, direction, std::span<const std::uint16_t>(lengths.begin(), lengths.size()));
}

// A rectangle of `width` by `height` centred in `area` (the blank before it
// floored), each no larger than the area's.
Rect centered(Rect area, std::uint16_t width, std::uint16_t height);

}  // namespace mw::tui
