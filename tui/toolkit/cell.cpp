#include "tui/toolkit/cell.hpp"

#include <unicode/uchar.h>

#include "core/text/utf8.hpp"

namespace mw::tui {

void Cell::set_style(const Style& style) {
  if (style.fg) fg = *style.fg;
  if (style.bg) bg = *style.bg;
  modifier = (modifier | style.add_modifier) & ~style.sub_modifier;
}

void Cell::reset() {
  symbol.assign(1, ' ');
  fg = Color::reset();
  bg = Color::reset();
  modifier = Modifier::None;
}

int code_point_width(char32_t c) {
  // Printable ASCII is nearly every cell a screen draws.
  if (c < 0x7F) return c >= 0x20 ? 1 : 0;
  if (c < 0xA0) return 0;
  const auto u = static_cast<UChar32>(c);
  switch (u_charType(u)) {
    case U_NON_SPACING_MARK:  // variation selectors among them
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  const auto east_asian = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

int symbol_width(std::string_view symbol) {
  if (symbol.empty()) return 0;
  if (static_cast<unsigned char>(symbol[0]) < 0x80) return code_point_width(static_cast<unsigned char>(symbol[0]));
  const utf8::CodePoint first = utf8::decode(symbol, 0);
  return first.well_formed() ? code_point_width(static_cast<char32_t>(first.value)) : 1;
}

}  // namespace mw::tui
