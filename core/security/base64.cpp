#include "core/security/base64.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <array>

namespace mw::security {
namespace {

constexpr std::string_view standard_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_safe_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t invalid = 0xFF;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable table_of(std::string_view alphabet) {
  DecodeTable table{};
  table.fill(invalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}
constexpr DecodeTable standard_table = table_of(standard_alphabet);
constexpr DecodeTable url_safe_table = table_of(url_safe_alphabet);

std::string_view alphabet_of(Base64Options options) {
  return options.alphabet == Base64Alphabet::UrlSafe ? url_safe_alphabet : standard_alphabet;
}
const DecodeTable& table_for(Base64Options options) {
  return options.alphabet == Base64Alphabet::UrlSafe ? url_safe_table : standard_table;
}

// Writes base64_encoded_length(bytes.size(), options) characters at `out`.
void encode_into(std::span<const std::uint8_t> bytes, Base64Options options, char* out) {
  const std::string_view alphabet = alphabet_of(options);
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
  if (rest == 2) *out++ = alphabet[(group >> 6) & 63];
  if (options.padding == Base64Padding::Required) {
    if (rest == 1) *out++ = '=';
    *out++ = '=';
  }
}

// Where the symbols end and how many bytes they decode to.
struct Layout {
  std::size_t data_end = 0;
  std::size_t size = 0;
};

// The layout of `text`, or its first fault. Checks the whole text, so that
// decoding can then write without failing.
std::expected<Layout, Base64Error> check(std::string_view text, Base64Options options) {
  using Kind = Base64Error::Kind;
  const bool required = options.padding == Base64Padding::Required;
  if (required && text.size() % 4 != 0) return std::unexpected(Base64Error{Kind::InvalidLength, 0});
  if (text.empty()) return Layout{};
  const DecodeTable& table = table_for(options);
  std::size_t padding = 0;
  if (text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - padding;
  const std::size_t last_group = (text.size() - 1) / 4 * 4;
  const std::size_t run_start = text.find_last_not_of('=') + 1;  // of the trailing "=", 0 when all are
  for (std::size_t i = 0; i < data_end; ++i) {
    if (table[static_cast<unsigned char>(text[i])] == invalid) {
      // "=" inside the last group but before its padding ("AB=C"), or one
      // "=" too many at the end, is a padding fault; anywhere earlier it is
      // just a wrong character.
      const bool padding_fault = text[i] == '=' && (i >= last_group || i >= run_start);
      const auto kind = padding_fault ? Kind::InvalidPadding : Kind::InvalidCharacter;
      return std::unexpected(Base64Error{kind, i});
    }
  }
  // With the padding required, "A===" and "====" were refused above: their
  // "=" stands before the last two characters, and the length leaves the
  // last group two or three symbols.
  const std::size_t tail = data_end % 4;
  if (tail == 1) return std::unexpected(Base64Error{Kind::InvalidLength, 0});
  if (!required && padding > 0 && (tail == 0 || tail + padding > 4)) {
    return std::unexpected(Base64Error{Kind::InvalidPadding, data_end});
  }
  if (tail != 0) {
    // The last symbol carries bits that no byte uses: 4 of them after two
    // symbols, 2 after three. They must be zero.
    const std::size_t last_symbol = data_end - 1;
    const std::uint8_t unused = tail == 2 ? 0x0F : 0x03;
    if ((table[static_cast<unsigned char>(text[last_symbol])] & unused) != 0) {
      return std::unexpected(Base64Error{Kind::InvalidLastSymbol, last_symbol});
    }
  }
  return Layout{data_end, data_end / 4 * 3 + (tail == 0 ? 0 : tail - 1)};
}

// Precondition: `check(text, options)` gave `layout`, and `out` has
// layout.size bytes.
void decode_into(std::string_view text, Base64Options options, const Layout& layout, std::span<std::uint8_t> out) {
  const DecodeTable& table = table_for(options);
  std::size_t o = 0;
  std::uint32_t group = 0;
  int symbols = 0;
  for (std::size_t i = 0; i < layout.data_end; ++i) {
    group = (group << 6) | table[static_cast<unsigned char>(text[i])];
    if (++symbols == 4) {
      out[o++] = static_cast<std::uint8_t>(group >> 16);
      out[o++] = static_cast<std::uint8_t>(group >> 8);
      out[o++] = static_cast<std::uint8_t>(group);
      group = 0;
      symbols = 0;
    }
  }
  if (symbols == 2) out[o++] = static_cast<std::uint8_t>(group >> 4);
  if (symbols == 3) {
    out[o++] = static_cast<std::uint8_t>(group >> 10);
    out[o++] = static_cast<std::uint8_t>(group >> 2);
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

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Options options) {
  std::string out(base64_encoded_length(bytes.size(), options), '\0');
  encode_into(bytes, options, out.data());
  return out;
}

SecretString base64_encode_secret(std::span<const std::uint8_t> bytes, Base64Options options) {
  std::string out(base64_encoded_length(bytes.size(), options), '\0');
  encode_into(bytes, options, out.data());
  SecretString secret(std::move(out));
  // A text short enough for the string's inner buffer was copied, not
  // moved: clear what stayed behind.
  out.resize(out.capacity());
  OPENSSL_cleanse(out.data(), out.size());
  return secret;
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text, Base64Options options) {
  auto layout = check(text, options);
  if (!layout) return std::unexpected(layout.error());
  std::vector<std::uint8_t> out(layout->size);
  decode_into(text, options, *layout, out);
  return out;
}

std::expected<SecretBytes, Base64Error> base64_decode_secret(std::string_view text, Base64Options options) {
  auto layout = check(text, options);
  if (!layout) return std::unexpected(layout.error());
  SecretBytes out(layout->size);
  decode_into(text, options, *layout, out.span());
  return out;
}

}  // namespace mw::security
