#include "tui/toolkit/cell.hpp"

#include <gtest/gtest.h>

namespace mw::tui {
namespace {

TEST(SymbolWidth, FromUnicodeProperties) {
  const struct {
    const char* symbol;
    int width;
  } cases[] = {
      {"", 0},                     // a continuation
      {"a", 1},
      {"é", 1},                    // U+00E9
      {"e\u0301", 1},              // with a combining acute
      {"漢", 2},                   // East Asian Wide
      {"ｱ", 1},                    // halfwidth katakana
      {"Ａ", 2},                   // fullwidth A
      {"🦀", 2},                   // emoji presentation
      {"☺", 1},                    // text presentation by default
      {"±", 1},                    // ambiguous counts as narrow
      {"\u0301", 0},               // a mark on its own
      {"\u200D", 0},               // zero width joiner (format)
      {"\uFE0F", 0},               // variation selector
      {"\u00AD", 0},               // soft hyphen (format)
      {"\xFF", 1},                 // shown as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(symbol_width(c.symbol), c.width) << c.symbol;
}

TEST(Cell, StyleAndReset) {
  Cell cell;
  cell.symbol = "x";
  cell.set_style({.fg = Color::named(NamedColor::Green), .add_modifier = Modifier::Bold});
  cell.set_style({.bg = Color::indexed(3), .add_modifier = Modifier::Italic, .sub_modifier = Modifier::Bold});
  EXPECT_EQ(cell.style(), (Style{Color::named(NamedColor::Green), Color::indexed(3), Modifier::Italic, Modifier::None}));
  cell.reset();
  EXPECT_EQ(cell, Cell{});
}

}  // namespace
}  // namespace mw::tui
