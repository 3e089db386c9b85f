#include "core/encryption/base64.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <array>

namespace mw::encryption {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decode_table = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(invalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}();

// Writes base64_encoded_length(bytes.size()) characters at `out`.
void encode_into(std::span<const std::uint8_t> bytes, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *out++ = alphabet[(group >> 18) & 63];
    *out++ = alphabet[(group >> 12) & 63];
    *out++ = alphabet[(group >> 6) & 63];
    *out++ = alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
  *out++ = alphabet[(group >> 18) & 63];
  *out++ = alphabet[(group >> 12) & 63];
  *out++ = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
  *out++ = '=';
}

// The number of bytes `text` decodes to, or the first fault. Checks the
// whole text, so that decoding can then write without failing.
std::expected<std::size_t, Base64Error> check(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(Base64Error{Base64Error::Kind::InvalidLength, 0});
  if (text.empty()) return 0;
  const std::size_t last_group = text.size() - 4;
  std::size_t padding = 0;
  if (text[text.size() - 1] == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;
  for (std::size_t i = 0; i < data_end; ++i) {
    if (decode_table[static_cast<unsigned char>(text[i])] == invalid) {
      // "=" inside the last group but before its padding ("AB=C") is a
      // padding fault; anywhere earlier it is just a wrong character.
      const auto kind =
          text[i] == '=' && i >= last_group ? Base64Error::Kind::InvalidPadding : Base64Error::Kind::InvalidCharacter;
      return std::unexpected(Base64Error{kind, i});
    }
  }
  // "A===" and "====" were refused above: their "=" stands before the
  // last two characters.
  if (padding == 0) return text.size() / 4 * 3;
  // The last symbol before the padding carries bits that no byte uses: 4
  // of them with two "=", 2 with one. They must be zero.
  const std::size_t last_symbol = data_end - 1;
  const std::uint8_t value = decode_table[static_cast<unsigned char>(text[last_symbol])];
  const std::uint8_t unused = padding == 2 ? 0x0F : 0x03;
  if ((value & unused) != 0) return std::unexpected(Base64Error{Base64Error::Kind::InvalidLastSymbol, last_symbol});
  return text.size() / 4 * 3 - padding;
}

// Precondition: `check(text)` gave `out.size()`.
void decode_into(std::string_view text, std::span<std::uint8_t> out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int symbols = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      group <<= 6;
      if (c != '=') {
        group |= decode_table[static_cast<unsigned char>(c)];
        ++symbols;
      }
    }
    const int bytes = symbols - 1;  // 4 symbols give 3 bytes, 3 give 2, 2 give 1
    if (bytes >= 1 && o < out.size()) out[o++] = static_cast<std::uint8_t>(group >> 16);
    if (bytes >= 2 && o < out.size()) out[o++] = static_cast<std::uint8_t>(group >> 8);
    if (bytes >= 3 && o < out.size()) out[o++] = static_cast<std::uint8_t>(group);
  }
}

}  // namespace

std::string Base64Error::describe() const {
  switch (kind) {
    case Kind::InvalidLength:
      return "invalid length";
    case Kind::InvalidCharacter:
      return fmt::format("invalid character at offset {}", offset);
    case Kind::InvalidPadding:
      return fmt::format("invalid padding at offset {}", offset);
    case Kind::InvalidLastSymbol:
      return fmt::format("invalid last symbol at offset {}", offset);
  }
  return "invalid base64";
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(base64_encoded_length(bytes.size()), '\0');
  encode_into(bytes, out.data());
  return out;
}

SecretString base64_encode_secret(std::span<const std::uint8_t> bytes) {
  std::string out(base64_encoded_length(bytes.size()), '\0');
  encode_into(bytes, out.data());
  SecretString secret(std::move(out));
  // A text short enough for the string's inner buffer was copied, not
  // moved: clear what stayed behind.
  out.resize(out.capacity());
  OPENSSL_cleanse(out.data(), out.size());
  return secret;
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
  auto size = check(text);
  if (!size) return std::unexpected(size.error());
  std::vector<std::uint8_t> out(*size);
  decode_into(text, out);
  return out;
}

std::expected<SecretBytes, Base64Error> base64_decode_secret(std::string_view text) {
  auto size = check(text);
  if (!size) return std::unexpected(size.error());
  SecretBytes out(*size);
  decode_into(text, out.span());
  return out;
}

}  // namespace mw::encryption
