// Where an auxiliary window opens, from the screens' free areas alone: where
// it was last while that place is on a screen, else centred on the main
// window, and moved whole onto the screen as far as it must be.

#include <gtest/gtest.h>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/window_placement.hpp"

namespace mw::test {
namespace {

using shell::auxiliary_window_position;
using shell::WindowPlaceInputs;

// A 1280 x 800 screen and, right of it, a 1920 x 1080 one; the title bar is
// 20 high, the borders 1 wide.
const QRect left_screen(0, 0, 1280, 800);
const QRect right_screen(1280, 0, 1920, 1080);
const QMargins frame(1, 20, 1, 1);

struct Case {
  std::string name;
  QSize size;
  std::optional<QRect> kept;
  std::optional<QRect> main_window;
  std::vector<QRect> screens;
  QPoint expected;
};

class WindowPlacementTest : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPlacementTest, OpensWholeOnAScreen) {
  const Case& c = GetParam();
  const QPoint at = auxiliary_window_position({c.size, c.kept, c.main_window, frame, c.screens});
  EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
  // Whatever the case, the frame's top left (the title bar) is on a screen.
  const QPoint corner = at - QPoint(frame.left(), frame.top());
  bool on_screen = false;
  for (const QRect& screen : c.screens) on_screen = on_screen || screen.contains(corner);
  EXPECT_TRUE(on_screen);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WindowPlacementTest,
    ::testing::Values(
        // Centred on a main window of 1100 x 700 at (90, 57).
        Case{"centred on the main window", {800, 500}, {}, QRect(90, 57, 1100, 700), {left_screen}, {240, 157}},
        // Centring would push it past the bottom right: moved up and left
        // until the frame fits.
        Case{"main window near the corner", {800, 500}, {}, QRect(700, 500, 560, 300), {left_screen}, {479, 299}},
        Case{"main window off the top left", {400, 450}, {}, QRect(-300, -200, 500, 400), {left_screen}, {1, 20}},
        // No main window on screen: the primary screen's middle.
        Case{"no main window", {400, 350}, {}, {}, {left_screen, right_screen}, {440, 225}},
        // The last place, whole on a screen, is kept, on the second screen too.
        Case{"kept place", {400, 500}, QRect(30, 40, 400, 500), QRect(90, 57, 1100, 700), {left_screen}, {30, 40}},
        Case{"kept place on the second screen", {400, 500}, QRect(2000, 300, 400, 500), QRect(90, 57, 1100, 700),
             {left_screen, right_screen}, {2000, 300}},
        // A last place partly off the screen is moved onto it; one on a screen
        // that is gone is not taken.
        Case{"kept place partly off", {800, 500}, QRect(900, 600, 800, 500), QRect(90, 57, 1100, 700), {left_screen},
             {479, 299}},
        Case{"kept title bar above the screen", {400, 300}, QRect(100, 5, 400, 300), QRect(90, 57, 1100, 700),
             {left_screen}, {100, 20}},
        Case{"kept place on a screen gone", {400, 500}, QRect(2000, 300, 400, 500), QRect(90, 57, 1100, 700),
             {left_screen}, {440, 157}},
        Case{"kept place wider than its screen", {1400, 500}, QRect(100, 100, 1400, 500), QRect(90, 57, 1100, 700),
             {left_screen}, {1, 100}},
        // The main window on the second screen: centred there.
        Case{"main window on the second screen", {800, 500}, {}, QRect(1500, 100, 1200, 800),
             {left_screen, right_screen}, {1700, 250}},
        // Larger than the screen: its title bar stays at the top left.
        Case{"larger than the screen", {1400, 900}, {}, QRect(90, 57, 1100, 700), {left_screen}, {1, 20}},
        // A screen with a panel on top: its free area starts lower.
        Case{"below a top panel", {800, 500}, {}, QRect(0, 30, 1280, 400), {QRect(0, 30, 1280, 770)}, {240, 50}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace mw::test
