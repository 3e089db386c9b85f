/*
 * Checks the sealing of content with AES-256-GCM, from published vectors to the limit on how often
 * one key may seal. A sealed value is the nonce, the ciphertext and the tag in one run of bytes;
 * the text form is its base64. Sealing checks the size, takes one use from the key's counter and
 * then encrypts; opening takes no use. Errors fall into kinds that callers can tell apart: input
 * that cannot be a sealed value is corrupted, while a tag that does not verify is a wrong key. The
 * counter is shared by the threads that use a key, so the last tests run it under contention.
 */
#include "core/encryption/content_encryption.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/security/base64.hpp"
#include "tests/core/encryption/test_bytes.hpp"

namespace mw::encryption {
namespace {

using test::bytes_of;
using test::from_hex;
using test::to_hex;

// ---- published vectors ------------------------------------------------------
// The AES-256 test cases 13 to 16 of McGrew and Viega, "The Galois/Counter
// Mode of Operation (GCM)", as NIST's GCM validation also uses them. Test
// case 16 authenticates additional data, which the product never passes.

// The vectors' own nonce in place of fresh random bytes.
class FixedNonce final : public NonceSource {
 public:
  // Takes the whole nonce, which must be exactly nonce_length bytes: fill() copies as many bytes
  // as are stored here into a span of that fixed size. The vector test asserts the length before
  // it builds one.
  explicit FixedNonce(std::vector<std::uint8_t> nonce) : nonce_(std::move(nonce)) {}
  // Gives the same bytes on each call. GCM loses its protection when a nonce repeats under one
  // key, so this suits only a key that seals once, as in the vector test.
  void fill(std::span<std::uint8_t, nonce_length> nonce) const override {
    std::copy(nonce_.begin(), nonce_.end(), nonce.begin());
  }

