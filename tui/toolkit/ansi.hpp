#pragma once

// The escape sequences the terminal handle writes: cursor moves and SGR
// changes from one cell's look to the next. Colours go out as 24-bit RGB
// where the terminal says it can show them (COLORTERM "truecolor" or
// "24bit"), else as the nearest of the 256 indexed colours.

#include <cstdint>
#include <string>

#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"

namespace mw::tui {

enum class ColorMode : std::uint8_t { TrueColor, Indexed256 };

// The mode for a value of COLORTERM; nullptr when it is unset.
ColorMode color_mode_for(const char* colorterm);
// The mode this process's COLORTERM asks for, read the first time.
ColorMode color_mode_from_environment();

// The nearest of the 256 indexed colours: the 6×6×6 cube (16–231) or the
// grey ramp (232–255), by squared distance; a channel halfway between two
// cube levels takes the upper one. The sixteen named colours are left out:
// each terminal paints them differently.
std::uint8_t nearest_indexed(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// What a cell looks like, as far as SGR says.
struct Look {
  Color fg;
  Color bg;
  Modifier modifier;

  friend bool operator==(const Look&, const Look&) = default;
};

// Appends to `out` the one SGR sequence that turns the look `from` into
// `to`: only what differs, a plain reset when `to` is the default; nothing
// when they are the same.
void append_sgr(std::string& out, const Look& from, const Look& to, ColorMode mode);

// Appends a cursor move to `p` (CUP, 1-based).
void append_move(std::string& out, Position p);

}  // namespace mw::tui
