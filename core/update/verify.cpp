#include "core/update/verify.hpp"

#include <fmt/core.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/security/integrity.hpp"

namespace mw::update {
namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::expected<std::vector<unsigned char>, std::string> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(fmt::format("odd number of digits ({})", text.size()));
  std::vector<unsigned char> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) {
      const std::size_t at = high < 0 ? i : i + 1;
      const auto byte = static_cast<unsigned char>(text[at]);
      return std::unexpected(byte >= 0x20 && byte < 0x7f
                                 ? fmt::format("invalid character '{}' at position {}", text[at], at)
                                 : fmt::format("invalid byte 0x{:02x} at position {}", byte, at));
    }
    out.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return out;
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// The last OpenSSL reason, and the queue emptied so that no later caller
// sees it.
std::string openssl_reason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "rejected by the crypto library";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : fmt::format("error {:#x}", code);
}

Error invalid(std::string text) { return Error::invalid_signature(std::move(text)); }

}  // namespace

Result<void> verify_checksum(std::string_view data, std::string_view expected) {
  std::string actual = security::sha256_hex(std::as_bytes(std::span(data.data(), data.size())));
  if (actual != expected) return std::unexpected(Error::checksum_mismatch(std::string(expected), std::move(actual)));
  return {};
}

Result<void> verify_signature(std::string_view data, std::string_view signature_hex, std::string_view public_key_hex) {
  auto key_bytes = decode_hex(public_key_hex);
  if (!key_bytes) return std::unexpected(invalid("Invalid public key format: " + key_bytes.error()));
  if (key_bytes->size() != 32) return std::unexpected(invalid("Public key must be 32 bytes"));
  const std::unique_ptr<EVP_PKEY, KeyDeleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_bytes->data(), key_bytes->size()));
  // OpenSSL takes any 32 bytes here and decodes the point only when it
  // verifies, so a key that is no point fails as a signature that does not
  // verify.
  if (!key) return std::unexpected(invalid("Invalid public key: " + openssl_reason()));

  auto signature = decode_hex(signature_hex);
  if (!signature) return std::unexpected(invalid("Invalid signature format: " + signature.error()));
  if (signature->size() != 64) return std::unexpected(invalid("Signature must be 64 bytes"));

  const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  const bool verified = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                        EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  ERR_clear_error();
  if (!verified) return std::unexpected(invalid("Signature verification failed"));
  return {};
}

}  // namespace mw::update
