#pragma once

// The kit's layout constants, in the units QML lays out in (pixels before
// the screen's scaling): spacings, corner radii, icon sizes and the two
// shadows. Unlike the type scale they do not follow the type scale's factor.

#include <QColor>

namespace mw::kit {

struct ThemeSpacing {
  static constexpr int xs = 4;
  static constexpr int sm = 8;
  static constexpr int md = 12;
  static constexpr int lg = 16;
  static constexpr int xl = 24;
  static constexpr int xxl = 32;
  static constexpr int xxxl = 40;
};

struct ThemeCornerRadius {
  static constexpr int xs = 2;
  static constexpr int sm = 4;
  static constexpr int md = 6;
  static constexpr int lg = 8;
  static constexpr int xl = 12;
};

struct ThemeIconSize {
  static constexpr int xxs = 10;
  static constexpr int xs = 12;
  static constexpr int sm = 16;
  static constexpr int md = 20;
  static constexpr int md2 = 24;
  static constexpr int lg = 28;
  static constexpr int lg2 = 32;
  static constexpr int xl = 40;
  static constexpr int xxl = 48;
  static constexpr int xxl2 = 64;
  static constexpr int xxxl = 80;
  static constexpr int dot = 8;
  static constexpr int touch_target = 28;
  static constexpr int bar_width = 3;
};

// A drop shadow: its colour, blur radius and downward offset.
struct ShadowStyle {
  QColor color;
  double radius;
  double y;
};

// Black at `opacity` (0 to 1), in Qt's 16-bit channels.
constexpr QColor black_at(double opacity) {
  return QColor(QColor::Rgb, static_cast<ushort>(opacity * 0xffff + 0.5), 0, 0, 0);
}

struct ThemeShadow {
  static constexpr ShadowStyle small{black_at(0.3), 1, 0};
  static constexpr ShadowStyle subtle{black_at(0.1), 8, 4};
};

}  // namespace mw::kit
