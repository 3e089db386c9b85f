/*
 * Known digests are compared with the results of hashing a string, a byte vector and a stream, so
 * the three ways in have to agree. The stream is fed in pieces and used again after finish, which
 * shows that finishing returns it to its starting state. A last test checks that text variants
 * which look alike keep different hashes.
 */
#include "core/security/integrity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::security {
namespace {

TEST(SafeFileHashTest, KnownSha256Vectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The 56-byte input is the smallest size whose padding, at least nine bytes, spills into a
  // second 64-byte block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // The cut keeps a failure from printing a million characters.
    SCOPED_TRACE(c.input.substr(0, 16));
    EXPECT_EQ(compute_content_hash(c.input), c.digest);
    const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(c.input.data()),
                                       reinterpret_cast<const std::byte*>(c.input.data()) + c.input.size());
    EXPECT_EQ(sha256_hex(bytes), c.digest);

    // In uneven pieces, and then again from nothing.
    DigestStream stream;
    // A piece of 7777 bytes is 121 blocks and 33 bytes, so block boundaries fall inside pieces.
    // substr shortens the last piece, and empty input reaches finish without an update.
    for (std::size_t at = 0; at < c.input.size(); at += 7777) stream.update(std::string_view(c.input).substr(at, 7777));
    EXPECT_EQ(stream.finish(), c.digest);
    stream.update(c.input);
    EXPECT_EQ(stream.finish(), c.digest);
  }
}

// The FIPS 180 test vectors of SHA-1, which some publishers of large files
// list in place of SHA-256.
TEST(SafeFileHashTest, AStreamTakesSha1WhenAskedFor) {
  DigestStream stream(DigestAlgorithm::sha1);
  stream.update("a");
  stream.update("bc");
  EXPECT_EQ(stream.finish(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // This is the SHA-1 of no bytes: the reset drops the data but keeps the chosen algorithm.
  EXPECT_EQ(stream.finish(), "da39a3ee5e6b4b0d3255bfef95601890afd80709") << "empty after a finish";
}

TEST(SafeFileHashTest, NothingIsNormalisedBeforeHashing) {
  const std::string base = "# Note\nbody";
  // The explicit size 12 keeps the trailing NUL, which a plain C string constructor would drop,
  // leaving the variant equal to base.
  const std::string variants[] = {base + "\n", "# Note\r\nbody", "\xEF\xBB\xBF" + base,
                                  std::string("# Note\nbody\0", 12)};
  for (const std::string& variant : variants) {
    EXPECT_NE(compute_content_hash(variant), compute_content_hash(base)) << variant;
  }
}

}  // namespace
}  // namespace mw::security
