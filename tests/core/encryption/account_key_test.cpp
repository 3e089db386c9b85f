#include "core/encryption/account_key.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/security/integrity.hpp"
#include "core/security/secret_bytes.hpp"

namespace mw::encryption {
namespace {

EncryptionKey counting_key() {
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return EncryptionKey(SecretBytes::copy_of(bytes));
}

// Every device that holds the key must make the same hash of a text, build
// after build: the cloud keeps it, and peers compare it with their own.
TEST(KeyedContentHash, IsTheFixedConstructionUnderTheKey) {
  const EncryptionKey key = counting_key();
  EXPECT_EQ(keyed_content_hash(key, "the plan\n"), "9527b002f90a2508a916320f0981c09580b4d1bbd0f47d98a171bd3e65a456ed");
  EXPECT_EQ(keyed_content_hash(key, ""), "11ccb287ca22973c8c9960cf75ab1b2ba14d4dbf6068b474d9533a53a94e410a");
}

TEST(KeyedContentHash, TellsEqualTextsUnderOneKeyAndNothingWithoutIt) {
  const EncryptionKey key = EncryptionKey::generate();
  const EncryptionKey other = EncryptionKey::generate();
  const std::string hash = keyed_content_hash(key, "the plan\n");
  EXPECT_EQ(hash.size(), 64U);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(keyed_content_hash(key, "the plan\n"), hash);
  EXPECT_NE(keyed_content_hash(key, "the plan!\n"), hash);
  // A guess of the text, hashed without the key, matches nothing.
  EXPECT_NE(security::compute_content_hash("the plan\n"), hash);
  EXPECT_NE(keyed_content_hash(other, "the plan\n"), hash);
}

TEST(KeyCheck, OpensOnlyUnderTheKeyThatMadeIt) {
  const EncryptionKey key = EncryptionKey::generate();
  auto check = seal_key_check(key);
  ASSERT_TRUE(check) << check.error().display();
  EXPECT_TRUE(opens_key_check(key, *check));
  EXPECT_FALSE(opens_key_check(EncryptionKey::generate(), *check));
  // Another text sealed under the key is no check value of it.
  auto other_text = encrypt_to_text(key, "a note's text");
  ASSERT_TRUE(other_text);
  EXPECT_FALSE(opens_key_check(key, *other_text));
  EXPECT_FALSE(opens_key_check(key, ""));
  EXPECT_FALSE(opens_key_check(key, "not base64 at all"));
  // Two check values of one key differ: each is sealed afresh.
  auto again = seal_key_check(key);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *check);
}

}  // namespace
}  // namespace mw::encryption
