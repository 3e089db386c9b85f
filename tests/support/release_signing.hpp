#pragma once

// Ed25519 keys that sign builds the way a publisher does, for the updater's
// tests: the committed test key (tests/fixtures/update/signing_key.pem), or
// a fresh one made by the test. Failures of OpenSSL fail the test.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/security/integrity.hpp"

namespace mw::test {

class SigningKey {
 public:
  // A key of its own, made now.
  static SigningKey generate() {
    EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    EXPECT_NE(made, nullptr);
    return SigningKey(made);
  }

  // The private key of a PEM file.
  static SigningKey from_pem_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr) << path;
    EVP_PKEY* read = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr) std::fclose(file);
    EXPECT_NE(read, nullptr) << path;
    return SigningKey(read);
  }

  // The signature of `data`, 128 lower-case hexadecimal digits.
  std::string sign_hex(std::string_view data) const {
    unsigned char signature[64] = {};
    std::size_t length = sizeof signature;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool signed_ok = key_ && context &&
                           EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
                           EVP_DigestSign(context.get(), signature, &length,
                                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EXPECT_TRUE(signed_ok);
    return hex(signature, length);
  }

  // The raw public key, 64 lower-case hexadecimal digits.
  std::string public_key_hex() const {
    unsigned char raw[32] = {};
    std::size_t length = sizeof raw;
    EXPECT_TRUE(key_ && EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) == 1);
    return hex(raw, length);
  }

 private:
  explicit SigningKey(EVP_PKEY* key) : key_(key, &EVP_PKEY_free) {}

  static std::string hex(const unsigned char* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
      out += digits[bytes[i] >> 4];
      out += digits[bytes[i] & 0x0f];
    }
    return out;
  }

  std::shared_ptr<EVP_PKEY> key_;
};

// The lower-case hexadecimal SHA-256 of `data`, as a release records it.
inline std::string build_checksum(std::string_view data) {
  return security::sha256_hex(std::as_bytes(std::span(data.data(), data.size())));
}

}  // namespace mw::test
