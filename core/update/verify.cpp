/*
 * Compares a SHA-256 digest and checks an Ed25519 signature through OpenSSL, turning failures into
 * `Error` values. The signature check runs in a fixed order: the key's digits, its length and its
 * point, then the signature's digits and length, and the verifier last, so the message names the
 * first input found bad. `decode_hex` and `point_fault` supply the details that `verify_signature`
 * puts after its own prefixes.
 */
#include "core/update/verify.hpp"

#include <fmt/core.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/security/integrity.hpp"

namespace mw::update {
namespace {

// The -1 for any other character lies outside 0 to 15, so the caller can tell it from the digit 0.
// 'b' gives 1 + 10 = 11.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty text decodes to an empty vector, so refusing it is left to the caller's length check.
// Refusing odd lengths first is what lets the loop read `text[i + 1]` without a bounds test.
std::expected<std::vector<unsigned char>, std::string> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(fmt::format("odd number of digits ({})", text.size()));
  std::vector<unsigned char> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) {
      // When both digits are bad the first is reported. In "4g" the high digit is 4 and the low
      // one -1, so `at` is 1.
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

// `BN_CTX_end` has to pair with a `BN_CTX_start`, so a context given to this deleter must be
// started before its owner goes out of scope.
struct BnContextDeleter {
  void operator()(BN_CTX* context) const noexcept {
    BN_CTX_end(context);
    BN_CTX_free(context);
  }
};

// What keeps 32 bytes from encoding a point of Ed25519's curve (RFC 8032,
// 5.1.3), or nothing when they do. OpenSSL decodes the point only when it
// verifies, and then gives no reason of its own.
std::optional<std::string> point_fault(const std::vector<unsigned char>& encoded) {
  // Little-endian y with the sign of x in the top bit.
  unsigned char big_endian[32];
  // Reads exactly 32 bytes, so the caller must have checked the length. `BN_bin2bn` wants the most
  // significant byte first: `encoded[31]` becomes `big_endian[0]`, whose top bit is the sign and
  // is cleared to leave y alone.
  for (std::size_t i = 0; i < 32; ++i) big_endian[i] = encoded[31 - i];
  const bool x_negative = (big_endian[0] & 0x80) != 0;
  big_endian[0] &= 0x7f;

  const std::unique_ptr<BN_CTX, BnContextDeleter> owned(BN_CTX_new());
  if (!owned) return "out of memory";
  BN_CTX* const ctx = owned.get();
  BN_CTX_start(ctx);
  BIGNUM* p = BN_CTX_get(ctx);
  BIGNUM* y = BN_CTX_get(ctx);
  BIGNUM* y2 = BN_CTX_get(ctx);
  BIGNUM* u = BN_CTX_get(ctx);
  BIGNUM* v = BN_CTX_get(ctx);
  BIGNUM* d = BN_CTX_get(ctx);
  BIGNUM* t = BN_CTX_get(ctx);
  // Once one `BN_CTX_get` fails the later ones fail too, so testing the last covers all seven.
  if (t == nullptr) return "out of memory";
  // p = 2^255 - 19; d = -121665 / 121666 (mod p).
  bool ok = BN_set_bit(p, 255) == 1 && BN_sub_word(p, 19) == 1 && BN_set_word(t, 121666) == 1 &&
            BN_mod_inverse(d, t, p, ctx) != nullptr && BN_mul_word(d, 121665) == 1 && BN_mod(d, d, p, ctx) == 1 &&
            BN_sub(d, p, d) == 1 && BN_bin2bn(big_endian, sizeof big_endian, y) != nullptr;
  if (!ok) return "out of memory";
  // Without this, y = p would pass as a second spelling of y = 0. The 19 values from p to 2^255 -
  // 1 fit in 255 bits and are refused here.
  if (BN_cmp(y, p) >= 0) return std::string("y coordinate out of range");
  // x^2 = (y^2 - 1) / (d y^2 + 1), which must be a square.
  ok = BN_mod_sqr(y2, y, p, ctx) == 1 && BN_copy(u, y2) != nullptr && BN_sub_word(u, 1) == 1 &&
       BN_mod_mul(v, d, y2, p, ctx) == 1 && BN_add_word(v, 1) == 1 && BN_mod(v, v, p, ctx) == 1;
  if (!ok) return "out of memory";
  // u is zero for y = 1 and y = p - 1, where x is 0 and has no negative. These must leave here,
  // because the power below would give 0 for them, not 1.
  if (BN_is_zero(u)) {
    if (x_negative) return std::string("x is zero but its sign bit is set");
    return std::nullopt;
  }
  // Euler's criterion: (u / v)^((p - 1) / 2) is 1 for a square.
  ok = BN_mod_inverse(t, v, p, ctx) != nullptr && BN_mod_mul(u, u, t, p, ctx) == 1 && BN_copy(t, p) != nullptr &&
       BN_sub_word(t, 1) == 1 && BN_rshift1(t, t) == 1 && BN_mod_exp(u, u, t, p, ctx) == 1;
  // v is never 0 modulo p, since -1/d is not a square, so the inverse exists and a failure here is
  // not a property of the key.
  if (!ok) return "out of memory";
  if (!BN_is_one(u)) return std::string("not a point of the curve");
  return std::nullopt;
}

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
  // Tested before `key` so that a specific fault is preferred to OpenSSL's reason. The length
  // check above provides the 32 bytes it reads.
  if (auto fault = point_fault(*key_bytes)) return std::unexpected(invalid("Invalid public key: " + *fault));
  if (!key) return std::unexpected(invalid("Invalid public key: " + openssl_reason()));

  auto signature = decode_hex(signature_hex);
  if (!signature) return std::unexpected(invalid("Invalid signature format: " + signature.error()));
  if (signature->size() != 64) return std::unexpected(invalid("Signature must be 64 bytes"));

  const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named and the data goes in with one call. Only a
  // result of 1 is success; 0 and negative values both count as failure.
  const bool verified = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                        EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  ERR_clear_error();
  if (!verified) return std::unexpected(invalid("Signature verification failed"));
  return {};
}

}  // namespace mw::update
