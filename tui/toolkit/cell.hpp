#pragma once

// One cell of the screen: the symbol drawn there (a character with the
// zero-width characters that follow it) and its look. A two-column symbol
// takes its cell and the one to its right; that second cell holds the empty
// symbol, a continuation the terminal writes nothing for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tui/toolkit/style.hpp"

namespace mw::tui {

struct Cell {
  // Texts reach it through Buffer::set_string, which makes them safe to
  // show; code that sets it directly must give a symbol that is.
  std::string symbol = " ";
  Color fg;
  Color bg;
  Modifier modifier;

  // Applies a style: the colours it names, then its modifiers added and
  // taken away.
  void set_style(const Style& style);
  // The cell's look as a style that sets all of it.
  Style style() const { return {fg, bg, modifier, Modifier::None}; }
  // A blank in the terminal's default look.
  void reset();
  bool is_continuation() const { return symbol.empty(); }

  friend bool operator==(const Cell&, const Cell&) = default;
};

// The columns a code point takes on its own: 2 for East Asian Wide and
// Fullwidth characters and for emoji presented as pictures, 0 for marks,
// format characters and variation selectors (they join the character before
// them), 1 for everything else, ambiguous ones included. Controls answer 0:
// they never reach a cell.
int code_point_width(char32_t c);

// The columns a cell's symbol takes: its first character's (0 for the
// empty symbol of a continuation).
int symbol_width(std::string_view symbol);

// The symbols a text is drawn as, one at a time: a character with the
// zero-width characters after it, made safe to show. Line feeds and
// carriage returns are dropped, a tab is one blank, every other control
// character (C0, DEL, C1) and each ill-formed sequence is U+FFFD, so no
// byte of a text can reach the terminal as a command. Zero-width
// characters with nothing before them come alone, with width 0.
class SymbolReader {
 public:
  explicit SymbolReader(std::string_view text) : text_(text) {}

  // The next symbol into `symbol` and its columns into `width`; false at
  // the end of the text.
  bool next(std::string& symbol, int& width);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The columns a text takes as drawn.
std::size_t display_width(std::string_view text);

}  // namespace mw::tui