 private:
  std::vector<std::uint8_t> nonce_;
};

// One vector, with its byte strings in hex. The nonce is 12 bytes, the tag 16, and the ciphertext
// is as long as the plaintext, because GCM adds no padding.
struct GcmVector {
  const char* name;
  const char* key;
  const char* plaintext;
  const char* additional_data;
  const char* nonce;
  const char* ciphertext;
  const char* tag;
};

constexpr const char* feffe_key = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* long_plaintext =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr const char* long_ciphertext =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
    "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";

// Test case 16 has the key, the nonce and the first 60 bytes of the plaintext of case 15, so its
// ciphertext is the first 60 bytes of that one too; the tag differs. Keep the order: a later test
// picks case 16 by its index, 3.
const GcmVector gcm_vectors[] = {
    {"test case 13", "0000000000000000000000000000000000000000000000000000000000000000", "", "",
     "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"test case 14", "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "", "000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"test case 15", feffe_key, long_plaintext, "", "cafebabefacedbaddecaf888", long_ciphertext,
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"test case 16", feffe_key,
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2", "cafebabefacedbaddecaf888",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(ContentEncryptionTest, SealsThePublishedGcmVectors) {
  for (const GcmVector& v : gcm_vectors) {
    SCOPED_TRACE(v.name);
    // A new key for each vector keeps the expected use count at 1 and the fixed nonce from being
    // used twice under one key object.
    const EncryptionKey key(test::secret_from_hex(v.key));
    ASSERT_EQ(from_hex(v.nonce).size(), nonce_length);
    auto sealed = encrypt(key, from_hex(v.plaintext), FixedNonce(from_hex(v.nonce)), from_hex(v.additional_data));
    ASSERT_TRUE(sealed) << sealed.error();
    // Pins the stored layout as well as the cipher: a change in the order of the three parts would
    // make values sealed earlier impossible to open.
    EXPECT_EQ(to_hex(*sealed), std::string(v.nonce) + v.ciphertext + v.tag);
    EXPECT_EQ(key.usage_count(), 1u);

    auto opened = decrypt(key, *sealed, from_hex(v.additional_data));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(to_hex(*opened), v.plaintext);
  }
}

TEST(ContentEncryptionTest, OpensTheVectorsWithoutAdditionalDataThroughTheProductPath) {
  // Test cases 13 to 15 have no additional data: exactly what `decrypt`
  // opens, nonce ‖ ciphertext ‖ tag.
  for (const GcmVector& v : gcm_vectors) {
    // The string_view makes this a comparison of characters; two const char pointers would be
    // compared by address.
    if (std::string_view(v.additional_data) != "") continue;
    SCOPED_TRACE(v.name);
    const EncryptionKey key(test::secret_from_hex(v.key));
    auto opened = decrypt(key, from_hex(std::string(v.nonce) + v.ciphertext + v.tag));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(to_hex(*opened), v.plaintext);
  }
  // Test case 16's tag covers its additional data: without it the tag does
  // not verify.
  const GcmVector& v = gcm_vectors[3];
  const EncryptionKey key(test::secret_from_hex(v.key));
  auto opened = decrypt(key, from_hex(std::string(v.nonce) + v.ciphertext + v.tag));
  ASSERT_FALSE(opened);
  // GCM has a single check, the tag. It cannot tell a wrong key from altered data or missing
  // additional data, so all of these come back as the wrong-key kind.
  EXPECT_EQ(opened.error().kind(), ErrorKind::DecryptionWrongKey);
}

// ---- the sealed form ------------------------------------------------------------

TEST(ContentEncryptionTest, GeneratedKeysAreFreshAndUnused) {
  const EncryptionKey a = EncryptionKey::generate();
  const EncryptionKey b = EncryptionKey::generate();
  EXPECT_EQ(a.bytes().size(), key_length);
  EXPECT_EQ(a.usage_count(), 0u);
  EXPECT_NE(test::copy_of(a.bytes()), test::copy_of(b.bytes()));
}

TEST(ContentEncryptionTest, EmptyPlaintextGivesTwentyEightBytesAndFortyCharacters) {
  const EncryptionKey key = EncryptionKey::generate();
  auto sealed = encrypt(key, std::string_view());
  ASSERT_TRUE(sealed) << sealed.error();
  // 12 bytes of nonce and 16 of tag around no ciphertext: 28 is the smallest sealed value there
  // can be.
  EXPECT_EQ(sealed->size(), 28u);
  auto opened = decrypt(key, *sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->empty());

  auto text = encrypt_to_text(key, "");
  ASSERT_TRUE(text);
  // 28 bytes are nine groups of three and one byte over, so ten groups of four characters, the
  // last ending in "==".
  EXPECT_EQ(text->size(), 40u);
  EXPECT_TRUE(text->ends_with("==")) << *text;
  auto back = decrypt_from_text(key, *text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->empty());

  // The same value without its padding is refused by the decoder.
  const std::string unpadded = text->substr(0, 38);
  // The decoder of the security namespace must refuse the 38 characters as well, not just the one
  // behind decrypt_from_text. There the text fails before any tag is checked, hence corrupted and
  // not wrong key.
  EXPECT_FALSE(security::base64_decode(unpadded));
  auto refused = decrypt_from_text(key, unpadded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::DecryptionCorrupted);
}

TEST(ContentEncryptionTest, SameTextTwiceGivesTwoSealedFormsThatBothOpen) {
  const EncryptionKey key = EncryptionKey::generate();
  auto first = encrypt(key, "# A note\n\nwith some text");
  auto second = encrypt(key, "# A note\n\nwith some text");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // The first 12 bytes are the nonce. It must be drawn afresh for each sealing, since two texts
  // sealed with the same key and nonce would reveal how they differ.
  EXPECT_NE(std::vector(first->begin(), first->begin() + 12), std::vector(second->begin(), second->begin() + 12));
  EXPECT_EQ(*decrypt(key, *first), bytes_of("# A note\n\nwith some text"));
  EXPECT_EQ(*decrypt(key, *second), bytes_of("# A note\n\nwith some text"));
  // Two sealings and two openings leave the count at 2, so only sealing uses up a key.
  EXPECT_EQ(key.usage_count(), 2u);
}

TEST(ContentEncryptionTest, TenMebibytesAreTheLargestPlaintext) {
  const EncryptionKey key = EncryptionKey::generate();
  const std::vector<std::uint8_t> largest(max_plaintext_length, 0x41);
  auto sealed = encrypt(key, largest);
  ASSERT_TRUE(sealed) << sealed.error();
  // The limit is inclusive and applies to the plaintext; the sealed value may exceed it by the 28
  // bytes of nonce and tag.
  EXPECT_EQ(sealed->size(), max_plaintext_length + 28);
  EXPECT_EQ(key.usage_count(), 1u);

  const std::vector<std::uint8_t> too_large(max_plaintext_length + 1, 0x41);
  auto refused = encrypt(key, too_large);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Encryption);
  EXPECT_EQ(refused.error().display(), "encryption error: content too large (max 10 MiB)");
  // Still 1: content that is too large is refused before a use is taken.
  EXPECT_EQ(key.usage_count(), 1u);
}

TEST(ContentEncryptionTest, ShortInputIsCorruptAndABadTagIsAWrongKey) {
  const EncryptionKey key = EncryptionKey::generate();
  // 27 bytes is one short of a nonce and a tag, so nothing could be verified. At 28, below, the
  // form is possible and the answer comes from the tag.
  for (std::size_t size : {0, 1, 12, 27}) {
    SCOPED_TRACE(size);
    auto opened = decrypt(key, std::vector<std::uint8_t>(size, 7));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), ErrorKind::DecryptionCorrupted);
  }
  auto opened = decrypt(key, std::vector<std::uint8_t>(28, 7));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), ErrorKind::DecryptionWrongKey);
}

