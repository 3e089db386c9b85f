/*
 * Checks that a password and a salt become a key through Argon2id. Reference outputs pin the
 * algorithm, since a key derived differently would no longer open what was sealed before. The
 * other tests vary one input at a time, and walk through the refusals of bad costs and salts,
 * including which fault is named when there are several.
 */
#include "core/encryption/key_derivation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/encryption/low_cost.hpp"
#include "tests/core/encryption/test_bytes.hpp"

namespace mw::encryption {
namespace {

using test::bytes_of;
using test::to_hex;

// Exactly 22 bytes, the one length that derive_key accepts.
const std::vector<std::uint8_t> salt = bytes_of("marblewick-salt-22byte");

// Gives the key in hex, or the error in angle brackets. That can never equal an expected hex
// string, so a failed derivation shows its cause in the mismatch.
std::string derived_hex(std::string password, std::span<const std::uint8_t> salt_bytes,
                        const KeyDerivationParams& params) {
  auto key = derive_key(SecretString(std::move(password)), salt_bytes, params);
  return key ? to_hex(key->bytes()) : "<" + key.error().display() + ">";
}

TEST(KeyDerivationTest, MatchesTheReferenceArgon2idOutput) {
  // Computed by the reference implementation's command-line tool:
  //   echo -n 'correct horse battery staple' |
  //     argon2 marblewick-salt-22byte -id -v 13 -t 1 -k 256 -p 1 -l 32 -r
  EXPECT_EQ(derived_hex("correct horse battery staple", salt, {.memory_cost = 256, .time_cost = 1, .parallelism = 1}),
            "b5f11bf246f50214de630b17c1cf951e87f46434d3887e1d1c8fbe021a50c600");
  // ... -t 3 -k 1024 -p 4: the lanes are part of the result (the threads
  // that run them are not).
  EXPECT_EQ(derived_hex("correct horse battery staple", salt, {.memory_cost = 1024, .time_cost = 3, .parallelism = 4}),
            "445276e169b7181b24e652c31038f17bced6a3ff5339cbb2a45d442cd2ef07d2");
}

TEST(KeyDerivationTest, TheKeyDependsOnPasswordSaltAndCosts) {
  const KeyDerivationParams low = test::low_cost;
  const std::string base = derived_hex("password one", salt, low);
  EXPECT_EQ(derived_hex("password one", salt, low), base);
  EXPECT_NE(derived_hex("password two", salt, low), base);
  std::vector<std::uint8_t> other_salt = salt;
  // Index 21 is the last of the 22 bytes; a derivation that dropped the end of the salt would give
  // the same key here.
  other_salt[21] ^= 1;
  EXPECT_NE(derived_hex("password one", other_salt, low), base);
  EXPECT_NE(derived_hex("password one", salt, {.memory_cost = 64, .time_cost = 2, .parallelism = 1}), base);
  auto key = derive_key(SecretString("password one"), salt, low);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->usage_count(), 0u);
}

TEST(KeyDerivationTest, CostsAreCheckedInTheOrderOfThePartThenAgainstOurBounds) {
  struct Case {
    KeyDerivationParams params;
    const char* cause;
  };
  // The lower bounds come first, memory before time before lanes, then the most lanes, then our
  // own upper bounds. Memory must be at least 8 and at least 8 × parallelism: 31 is too small for
  // 4 lanes, which need 32. With 7, 0 and 0 all three are wrong and memory is named. In 32 bits 8
  // × 0x20000001 would wrap to 8 and pass. The last row gives 1024 KiB, above the 520 that 65
  // lanes need, so only the lane bound can fail.
  const Case cases[] = {
      {{.memory_cost = 7, .time_cost = 1, .parallelism = 1}, "memory cost is too small"},
      {{.memory_cost = 31, .time_cost = 1, .parallelism = 4}, "memory cost is too small"},
      {{.memory_cost = 7, .time_cost = 0, .parallelism = 0}, "memory cost is too small"},
      {{.memory_cost = 8, .time_cost = 0, .parallelism = 1}, "time cost is too small"},
      {{.memory_cost = 8, .time_cost = 1, .parallelism = 0}, "not enough threads"},
      {{.memory_cost = 0xFFFFFFFF, .time_cost = 1, .parallelism = 16'777'216}, "too many threads"},
      // 8 × parallelism does not wrap around.
      {{.memory_cost = 0xFFFFFFFF, .time_cost = 1, .parallelism = 0x20000001}, "memory cost is too small"},
      {{.memory_cost = 1'048'577, .time_cost = 1, .parallelism = 1}, "memory cost is too large (at most 1048576 KiB)"},
      {{.memory_cost = 0xFFFFFFFF, .time_cost = 1, .parallelism = 1}, "memory cost is too large (at most 1048576 KiB)"},
      {{.memory_cost = 64, .time_cost = 33, .parallelism = 1}, "time cost is too large (at most 32)"},
      {{.memory_cost = 1024, .time_cost = 1, .parallelism = 65}, "too many lanes (at most 64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    auto key = derive_key(SecretString("any password"), salt, c.params);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind(), ErrorKind::Encryption);
    // text() is the message without the "encryption error: " that display() puts in front.
    EXPECT_EQ(*key.error().text(), std::string("invalid argon2 params: ") + c.cause);
  }
  // The default costs must themselves pass the check.
  EXPECT_TRUE(check_params({}));
  EXPECT_TRUE(check_params({.memory_cost = 8, .time_cost = 1, .parallelism = 1}));
  // The upper bounds are inclusive, also all at once. Calling check_params alone avoids a
  // derivation that would need 1 GiB of memory.
  EXPECT_TRUE(
      check_params({.memory_cost = max_memory_cost, .time_cost = max_time_cost, .parallelism = max_parallelism}));
}

TEST(KeyDerivationTest, TheSaltMustHaveTwentyTwoBytes) {
  const KeyDerivationParams low = test::low_cost;
  // 21 and 23 lie on either side of the required 22: a longer salt is refused too, not cut to
  // size.
  for (std::size_t size : {0, 8, 21, 23}) {
    SCOPED_TRACE(size);
    auto key = derive_key(SecretString("any password"), std::vector<std::uint8_t>(size, 1), low);
    ASSERT_FALSE(key);
    EXPECT_EQ(*key.error().text(), "invalid salt: expected 22 bytes, got " + std::to_string(size));
  }
}

}  // namespace
}  // namespace mw::encryption
