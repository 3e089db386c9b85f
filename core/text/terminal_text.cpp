/*
 * Rebuilds a text code point by code point, copying the original bytes of what may stay and
 * substituting the rest. terminal_safe drops or replaces, while escape_controls spells the
 * controls out. Both take their code points from the shared decoder and their idea of a control
 * from is_control.
 */
#include "core/text/terminal_text.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::utf8 {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool neutralised(std::int32_t c) {
  if (is_control(c)) return true;
  // Emoji sequences need the joiners; bidirectional controls and the like
  // could make a line read as something else.
  if (c == 0x200C || c == 0x200D) return false;
  // U+202E, which reverses the reading direction, is such a format character and gives true.
  return c >= 0xA0 && u_charType(c) == U_FORMAT_CHAR;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const CodePoint c : code_points(text)) {
    // Tested first, because an ill-formed sequence has a negative value that the tests below are
    // not meant for.
    if (!c.well_formed()) {
      out += replacement;
    } else if (c.value == '\n' || c.value == '\t') {
      out += static_cast<char>(c.value);
    } else if (c.value == '\r') {
      continue;
    } else if (neutralised(c.value)) {
      out += replacement;
    } else {
      out += text.substr(c.offset, c.size);
    }
  }
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const CodePoint c : code_points(text)) {
    // An ill-formed sequence has a negative value, which is no control, so its bytes are copied
    // here.
    if (!is_control(c.value)) {
      out += text.substr(c.offset, c.size);
    } else if (c.value == '\n') {
      out += "\\n";
    } else if (c.value == '\r') {
      out += "\\r";
    } else if (c.value == '\t') {
      out += "\\t";
    } else if (c.value < 0x80) {
      out += fmt::format("\\x{:02x}", c.value);
    } else {
      out += fmt::format("\\u{:04x}", c.value);
    }
  }
  return out;
}

}  // namespace mw::utf8