TEST(ContentEncryptionTest, AnySingleBitFlipIsAWrongKey) {
  const EncryptionKey key = EncryptionKey::generate();
  auto sealed = encrypt(key, "secret note");
  ASSERT_TRUE(sealed);
  // Nonce, ciphertext and tag, every bit of each.
  for (std::size_t byte = 0; byte < sealed->size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy for each flip, so that exactly one bit differs. "secret note" has 11 bytes,
      // which makes 12 + 11 + 16 = 39 bytes and 312 altered values.
      std::vector<std::uint8_t> altered = *sealed;
      altered[byte] ^= static_cast<std::uint8_t>(1 << bit);
      auto opened = decrypt(key, altered);
      ASSERT_FALSE(opened) << "byte " << byte << " bit " << bit;
      ASSERT_EQ(opened.error().kind(), ErrorKind::DecryptionWrongKey) << "byte " << byte << " bit " << bit;
    }
  }
  auto other = decrypt(EncryptionKey::generate(), *sealed);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind(), ErrorKind::DecryptionWrongKey);
  // The untouched value still opens, so the failures above come from the flips and the other key.
  EXPECT_EQ(*decrypt(key, *sealed), bytes_of("secret note"));
}

TEST(ContentEncryptionTest, AKeyOfAnotherLengthIsRefusedAndItsUseGivenBack) {
  // The constructor accepts a key of any length; the length is checked when the key is used.
  const EncryptionKey key(SecretBytes(16));
  auto sealed = encrypt(key, "text");
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error().display(), "encryption error: invalid key: key must be 32 bytes, got 16");
  // The failed call must not cost a use, so the count is back at zero.
  EXPECT_EQ(key.usage_count(), 0u);
  auto opened = decrypt(key, std::vector<std::uint8_t>(40, 0));
  ASSERT_FALSE(opened);
  // The 40 bytes are long enough to be a sealed value, so it is the key's length that fails here.
  // That is reported as corrupted, because no tag was ever compared.
  EXPECT_EQ(opened.error().kind(), ErrorKind::DecryptionCorrupted);
}

// ---- the usage limit ---------------------------------------------------------------

SecretBytes fresh_key_bytes() {
  // Raw bytes for the constructor that also takes a starting count; generate() would begin at
  // zero.
  SecretBytes bytes(key_length);
  fill_random(bytes.span());
  return bytes;
}

TEST(ContentEncryptionTest, TheLastAllowedUseSucceedsAndTheNextIsRefused) {
  // Starting one below the limit reaches it with a single sealing.
  const EncryptionKey key(fresh_key_bytes(), key_usage_limit - 1);
  auto last = encrypt(key, "last");
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(key.usage_count(), key_usage_limit);

  auto refused = encrypt(key, "one too many");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::KeyUsageLimitExceeded);
  EXPECT_EQ(refused.error().display(), "key usage limit exceeded - rotation required");
  // A refused call leaves the count at the limit, so repeated attempts cannot push it further.
  EXPECT_EQ(key.usage_count(), key_usage_limit);
  // Opening goes on working.
  EXPECT_EQ(*decrypt(key, *last), bytes_of("last"));
  // The size check comes first and leaves the count alone.
  auto too_large = encrypt(key, std::vector<std::uint8_t>(max_plaintext_length + 1));
  EXPECT_EQ(too_large.error().kind(), ErrorKind::Encryption);
}

TEST(ContentEncryptionTest, ConcurrentEncryptionsCountExactly) {
  const EncryptionKey key = EncryptionKey::generate();
  constexpr int threads = 8;
  constexpr int each = 500;
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    // The threads hold references to the key and the failure counter on this stack frame, so they
    // must be joined before either is read or goes out of scope.
    workers.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        if (!encrypt(key, "concurrent")) ++failures;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 × 500 = 4000. An increment that was not atomic could lose updates and end below that.
  EXPECT_EQ(key.usage_count(), static_cast<std::uint64_t>(threads * each));
}

TEST(ContentEncryptionTest, ConcurrentEncryptionsNearTheLimitNeverPassIt) {
  constexpr std::uint64_t room = 100;
  // Room for 100 sealings, with 8 × 40 = 320 attempts. If the check and the increment were two
  // separate steps, several threads could pass the check at 99 and go over the limit together.
  const EncryptionKey key(fresh_key_bytes(), key_usage_limit - room);
  std::atomic<std::uint64_t> successes{0};
  std::atomic<std::uint64_t> refusals{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        auto sealed = encrypt(key, "x");
        if (sealed) {
          // An error of any other kind is counted on neither side, so the exact sums below would
          // expose it.
          ++successes;
        } else if (sealed.error().kind() == ErrorKind::KeyUsageLimitExceeded) {
          ++refusals;
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(successes.load(), room);
  // 320 - 100 = 220 attempts must be turned away.
  EXPECT_EQ(refusals.load(), 8 * 40 - room);
  EXPECT_EQ(key.usage_count(), key_usage_limit);
}

TEST(ContentEncryptionTest, MovingAKeyKeepsItsBytesAndCount) {
  EncryptionKey key = EncryptionKey::generate();
  ASSERT_TRUE(encrypt(key, "a"));
  // Copied before the move, since the old key is not to be read afterwards. The count has to
  // travel with the bytes: a moved key that began again at zero could seal past its limit.
  const std::vector<std::uint8_t> bytes = test::copy_of(key.bytes());
  EncryptionKey moved = std::move(key);
  EXPECT_EQ(test::copy_of(moved.bytes()), bytes);
  EXPECT_EQ(moved.usage_count(), 1u);
}

}  // namespace
}  // namespace mw::encryption
