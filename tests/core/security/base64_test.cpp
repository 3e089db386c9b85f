/*
 * These tests pin the Base64 encoder and decoder to fixed text and byte pairs, then to round trips
 * over growing inputs. Plain and secret variants run on the same cases, so both have to agree on
 * what they produce and what they refuse. Decoding returns either bytes or an error with a kind
 * and an offset, and the tables of bad input check both parts. The later tests repeat this with
 * options that switch the alphabet or make padding optional.
 */
#include "core/security/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace mw::security {
namespace {

// The view made from a C string ends at its first NUL, so inputs with embedded NULs have to be
// built as vectors instead.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
// A span has no operator==, so the secret's bytes are copied into a vector that the assertions can
// compare and print.
std::vector<std::uint8_t> copy_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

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
    // The ASSERT has to come before the dereference, because a failed result holds an error and no
    // bytes.
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error().describe();
    EXPECT_EQ(*decoded, bytes_of(plain));
    auto secret = base64_decode_secret(encoded);
    ASSERT_TRUE(secret);
    EXPECT_EQ(copy_of(secret->span()), bytes_of(plain));
  }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
  std::vector<std::uint8_t> bytes;
  // The vector grows by one byte at the end of each pass, so its size equals length and the first
  // pass covers empty input. Every remainder modulo three comes up, and with it each amount of
  // padding.
  for (int length = 0; length <= 70; ++length) {
    SCOPED_TRACE(length);
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), base64_encoded_length(bytes.size()));
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << back.error().describe();
    EXPECT_EQ(*back, bytes);
    // The cast wraps modulo 256: length 0 adds 201, length 1 adds 238, and length 2 adds 275 - 256
    // = 19.
    bytes.push_back(static_cast<std::uint8_t>(length * 37 + 201));
  }
  // The loop above stops at 70 bytes and cannot hold all values. Here 256 bytes make 85 full
  // groups and one left over, which also exercises the padding.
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
  // Length is judged first, so "Zm9v Zm8=" with nine characters reports a length fault at offset 0
  // and not its space at offset 4. Offsets count bytes from zero. In "Zh==" the symbol h is 33,
  // binary 100001, whose low four bits belong to no byte and must be zero; g, 32, passes. An "="
  // is a padding fault in the last group, but an invalid character in an earlier one.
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
    // For the secret variant only the refusal is checked, not its kind or offset.
    EXPECT_FALSE(base64_decode_secret(c.text));
  }
}

// A length fault concerns the whole text, so its description carries no offset.
TEST(Base64Test, FaultsNameAnOffsetAndNeverTheCharacter) {
  EXPECT_EQ(base64_decode("Zm9v!Zm9").error().describe(), "invalid character at offset 4");
  EXPECT_EQ(base64_decode("Zh==").error().describe(), "invalid last symbol at offset 1");
  EXPECT_EQ(base64_decode("Z===").error().describe(), "invalid padding at offset 1");
  EXPECT_EQ(base64_decode("abc").error().describe(), "invalid length");
}

// Fields left out of these initialisers keep their defaults: the standard alphabet and required
// padding. This set therefore still insists on "=".
constexpr Base64Options url_safe{.alphabet = Base64Alphabet::UrlSafe};
constexpr Base64Options lenient{.padding = Base64Padding::Optional};
constexpr Base64Options url_safe_lenient{.alphabet = Base64Alphabet::UrlSafe, .padding = Base64Padding::Optional};

TEST(Base64Test, TheUrlSafeAlphabetAndTheOptionalPaddingRoundTrip) {
  // Split into six bits, these bytes give 62, 63, 62, 63, so the two symbols that differ between
  // the alphabets each appear twice and no padding is involved.
  const std::vector<std::uint8_t> both_symbols = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64_encode(both_symbols), "+/+/");
  EXPECT_EQ(base64_encode(both_symbols, url_safe), "-_-_");
  EXPECT_EQ(base64_encode(bytes_of("f"), url_safe), "Zg==");
  // Optional padding also changes the encoder, which then writes no "=" at all.
  EXPECT_EQ(base64_encode(bytes_of("f"), url_safe_lenient), "Zg");
  EXPECT_EQ(base64_encode_secret(bytes_of("fo"), lenient).expose(), "Zm8");

  std::vector<std::uint8_t> bytes;
  for (int length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    for (const Base64Options options : {url_safe, lenient, url_safe_lenient}) {
      const std::string text = base64_encode(bytes, options);
      // The predicted length depends on the options too: one byte takes four characters with
      // padding and two without.
      EXPECT_EQ(text.size(), base64_encoded_length(bytes.size(), options));
      auto back = base64_decode(text, options);
      ASSERT_TRUE(back) << back.error().describe();
      EXPECT_EQ(*back, bytes);
    }
    bytes.push_back(static_cast<std::uint8_t>(length * 53 + 7));
  }
}

TEST(Base64Test, OptionalPaddingTakesItInFullShortenedOrLeftOut) {
  for (const char* text : {"Zg", "Zg=", "Zg==", "Zm8", "Zm8=", "Zm9v", ""}) {
    SCOPED_TRACE(text);
    auto decoded = base64_decode(text, lenient);
    ASSERT_TRUE(decoded) << decoded.error().describe();
    // Encoding again gives the input cut at its first "=". Without one, find returns npos and
    // substr keeps the whole text.
    EXPECT_EQ(base64_encode(*decoded, lenient), std::string(text).substr(0, std::string(text).find('=')));
  }
  using Kind = Base64Error::Kind;
  struct Case {
    const char* text;
    Base64Options options;
    Base64Error error;
  };
  // Symbols are counted without the "=" here: "Z=" has one symbol, six bits, too few for a byte,
  // and so fails on length. Surplus padding is reported at the first "=", not at the extra one:
  // "Zm8==" gives 3.
  const Case cases[] = {
      {"Z", lenient, {Kind::InvalidLength, 0}},  // a lone symbol
      {"Zm9vZ", lenient, {Kind::InvalidLength, 0}},
      {"Z=", lenient, {Kind::InvalidLength, 0}},
      {"Zm8==", lenient, {Kind::InvalidPadding, 3}},  // more "=" than the group lacks
      {"Zm9v=", lenient, {Kind::InvalidPadding, 4}},
      {"Zm9v==", lenient, {Kind::InvalidPadding, 4}},
      {"Zg===", lenient, {Kind::InvalidPadding, 2}},
      {"Zh", lenient, {Kind::InvalidLastSymbol, 1}},
      {"Zm9", lenient, {Kind::InvalidLastSymbol, 2}},
      {"Zg=a", lenient, {Kind::InvalidPadding, 2}},
      {"Zm 8", lenient, {Kind::InvalidCharacter, 2}},
      {"-_8", lenient, {Kind::InvalidCharacter, 0}},           // URL-safe symbols in the standard alphabet
      {"+/8", url_safe_lenient, {Kind::InvalidCharacter, 0}},  // and the reverse
      {"-_+/", url_safe, {Kind::InvalidCharacter, 2}},
      {"Zg", url_safe, {Kind::InvalidLength, 0}},  // the padding still required
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = base64_decode(c.text, c.options);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error) << decoded.error().describe();
    EXPECT_FALSE(base64_decode_secret(c.text, c.options));
  }
  // The symbols 62, 63, 60 hold 18 bits: 0xFB, 0xFF and two zero bits that are dropped. The
  // parentheses keep the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(copy_of(base64_decode_secret("-_8", url_safe_lenient)->span()), (std::vector<std::uint8_t>{0xFB, 0xFF}));
}

}  // namespace
}  // namespace mw::security
