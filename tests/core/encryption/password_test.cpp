#include "core/encryption/password.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mw::encryption {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

void expect_refused(std::string_view password, std::string_view message) {
  auto checked = validate_encryption_password(password);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind(), ErrorKind::Validation);
  EXPECT_EQ(*checked.error().text(), message);
}

TEST(EncryptionPasswordTest, EmptyIsItsOwnRefusal) { expect_refused("", "Password cannot be empty"); }

TEST(EncryptionPasswordTest, TwelveAsciiCharactersAreEnough) {
  expect_refused("abcdefghijk", "Password must be at least 12 characters");
  EXPECT_TRUE(validate_encryption_password("abcdefghijkl"));
  // White space counts like anything else.
  EXPECT_TRUE(validate_encryption_password(std::string(12, ' ')));
}

TEST(EncryptionPasswordTest, CountsUserPerceivedCharactersNotBytesOrCodePoints) {
  // "e" with a combining acute accent: two code points, three bytes, one
  // character.
  const std::string accented = "e\xCC\x81";
  EXPECT_TRUE(validate_encryption_password(repeat(accented, 12)));
  expect_refused(repeat(accented, 11), "Password must be at least 12 characters");

  // Eleven emoji take 44 bytes and are still eleven characters.
  const std::string thumbs = "\xF0\x9F\x91\x8D";
  expect_refused(repeat(thumbs, 11), "Password must be at least 12 characters");
  EXPECT_TRUE(validate_encryption_password(repeat(thumbs, 12)));

  // A family joined by zero-width joiners is one character.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(count_grapheme_clusters(family), 1u);
  expect_refused(repeat(family, 11), "Password must be at least 12 characters");
  EXPECT_EQ(count_grapheme_clusters("ab\r\ncd"), 5u);  // CR LF is one cluster
  // A flag is two regional indicators and one character.
  EXPECT_EQ(count_grapheme_clusters("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u);
}

TEST(EncryptionPasswordTest, TheRefusalNeverShowsThePassword) {
  auto checked = validate_encryption_password("hunter2");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().display().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace mw::encryption
