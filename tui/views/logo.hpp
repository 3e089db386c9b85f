#pragma once

// The entry screen's emblem: a marble with its wick, 14 by 14 cells.

#include <array>
#include <string_view>

#include "tui/toolkit/text.hpp"

namespace mw::tui::views::logo {

inline constexpr std::size_t kSize = 14;

// '#' marks a set cell.
inline constexpr std::array<std::string_view, kSize> kBitmap{
    "      ##      ",  //
    "       #      ",  //
    "      ##      ",  //
    "    ######    ",  //
    "  ##########  ",  //
    " ####    #### ",  //
    " ###  ##  ### ",  //
    "###  ####  ###",  //
    "###  ####  ###",  //
    " ###  ##  ### ",  //
    " ####    #### ",  //
    "  ##########  ",  //
    "    ######    ",  //
    "              ",  //
};

// The emblem's 14 lines of 36 columns: two blanks, two cells per bitmap
// cell (full blocks in `accent` or blanks in `bg_base`), six blanks.
[[nodiscard]] std::vector<Line> lines();

}  // namespace mw::tui::views::logo
