#include "core/encryption/account_key.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace mw::encryption {
namespace {

// What the hash key is derived for, so that it is no other key's.
constexpr std::string_view content_hash_purpose = "marblewick note content hash v1";
// What a check value seals: known to every device, telling only the key.
constexpr std::string_view key_check_text = "marblewick account key check v1";

using Digest = std::array<unsigned char, 32>;

Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  Digest out{};
  unsigned int length = 0;
  // An empty key is a valid HMAC key; a null pointer is not.
  static constexpr std::uint8_t no_key = 0;
  const unsigned char* made =
      HMAC(EVP_sha256(), key.empty() ? &no_key : key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length);
  if (made == nullptr || length != out.size()) std::abort();
  return out;
}

}  // namespace

std::string keyed_content_hash(const EncryptionKey& key, std::string_view body) {
  Digest derived = hmac_sha256(key.bytes(), content_hash_purpose);
  const Digest hash = hmac_sha256(derived, body);
  OPENSSL_cleanse(derived.data(), derived.size());
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(hash.size() * 2);
  for (const unsigned char byte : hash) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0x0f]);
  }
  return hex;
}

Result<std::string> seal_key_check(const EncryptionKey& key) { return encrypt_to_text(key, key_check_text); }

bool opens_key_check(const EncryptionKey& key, std::string_view check) {
  auto opened = decrypt_from_text(key, check);
  return opened && std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()) == key_check_text;
}

}  // namespace mw::encryption
