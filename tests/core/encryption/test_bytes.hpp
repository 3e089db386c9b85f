/*
 * Converts between hex text, plain bytes and SecretBytes, so that a test can write binary values
 * as readable literals. Decoding takes letters of either case while encoding gives lowercase, so
 * uppercase text does not survive a round trip unchanged. The vectors and strings returned own
 * their data.
 */
#pragma once

// Byte helpers for the encryption tests: hexadecimal text to bytes and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/security/secret_bytes.hpp"

namespace mw::encryption::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  const auto nibble = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return static_cast<std::uint8_t>(c - 'A' + 10);
  };
  std::vector<std::uint8_t> out;
  // Adding to i instead of subtracting from the size keeps empty text from wrapping around; a last
  // unpaired digit is dropped, so "abc" gives the single byte 0xab.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> copy_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

inline SecretBytes secret_from_hex(std::string_view hex) { return SecretBytes::copy_of(from_hex(hex)); }

}  // namespace mw::encryption::test
