#pragma once

// Standard base64 (RFC 4648, section 4: "A"-"Z", "a"-"z", "0"-"9", "+",
// "/", with "=" padding), strict on reading.
//
// The encoder writes canonical text: no line breaks, padded to a multiple
// of four characters. The decoder accepts only such text: a length that is
// a multiple of four, "=" only as the last one or two characters, the
// unused low bits of the last symbol zero, and no other character at all
// (no white space, no URL-safe symbols). OpenSSL's decoder is looser on
// several of these, so this one is our own.
//
// A decoding failure names the fault and, where there is one, the offset
// of the offending character, never the character itself: the text may be
// a key.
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

namespace mw::encryption {

struct Base64Error {
  enum class Kind : std::uint8_t {
    InvalidLength,      // not a multiple of four characters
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
constexpr std::size_t base64_encoded_length(std::size_t size) noexcept { return (size + 2) / 3 * 4; }

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
// The same text, for key material: written into one exactly sized buffer
// that is wiped when released.
[[nodiscard]] SecretString base64_encode_secret(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);
// The same bytes, for key material; a failed decoding leaves no copy behind.
[[nodiscard]] std::expected<SecretBytes, Base64Error> base64_decode_secret(std::string_view text);

}  // namespace mw::encryption
