#pragma once

// The TOML library this build links (toml++ 3.3) reaches a point it marks
// unreachable when it asks whether a character is white space and the
// character lies in one of three ranges its table misses (U+00A1-U+0499,
// U+2C5E-U+3057, U+FB26-U+FEFE): undefined behaviour inside the library,
// which the sanitizers stop at on the first such input. The targets that
// reach the library leave those inputs out, so that the rest is searched.

#include <cstddef>
#include <string_view>

namespace mw::fuzz {

inline bool holds_toml_unreachable_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    if (byte >= 0xC2 && byte <= 0xDF && i + 1 < text.size()) {
      c = (char32_t(byte & 0x1F) << 6) | char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F);
    } else if (byte >= 0xE0 && byte <= 0xEF && i + 2 < text.size()) {
      c = (char32_t(byte & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
          char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
    } else {
      continue;
    }
    if ((c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057) || (c >= 0xFB26 && c <= 0xFEFE)) return true;
  }
  return false;
}

}  // namespace mw::fuzz
