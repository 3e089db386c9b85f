/*
 * Checks how Rect cuts, intersects and shrinks areas at the limits of 16-bit coordinates.
 */
#include "tui/toolkit/geometry.hpp"

#include <gtest/gtest.h>

namespace mw::tui {
namespace {

TEST(Rect, EdgesSaturateAtTheLastCoordinate) {
  // 65,530 + 100 passes the last coordinate, so the width is cut to 5. The right edge is
  // exclusive, which leaves column 65,535 outside.
  const Rect r = Rect::clamped(65'530, 10, 100, 70'000);
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 65'525);
  EXPECT_EQ(r.right(), 65'535);
  EXPECT_FALSE(r.contains({65'535, 10}));
  EXPECT_TRUE(r.contains({65'534, 10}));
}

TEST(Rect, Intersections) {
  const struct {
    Rect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 2}, {2, 3, 4, 2}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // touching edges share no cell
      {{0, 0, 4, 4}, {8, 8, 2, 2}, {8, 8, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.intersection(c.b), c.expected);
    EXPECT_EQ(c.b.intersection(c.a), c.expected);
  }
  EXPECT_TRUE(Rect({10, 0, 0, 5}).empty());
}

TEST(Rect, InnerShrinksUntilTheMarginsMeet) {
  EXPECT_EQ(Rect({2, 3, 10, 6}).inner(1, 1, 1, 1), (Rect{3, 4, 8, 4}));
  // The margins go left, top, right, bottom: here y moves by 2 and the width loses 3.
  EXPECT_EQ(Rect({2, 3, 10, 6}).inner(0, 2, 3, 0), (Rect{2, 5, 7, 4}));
  EXPECT_TRUE(Rect({2, 3, 2, 2}).inner(1, 1, 1, 1).empty());
  EXPECT_TRUE(Rect({0, 0, 0, 0}).inner(1, 0, 0, 0).empty());
}

}  // namespace
}  // namespace mw::tui
