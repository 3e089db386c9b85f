/*
 * Checks base64 in both directions: fixed pairs, round trips of generated bytes, and a table of
 * malformed texts that must each give one exact error. The plain functions and the ones that
 * return secret storage are run on the same pairs and refusals, so the two paths cannot drift
 * apart. Decoding must be strict, so that one byte string has just one accepted text.
 */
#include "core/encryption/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/encryption/test_bytes.hpp"

namespace mw::encryption {
namespace {

using test::bytes_of;

TEST(Base64Test, EncodesTheRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_encode_secret(bytes_of(plain)).expose(), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error().describe();
    EXPECT_EQ(*decoded, bytes_of(plain));
    auto secret = base64_decode_secret(encoded);
    ASSERT_TRUE(secret);
    EXPECT_EQ(test::copy_of(secret->span()), bytes_of(plain));
  }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
  // The buffer grows by one byte at the end of each pass, so a pass sees exactly `length` bytes,
  // from none to 70. That covers the three endings: no padding, one "=" and two.
  std::vector<std::uint8_t> bytes;
  for (int length = 0; length <= 70; ++length) {
    SCOPED_TRACE(length);
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), base64_encoded_length(bytes.size()));
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << back.error().describe();
    EXPECT_EQ(*back, bytes);
    // The cast wraps modulo 256: the first bytes are 201, 238, then 275 - 256 = 19. As 37 is odd,
    // no value repeats within these lengths, so swapped or lost bytes would show.
    bytes.push_back(static_cast<std::uint8_t>(length * 37 + 201));
  }
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(*base64_decode(base64_encode(all)), all);
  // Both symbols outside the letters and digits are the standard ones.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, RefusesEverythingButCanonicalText) {
  using Kind = Base64Error::Kind;
  struct Case {
    const char* text;
    Base64Error error;
  };
  // Length is judged first: a text whose size is no multiple of four gives InvalidLength at offset
  // 0, whatever characters it holds. In "Zh==", "h" is 33, binary 100001, and its low four bits
  // belong to no byte, so they must be zero as in "g" (32). Offsets count bytes, not characters.
  const Case cases[] = {
      {"Zg", {Kind::InvalidLength, 0}},   // padding removed
      {"Zg=", {Kind::InvalidLength, 0}},  // one "=" short
      {"Zm8", {Kind::InvalidLength, 0}},
      {"Zg==\n", {Kind::InvalidLength, 0}},    // a trailing line feed
      {"Zh==", {Kind::InvalidLastSymbol, 1}},  // non-zero trailing bits
      {"Zm9=", {Kind::InvalidLastSymbol, 2}},
      {"Z===", {Kind::InvalidPadding, 1}},
      {"====", {Kind::InvalidPadding, 0}},
      {"Zg=a", {Kind::InvalidPadding, 2}},        // "=" before the last symbol
      {"Zg==Zm8=", {Kind::InvalidCharacter, 2}},  // padding inside the text
      {"Zm9v Zm8=", {Kind::InvalidLength, 0}},
      {"Zm9vZm8 ", {Kind::InvalidCharacter, 7}},  // a space where "=" belongs
      {" Zm8", {Kind::InvalidCharacter, 0}},
      {"Zm9v\nZm8=", {Kind::InvalidLength, 0}},
      {"Zm\r\n", {Kind::InvalidCharacter, 2}},
      {"-_8=", {Kind::InvalidCharacter, 0}},  // the URL-safe alphabet
      {"Zm9v\xC3\xA9Zm", {Kind::InvalidCharacter, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error) << decoded.error().describe();
    EXPECT_FALSE(base64_decode_secret(c.text));
  }
}

TEST(Base64Test, FaultsNameAnOffsetAndNeverTheCharacter) {
  // The message gives the position alone, so a fault in a secret text does not repeat part of it.
  // A wrong length has no position, and its message leaves the offset out.
  EXPECT_EQ(base64_decode("Zm9v!Zm9").error().describe(), "invalid character at offset 4");
  EXPECT_EQ(base64_decode("Zh==").error().describe(), "invalid last symbol at offset 1");
  EXPECT_EQ(base64_decode("Z===").error().describe(), "invalid padding at offset 1");
  EXPECT_EQ(base64_decode("abc").error().describe(), "invalid length");
}

}  // namespace
}  // namespace mw::encryption
