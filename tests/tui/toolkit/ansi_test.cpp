// The bytes of colour and modifier changes, and the nearest indexed colour.

#include "tui/toolkit/ansi.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mw::tui {
namespace {

// The match is exact and case-sensitive, so "TrueColor" gets the 256-colour palette just as null
// and the empty string do.
TEST(ColorMode, OnlyTruecolorAnd24bitMeanRgb) {
  EXPECT_EQ(color_mode_for("truecolor"), ColorMode::TrueColor);
  EXPECT_EQ(color_mode_for("24bit"), ColorMode::TrueColor);
  EXPECT_EQ(color_mode_for(nullptr), ColorMode::Indexed256);
  EXPECT_EQ(color_mode_for(""), ColorMode::Indexed256);
  EXPECT_EQ(color_mode_for("TrueColor"), ColorMode::Indexed256);
  EXPECT_EQ(color_mode_for("256"), ColorMode::Indexed256);
}

// The expected values follow the xterm palette: a cube of levels 0, 95, 135, 175, 215, 255 at 16 +
// 36r + 6g + b, and greys 8, 18, up to 238 at 232 to 255. The first case takes levels 5, 4 and 1,
// so 16 + 180 + 24 + 1 = 221. For {20, 0, 0} the squared distance to black is 400, but to grey 8
// it is 144 + 64 + 64 = 272.
TEST(NearestIndexed, CubeAndGreyRamp) {
  const struct {
    std::uint8_t r, g, b, index;
  } cases[] = {
      {0xEB, 0xD2, 0x55, 221},  // 235 lies halfway between 215 and 255: up
      {0, 0, 0, 16},
      {255, 255, 255, 231},
      {255, 0, 0, 196},
      {95, 135, 175, 67},
      {128, 128, 128, 244},  // exactly on the grey ramp
      {8, 8, 8, 232},
      {238, 238, 238, 255},
      {20, 0, 0, 232},  // the darkest grey lies nearer than black
      {0, 0, 100, 17},
  };
  for (const auto& c : cases) {
    // Without the casts the stream would print each std::uint8_t as a character, not a number.
    EXPECT_EQ(nearest_indexed(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Starts from an empty string, so the result is exactly what append_sgr added for this one change.
std::string sgr(const Look& from, const Look& to, ColorMode mode = ColorMode::TrueColor) {
  std::string out;
  append_sgr(out, from, to, mode);
  return out;
}

// Equal looks write nothing, and a return to the plain look is a bare reset. Any other change is
// one sequence with modifiers before colours, as in "1;32". When one colour goes and the other
// stays, 39 or 49 must be used, because a reset would lose both.
TEST(AppendSgr, WritesOnlyWhatChanged) {
  const Color rgb = Color::rgb(0xEB, 0xD2, 0x55);
  const Look plain;
  const Look bold{.modifier = Modifier::Bold};
  const Look bold_dim{.modifier = Modifier::Bold | Modifier::Dim};
  const Look dim{.modifier = Modifier::Dim};
  // The modifier cases keep this foreground on both sides. With a plain target the change would
  // collapse into the reset, and the separate codes 22 to 29 would go untested.
  const Look red{.fg = Color::named(NamedColor::Red)};
  const struct {
    Look from, to;
    ColorMode mode;
    std::string bytes;
  } cases[] = {
      {plain, plain, ColorMode::TrueColor, ""},
      {plain, bold, ColorMode::TrueColor, "\x1b[1m"},
      {bold, plain, ColorMode::TrueColor, "\x1b[0m"},
      // 22 ends bold and dim together: the one that stays comes back.
      {bold_dim, dim, ColorMode::TrueColor, "\x1b[22;2m"},
      {bold_dim, bold, ColorMode::TrueColor, "\x1b[22;1m"},
      {Look{.fg = Color::named(NamedColor::Red), .modifier = bold_dim.modifier}, red, ColorMode::TrueColor,
       "\x1b[22m"},
      {red, Look{.fg = Color::named(NamedColor::Red),
                 .modifier = Modifier::Italic | Modifier::Underlined | Modifier::SlowBlink | Modifier::Reversed |
                             Modifier::Hidden | Modifier::CrossedOut},
       ColorMode::TrueColor, "\x1b[3;4;5;7;8;9m"},
      {Look{.fg = Color::named(NamedColor::Red),
            .modifier = Modifier::Italic | Modifier::Underlined | Modifier::SlowBlink | Modifier::Reversed |
                        Modifier::Hidden | Modifier::CrossedOut},
       red, ColorMode::TrueColor, "\x1b[23;24;25;27;28;29m"},
      {plain, red, ColorMode::TrueColor, "\x1b[31m"},
      {plain, Look{.fg = Color::named(NamedColor::LightRed)}, ColorMode::TrueColor, "\x1b[91m"},
      {plain, Look{.bg = Color::named(NamedColor::Blue)}, ColorMode::TrueColor, "\x1b[44m"},
      {plain, Look{.bg = Color::named(NamedColor::White)}, ColorMode::TrueColor, "\x1b[107m"},
      {plain, Look{.fg = Color::indexed(200)}, ColorMode::TrueColor, "\x1b[38;5;200m"},
      {plain, Look{.fg = rgb}, ColorMode::TrueColor, "\x1b[38;2;235;210;85m"},
      {plain, Look{.fg = rgb}, ColorMode::Indexed256, "\x1b[38;5;221m"},
      {plain, Look{.bg = rgb}, ColorMode::Indexed256, "\x1b[48;5;221m"},
      {plain, Look{.bg = rgb}, ColorMode::TrueColor, "\x1b[48;2;235;210;85m"},
      {Look{.fg = rgb, .bg = rgb}, Look{.bg = rgb}, ColorMode::TrueColor, "\x1b[39m"},
      {Look{.fg = rgb, .bg = rgb}, Look{.fg = rgb}, ColorMode::TrueColor, "\x1b[49m"},
      {red, Look{.fg = Color::named(NamedColor::Green), .modifier = Modifier::Bold}, ColorMode::TrueColor,
       "\x1b[1;32m"},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the ESC byte, so a failure shows the sequence instead of sending it to
    // the terminal.
    EXPECT_EQ(sgr(c.from, c.to, c.mode), c.bytes) << ::testing::PrintToString(c.bytes);
  }
}

// Positions are {x, y} from zero, while the sequence wants row before column from one: {99, 29}
// becomes 30;100. The second call adds to the first one's bytes.
TEST(AppendMove, IsOneBased) {
  std::string out;
  append_move(out, {0, 0});
  append_move(out, {99, 29});
  EXPECT_EQ(out, "\x1b[1;1H\x1b[30;100H");
}

}  // namespace
}  // namespace mw::tui
