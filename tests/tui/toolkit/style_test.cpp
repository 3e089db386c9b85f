/*
 * Checks colours, modifier sets and styles as plain values, then checks that styles combine as
 * they do on a cell. The last test ties the two ways of layering together: patching one style with
 * another and applying the result must equal applying both in order.
 */
#include "tui/toolkit/style.hpp"

#include <gtest/gtest.h>

#include "tui/toolkit/cell.hpp"

namespace mw::tui {
namespace {

constexpr Color kRed = Color::named(NamedColor::Red);
constexpr Color kBlue = Color::named(NamedColor::Blue);

TEST(Color, KindsAndEquality) {
  EXPECT_TRUE(Color().is_reset());
  EXPECT_EQ(Color(), Color::reset());
  EXPECT_EQ(Color::named(NamedColor::LightCyan).named_color(), NamedColor::LightCyan);
  EXPECT_EQ(static_cast<int>(NamedColor::White), 15);
  EXPECT_EQ(Color::indexed(200).index(), 200);
  const Color rgb = Color::rgb(0xEB, 0xD2, 0x55);
  EXPECT_EQ(rgb.kind(), Color::Kind::Rgb);
  EXPECT_EQ(rgb.red(), 0xEB);
  EXPECT_EQ(rgb.green(), 0xD2);
  EXPECT_EQ(rgb.blue(), 0x55);
  // Same numbers, different kinds.
  EXPECT_NE(Color::indexed(1), Color::named(NamedColor::Red));
  // A colour that carries the number 0 must stay distinct from no colour at all.
  EXPECT_NE(Color::indexed(0), Color::reset());
}

TEST(Modifier, SetOperations) {
  const Modifier m = Modifier::Bold | Modifier::Italic;
  EXPECT_TRUE(m.contains(Modifier::Bold));
  EXPECT_TRUE(m.contains(Modifier::Bold | Modifier::Italic));
  EXPECT_FALSE(m.contains(Modifier::Bold | Modifier::Dim));
  EXPECT_EQ(m & ~Modifier::Bold, Modifier::Italic);
  EXPECT_TRUE((m & Modifier::Reversed).empty());
  // The empty set is contained in every set.
  EXPECT_TRUE(m.contains(Modifier::None));
}

TEST(Style, PatchLetsTheLaterStyleWin) {
  const Style base{.fg = kRed, .add_modifier = Modifier::Bold | Modifier::Italic, .sub_modifier = Modifier::Dim};
  const Style over{.bg = kBlue, .add_modifier = Modifier::Dim, .sub_modifier = Modifier::Bold};
  const Style patched = base.patch(over);
  EXPECT_EQ(patched.fg, kRed);
  EXPECT_EQ(patched.bg, kBlue);
  // The later style wins in both directions: its removal takes Bold out of the added set, and its
  // addition takes Dim out of the removed set, so neither modifier ends up in both.
  EXPECT_EQ(patched.add_modifier, Modifier::Italic | Modifier::Dim);
  EXPECT_EQ(patched.sub_modifier, Modifier::Bold);
  EXPECT_EQ(Style{}.patch(base), base);
  EXPECT_EQ(base.patch(Style{}), base);
  EXPECT_EQ(fg(kRed).patch(bg(kBlue)).patch(add(Modifier::Bold)).patch(remove(Modifier::Hidden)),
            (Style{kRed, kBlue, Modifier::Bold, Modifier::Hidden}));
}

// Applying two styles in turn to a cell looks the same as applying their patch.
TEST(Style, PatchAgreesWithApplyingInTurn) {
  const Style styles[] = {
      {},
      fg(kRed),
      bg(Color::rgb(1, 2, 3)).patch(add(Modifier::Bold | Modifier::Underlined)),
      remove(Modifier::Bold | Modifier::Reversed),
      Style{.fg = Color::indexed(7), .add_modifier = Modifier::Reversed, .sub_modifier = Modifier::Underlined},
  };
  Cell start;
  // Bold is set at the start so that a style removing it has a visible effect. Dim appears in none
  // of the styles and has to survive all 25 pairs.
  start.modifier = Modifier::Bold | Modifier::Dim;
  for (const Style& a : styles) {
    for (const Style& b : styles) {
      Cell in_turn = start;
      in_turn.set_style(a);
      in_turn.set_style(b);
      Cell patched = start;
      patched.set_style(a.patch(b));
      EXPECT_EQ(in_turn, patched);
    }
  }
}

}  // namespace
}  // namespace mw::tui
