/*
 * Checks how an area is divided into slots along one direction and how a box is centred in it.
 * split works from constraints, split_space_between from fixed sizes with the spare room placed as
 * gaps. All sizes are whole cells, so the expected values also settle where rounding remainders go
 * and which slots give way when room is short.
 */
#include "tui/toolkit/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mw::tui {
namespace {

using C = Constraint;

// Splits a column of the given height and returns the slot heights, checking on the way that the
// slots touch and keep the area's x and width. The area starts at {3, 5}, so a split that ignored
// the origin would fail.
std::vector<std::uint16_t> heights(std::uint16_t total, std::vector<Constraint> constraints) {
  std::vector<std::uint16_t> out;
  std::uint16_t y = 5;
  for (const Rect& r : split({3, 5, 7, total}, Direction::Vertical, constraints)) {
    EXPECT_EQ(r.y, y);  // slots follow each other
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.width, 7);
    y = static_cast<std::uint16_t>(y + r.height);
    out.push_back(r.height);
  }
  return out;
}

TEST(Layout, SplitsByConstraints) {
  // Fixed sizes, percentages and minimums are served first, and what is left is shared out. With a
  // length of 3 in 10, two equal fills share 7 as 3 and 4, the last one taking the remainder.
  // Percentages count from the whole: 50% of 10 is 5, but after a length of 6 only 4 rows are
  // left.
  const struct {
    const char* what;
    std::uint16_t total;
    std::vector<Constraint> constraints;
    std::vector<std::uint16_t> expected;
  } cases[] = {
      {"fill, length, fill centres the length", 10, {C::fill(1), C::length(3), C::fill(1)}, {3, 3, 4}},
      {"the last fixed slots shrink", 6, {C::length(4), C::length(2), C::length(2)}, {4, 2, 0}},
      {"fixed sizes fit", 8, {C::length(4), C::length(2), C::length(2)}, {4, 2, 2}},
      {"room no slot takes stays at the end", 10, {C::length(1), C::length(2)}, {1, 2}},
      {"status row and body", 30, {C::length(1), C::min(0)}, {1, 29}},
      {"a minimum holds and grows", 10, {C::min(4), C::length(2)}, {8, 2}},
      {"minimums share the rest", 11, {C::min(2), C::min(2)}, {5, 6}},
      {"fills by weight", 12, {C::fill(1), C::fill(2)}, {4, 8}},
      {"fills by weight, floored", 10, {C::fill(1), C::fill(1), C::fill(1)}, {3, 3, 4}},
      {"percentages of the whole, floored", 9, {C::percentage(50), C::percentage(50)}, {4, 4}},
      {"percentages after fixed sizes", 10, {C::length(6), C::percentage(50), C::fill(1)}, {6, 4, 0}},
      {"percentage and fill", 20, {C::percentage(25), C::fill(1)}, {5, 15}},
      {"nothing to share", 0, {C::length(3), C::fill(1), C::min(2)}, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(heights(c.total, c.constraints), c.expected) << c.what;
}

TEST(Layout, SplitsColumns) {
  // 30% of 20 columns is 6, so the fill starts at 2 + 6 = 8 and takes 14.
  const auto r = split({2, 1, 20, 4}, Direction::Horizontal, {C::percentage(30), C::fill(1)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Rect{2, 1, 6, 4}));
  EXPECT_EQ(r[1], (Rect{8, 1, 14, 4}));
}

TEST(Layout, CenteredIsClampedAndFloored) {
  EXPECT_EQ(centered({0, 0, 100, 30}, 60, 12), (Rect{20, 9, 60, 12}));
  // Odd spare room rounds down, towards the top left: (41 - 10) / 2 gives 15 and (11 - 4) / 2
  // gives 3.
  EXPECT_EQ(centered({0, 0, 41, 11}, 10, 4), (Rect{15, 3, 10, 4}));
  EXPECT_EQ(centered({5, 2, 40, 10}, 60, 12), (Rect{5, 2, 40, 10}));
  // Each side is clamped on its own: the width drops to 40, while the height of 3 is still centred
  // at 2 + 3 = 5.
  EXPECT_EQ(centered({5, 2, 40, 10}, 45, 3), (Rect{5, 5, 40, 3}));
}

TEST(Layout, SpaceBetweenPutsTheSpareRoomBetweenSlots) {
  // 4 + 1 rows in 6: the hint row sits on the last row.
  EXPECT_EQ(split_space_between({0, 2, 10, 6}, Direction::Vertical, {4, 1}),
            (std::vector<Rect>{{0, 2, 10, 4}, {0, 7, 10, 1}}));
  // 4, 2 and 2 rows in 11: gaps of 2 and 1.
  EXPECT_EQ(split_space_between({0, 0, 10, 11}, Direction::Vertical, {4, 2, 2}),
            (std::vector<Rect>{{0, 0, 10, 4}, {0, 6, 10, 2}, {0, 9, 10, 2}}));
  // Too little room: no gaps, the last slot shrinks.
  EXPECT_EQ(split_space_between({0, 0, 10, 4}, Direction::Vertical, {3, 2}),
            (std::vector<Rect>{{0, 0, 10, 3}, {0, 3, 10, 1}}));
  // The 5 spare columns lie between the slots, so the second starts at 1 + 2 + 5 = 8.
  EXPECT_EQ(split_space_between({1, 0, 9, 1}, Direction::Horizontal, {2, 2}),
            (std::vector<Rect>{{1, 0, 2, 1}, {8, 0, 2, 1}}));
  // A single slot has no gap to fill, so it stays at the start and the spare rows remain below it.
  EXPECT_EQ(split_space_between({0, 0, 10, 6}, Direction::Vertical, {2}), (std::vector<Rect>{{0, 0, 10, 2}}));
}

}  // namespace
}  // namespace mw::tui
