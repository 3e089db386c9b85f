#include "core/text/terminal_text.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/text/utf8.hpp"

namespace mw::utf8 {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool neutralised(std::int32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
  // Emoji sequences need the joiners; bidirectional controls and the like
  // could make a line read as something else.
  if (c == 0x200C || c == 0x200D) return false;
  return c >= 0xA0 && u_charType(c) == U_FORMAT_CHAR;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const CodePoint c : code_points(text)) {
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
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[at + 1]));
      ++at;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace mw::utf8
