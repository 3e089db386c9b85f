#pragma once

// Text in the test windows' report lines: UTF-8 bytes as lower-case hex,
// so that any text (spaces, newlines, emoji) stays one word of a line.

#include <string>
#include <string_view>

namespace mw::test {

inline std::string hex_probe_report(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string unhex_probe_report(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace mw::test
