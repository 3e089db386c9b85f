// Where the pill goes: below the caret or at the pointer, on the screen
// that holds it, inside what that screen's panels leave free.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/dictation/pill_placement.hpp"

namespace mw::views::dictation {
namespace {

// A primary screen with a dock on the left and a panel on top, and a
// second screen to its right with nothing taken.
const std::vector<PillScreen> two_screens{
    {.frame = QRect(0, 0, 1920, 1080), .available = QRect(48, 32, 1872, 1048)},
    {.frame = QRect(1920, 0, 1280, 1024), .available = QRect(1920, 0, 1280, 1024)},
};

struct PlacementCase {
  std::string name;
  QSize size;
  std::optional<QRect> caret;
  QPoint pointer;
  std::optional<QPoint> expected;
};

class PillPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PillPlacementTable, PlacesThePill) {
  const auto& c = GetParam();
  EXPECT_EQ(pill_position(c.size, c.caret, c.pointer, two_screens), c.expected);
}

const QSize pill(120, 32);
// Far from the caret, so a case that used it would show.
const QPoint elsewhere(3100, 900);

INSTANTIATE_TEST_SUITE_P(
    Cases, PillPlacementTable,
    ::testing::Values(
        PlacementCase{"CaretMidScreen", pill, QRect(800, 500, 2, 18), elsewhere, QPoint(800, 542)},
        PlacementCase{"CaretAtTheRightEdge", pill, QRect(1900, 500, 2, 18), elsewhere, QPoint(1800, 542)},
        PlacementCase{"CaretUnderTheDock", pill, QRect(10, 500, 2, 18), elsewhere, QPoint(48, 542)},
        PlacementCase{"CaretAtTheTopStaysBelowIt", pill, QRect(800, 32, 2, 18), elsewhere, QPoint(800, 74)},
        // The pill's bottom edge on the free area's bottom edge.
        PlacementCase{"CaretAtTheBottomEdge", pill, QRect(800, 1060, 2, 18), elsewhere, QPoint(800, 1048)},
        PlacementCase{"CaretOnTheSecondScreen", pill, QRect(2500, 400, 2, 18), elsewhere, QPoint(2500, 442)},
        PlacementCase{"CaretAtTheSecondScreensBottom", pill, QRect(2500, 1000, 2, 18), elsewhere, QPoint(2500, 992)},
        PlacementCase{"CaretAtTheSecondScreensRightEdge", pill, QRect(3190, 400, 2, 18), elsewhere, QPoint(3080, 442)},
        // Its bottom-left pixel is on the second screen: clamped there, not
        // onto the first.
        PlacementCase{"CaretJustPastTheBorder", pill, QRect(1921, 300, 2, 18), elsewhere, QPoint(1921, 342)},
        PlacementCase{"NoCaretThePointer", pill, std::nullopt, QPoint(700, 300), QPoint(700, 300)},
        PlacementCase{"NoCaretThePointerUnderThePanel", pill, std::nullopt, QPoint(700, 5), QPoint(700, 32)},
        PlacementCase{"NoCaretThePointerOnTheSecondScreen", pill, std::nullopt, QPoint(3000, 1020), QPoint(3000, 992)},
        PlacementCase{"APointOnNoScreenTakesThePrimary", pill, std::nullopt, QPoint(5000, 5000), QPoint(1800, 1048)},
        PlacementCase{"TooWideKeepsTheLeftEdge", QSize(2000, 32), QRect(800, 500, 2, 18), elsewhere, QPoint(48, 542)},
        PlacementCase{"TooTallKeepsTheTopEdge", QSize(120, 1200), QRect(800, 500, 2, 18), elsewhere, QPoint(800, 32)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(PillPlacement, NoScreenNoPlace) {
  EXPECT_EQ(pill_position(pill, QRect(800, 500, 2, 18), elsewhere, {}), std::nullopt);
  EXPECT_EQ(pill_position(pill, std::nullopt, elsewhere, {}), std::nullopt);
}

TEST(PillPlacement, ScreenHoldingTakesTheFirstFrameWithThePoint) {
  EXPECT_EQ(screen_holding(QPoint(1919, 10), two_screens), &two_screens[0]);
  EXPECT_EQ(screen_holding(QPoint(1920, 10), two_screens), &two_screens[1]);
  EXPECT_EQ(screen_holding(QPoint(-1, -1), two_screens), &two_screens[0]);
  EXPECT_EQ(screen_holding(QPoint(0, 0), {}), nullptr);
}

}  // namespace
}  // namespace mw::views::dictation
