/*
 * Hashes bytes through OpenSSL's EVP interface, in one call for a whole buffer or piece by piece
 * through a context that the stream object owns from construction to destruction. Both ways end in
 * the same hex conversion, so with SHA-256 the same bytes give the same text however they were
 * split. A library failure aborts, so callers have no error to handle.
 */
#include "core/security/integrity.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace mw::security {
namespace {

std::string digest_hex(const unsigned char* digest, unsigned int digest_length) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest_length);
  for (unsigned int i = 0; i < digest_length; ++i) {
    // High half first: byte 0x3A becomes "3" and then "a".
    hex.push_back(hex_digits[digest[i] >> 4]);
    hex.push_back(hex_digits[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace

std::string sha256_hex(std::span<const std::byte> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  // A wrong or empty hash would pass for a real one in conflict checks, so
  // an impossible library failure is fatal.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  return digest_hex(digest, digest_length);
}

namespace {

const evp_md_st* digest_of_algorithm(DigestAlgorithm algorithm) {
  return algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
}

}  // namespace

DigestStream::DigestStream(DigestAlgorithm algorithm) : algorithm_(algorithm), context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, digest_of_algorithm(algorithm_), nullptr) != 1) std::abort();
}

DigestStream::~DigestStream() { EVP_MD_CTX_free(context_); }

void DigestStream::update(std::span<const std::byte> bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) std::abort();
}

std::string DigestStream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  // A finalised context takes no more data until it is initialised again, so both steps happen
  // here and the next update starts a new digest with the same algorithm.
  if (EVP_DigestFinal_ex(context_, digest, &digest_length) != 1 ||
      EVP_DigestInit_ex(context_, digest_of_algorithm(algorithm_), nullptr) != 1) {
    std::abort();
  }
  return digest_hex(digest, digest_length);
}

std::string compute_content_hash(std::string_view text) {
  return sha256_hex(std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace mw::security
