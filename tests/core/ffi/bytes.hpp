/*
 * Turns bytes into spaced upper-case hex and back, so tests can state wire contents readably.
 */
#pragma once

// Bytes as the boundary's tests write them: "00 00 00 03 61 62 63".

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace mw::test {

inline std::string hex_of(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", c);
  return out;
}

inline std::string from_hex(std::string_view text) {
  std::string out;
  // Steps over two digits and one separator, so "00 0A" gives two bytes; unspaced digits would be
  // misread.
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

}  // namespace mw::test
