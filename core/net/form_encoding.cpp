/*
 * Builds form-encoded text by appending to a single string, one byte at a time, so a multi-byte
 * UTF-8 character becomes one escape per byte.
 */
#include "core/net/form_encoding.hpp"

namespace mw::net {

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Unsigned, so the shift below stays in 0..15: byte 0xC3 gives hex[12] and hex[3], "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '*' ||
        byte == '-' || byte == '.' || byte == '_') {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
}

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Each pair adds at least "=", so only the first finds this empty.
    if (!out.empty()) out += '&';
    append_form_encoded(out, key);
    out += '=';
    append_form_encoded(out, value);
  }
  return out;
}

}  // namespace mw::net
