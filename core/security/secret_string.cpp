#include "core/security/secret_string.hpp"

#include <openssl/crypto.h>

namespace mw {

SecretString SecretString::copy_of(std::string_view text) {
  SecretString out;
  out.value_.assign(text);
  return out;
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) {
    wipe();
    value_ = other.value_;
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    value_ = std::move(other.value_);
    other.wipe();
  }
  return *this;
}

void SecretString::wipe() noexcept {
  // Clear the whole buffer, not just the used part: a moved-from or shrunk
  // string may still hold old bytes beyond its size.
  value_.resize(value_.capacity());
  if (!value_.empty()) OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
}

bool operator==(const SecretString& a, const SecretString& b) noexcept {
  if (a.value_.size() != b.value_.size()) return false;
  return CRYPTO_memcmp(a.value_.data(), b.value_.data(), a.value_.size()) == 0;
}

}  // namespace mw
