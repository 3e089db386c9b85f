#include "tui/toolkit/cell.hpp"

#include <unicode/uchar.h>

#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A character as it may be shown: its bytes in the text, or what stands in
// for it; no bytes for characters that are dropped.
struct Shown {
  char32_t code_point;
  std::string_view bytes;
};

Shown shown(std::string_view text, const utf8::CodePoint& c) {
  if (!c.well_formed()) return {0xFFFD, kReplacement};
  const auto value = static_cast<char32_t>(c.value);
  if (value == '\n' || value == '\r') return {0, {}};
  if (value == '\t') return {' ', " "};
  // C0, DEL and C1 controls would reach the terminal as commands (an
  // escape sequence hidden in a note's name could write the clipboard).
  if (utf8::is_control(c.value)) return {0xFFFD, kReplacement};
  return {value, text.substr(c.offset, c.size)};
}

}  // namespace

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

bool SymbolReader::next(std::string& symbol, int& width) {
  symbol.clear();
  width = 0;
  // Printable ASCII followed by ASCII: a whole symbol, nearly every one a
  // screen draws.
  if (at_ < text_.size()) {
    const unsigned char byte = static_cast<unsigned char>(text_[at_]);
    if (byte >= 0x20 && byte < 0x7F &&
        (at_ + 1 == text_.size() || static_cast<unsigned char>(text_[at_ + 1]) < 0x80)) {
      symbol.push_back(static_cast<char>(byte));
      width = 1;
      ++at_;
      return true;
    }
  }
  while (at_ < text_.size()) {
    const unsigned char byte = static_cast<unsigned char>(text_[at_]);
    Shown s;
    std::size_t size = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      s = {byte, text_.substr(at_, 1)};
    } else {
      const utf8::CodePoint c = utf8::decode(text_, at_);
      s = shown(text_, c);
      size = c.size;
    }
    if (s.bytes.empty()) {
      at_ += size;
      continue;
    }
    const int w = code_point_width(s.code_point);
    if (w > 0 && !symbol.empty()) return true;  // the start of the next symbol
    at_ += size;
    symbol += s.bytes;
    if (w == 0 && width == 0) return true;      // nothing before it to join
    width += w;
  }
  return !symbol.empty();
}

std::size_t display_width(std::string_view text) {
  std::size_t total = 0;
  bool ascii = true;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      ascii = false;
      break;
    }
  }
  if (ascii) return text.size();
  SymbolReader reader(text);
  std::string symbol;
  int width = 0;
  while (reader.next(symbol, width)) total += static_cast<std::size_t>(width);
  return total;
}

}  // namespace mw::tui
