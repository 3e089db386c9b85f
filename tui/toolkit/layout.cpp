/*
 * Divides one extent of a rectangle among slots, then lays the slots end to end. split draws every
 * round from one shared remainder, so the sizes together never exceed the area.
 * split_space_between runs split with fixed lengths and then pushes the later slots apart;
 * centered stands alone.
 */
#include "tui/toolkit/layout.hpp"

#include <algorithm>

namespace mw::tui {

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints) {
  const bool vertical = direction == Direction::Vertical;
  const std::uint32_t total = vertical ? area.height : area.width;
  std::vector<std::uint32_t> sizes(constraints.size(), 0);
  std::uint32_t remaining = total;
  // Grants what is left at most, so earlier slots win: lengths 6 and 6 in 10 columns become 6 and
  // 4.
  const auto take = [&remaining](std::uint32_t wanted) {
    const std::uint32_t given = std::min(wanted, remaining);
    remaining -= given;
    return given;
  };

  std::uint64_t weights = 0;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint c = constraints[i];
    if (c.kind == Constraint::Kind::Length || c.kind == Constraint::Kind::Min) sizes[i] = take(c.value);
    if (c.kind == Constraint::Kind::Min) weights += 1;
    if (c.kind == Constraint::Kind::Fill) weights += c.value;
  }
  // Runs after every fixed size is taken: 50 percent of 20 wants 10, but gets 5 if a length took
  // 15.
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint c = constraints[i];
    if (c.kind == Constraint::Kind::Percentage) sizes[i] = take(total * c.value / 100);
  }
  if (weights > 0 && remaining > 0) {
    // Each slot gets the floor of its running share, so the shares add up
    // to exactly what remains.
    const std::uint64_t rest = remaining;
    // With 7 left and fills of 1 and 2, the running shares are 2 and 7, giving sizes 2 and 5.
    std::uint64_t before = 0;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
      const Constraint c = constraints[i];
      // Must match the weights summed above, or the shares would not end at rest.
      const std::uint64_t weight =
          c.kind == Constraint::Kind::Min ? 1 : c.kind == Constraint::Kind::Fill ? c.value : 0;
      if (weight == 0) continue;
      running += weight;
      const std::uint64_t upto = rest * running / weights;
      sizes[i] += static_cast<std::uint32_t>(upto - before);
      before = upto;
    }
  }

  std::vector<Rect> rects;
  rects.reserve(constraints.size());
  std::uint32_t offset = vertical ? area.y : area.x;
  for (const std::uint32_t size : sizes) {
    const auto at = static_cast<std::uint16_t>(offset);
    const auto n = static_cast<std::uint16_t>(size);
    rects.push_back(vertical ? Rect{area.x, at, area.width, n} : Rect{at, area.y, n, area.height});
    offset += size;
  }
  return rects;
}

Rect centered(Rect area, std::uint16_t width, std::uint16_t height) {
  const std::uint16_t w = std::min(width, area.width);
  const std::uint16_t h = std::min(height, area.height);
  // An odd blank leaves its extra cell after the rectangle: 5 in 10 starts 2 in.
  return {static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
          static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

std::vector<Rect> split_space_between(Rect area, Direction direction, std::span<const std::uint16_t> lengths) {
  std::vector<Constraint> constraints;
  for (const std::uint16_t n : lengths) constraints.push_back(Constraint::length(n));
  std::vector<Rect> slots = split(area, direction, constraints);
  if (slots.size() < 2) return slots;
  const bool vertical = direction == Direction::Vertical;
  std::size_t used = 0;
  for (const Rect& r : slots) used += vertical ? r.height : r.width;
  const std::size_t total = vertical ? area.height : area.width;
  const std::size_t spare = total > used ? total - used : 0;
  const std::size_t gaps = slots.size() - 1;
  // The shift accumulates because split packed the slots together. Lengths 2, 2, 2 in 11 leave 5
  // spare over 2 gaps: shifts 3 and 5, starts 0, 5 and 9.
  std::size_t shift = 0;
  for (std::size_t i = 1; i < slots.size(); ++i) {
    shift += spare / gaps + (i - 1 < spare % gaps ? 1 : 0);
    auto& start = vertical ? slots[i].y : slots[i].x;
    start = static_cast<std::uint16_t>(start + shift);
  }
  return slots;
}

}  // namespace mw::tui
