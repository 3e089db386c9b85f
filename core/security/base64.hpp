#pragma once

// Base64 (RFC 4648) in its two alphabets, strict on reading.
//
// The alphabet is the standard one ("A"-"Z", "a"-"z", "0"-"9", "+", "/",
// section 4) or the URL-safe one ("-" and "_" in place of "+" and "/",
// section 5). The padding rule:
//   Required  the encoder pads with "=" to a multiple of four characters;
//             the decoder accepts only such text (a length that is a
//             multiple of four, "=" only as the last one or two characters).
//   Optional  the encoder writes no padding; the decoder accepts the
//             padding in full, shortened or left out, but never more "="
//             than the last group lacks.
// Either way the decoder refuses the unused low bits of the last symbol set,
// a lone symbol in the last group, and every character outside the alphabet
// (no white space, no symbol of the other alphabet). OpenSSL's decoder is
// looser on several of these, so this one is our own.
//
// A decoding failure names the fault and, where there is one, the offset
// of the offending character, never the character itself: the text may be
// a key or a token.
//
// Pure functions; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/security/secret_bytes.hpp"
#include "core/security/secret_string.hpp"

namespace mw::security {

enum class Base64Alphabet : std::uint8_t { Standard, UrlSafe };
enum class Base64Padding : std::uint8_t { Required, Optional };

struct Base64Options {
  Base64Alphabet alphabet = Base64Alphabet::Standard;
  Base64Padding padding = Base64Padding::Required;
};

struct Base64Error {
  enum class Kind : std::uint8_t {
    InvalidLength,      // Required: not a multiple of four; either: a lone symbol in the last group
    InvalidCharacter,   // outside the alphabet, or "=" before the padding
    InvalidPadding,     // "=" in the wrong place of the last group
    InvalidLastSymbol,  // the last symbol leaves non-zero trailing bits
  };
  Kind kind = Kind::InvalidLength;
  std::size_t offset = 0;  // of the offending character; 0 for InvalidLength

  // "invalid length", "invalid character at offset 12", "invalid padding at
  // offset 42", "invalid last symbol at offset 42".
  std::string describe() const;
  bool operator==(const Base64Error&) const = default;
};

// The number of characters `base64_encode` writes for `size` bytes.
constexpr std::size_t base64_encoded_length(std::size_t size, Base64Options options = {}) noexcept {
  if (options.padding == Base64Padding::Required) return (size + 2) / 3 * 4;
  return size / 3 * 4 + (size % 3 == 0 ? 0 : size % 3 + 1);
}

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Options options = {});
// The same text, for key material: written into one exactly sized buffer
// that is wiped when released.
[[nodiscard]] SecretString base64_encode_secret(std::span<const std::uint8_t> bytes, Base64Options options = {});

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text,
                                                                                  Base64Options options = {});
// The same bytes, for key material and tokens; a failed decoding leaves no
// copy behind.
[[nodiscard]] std::expected<SecretBytes, Base64Error> base64_decode_secret(std::string_view text,
                                                                           Base64Options options = {});

}  // namespace mw::security
