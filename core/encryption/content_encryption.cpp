/*
 * Seals and opens byte strings with AES-256-GCM under an EncryptionKey, and supplies the random
 * bytes for keys, nonces and salts. Encryption checks the size, reserves one use of the key, has
 * the nonce written at the front of the output and lets seal_into add ciphertext and tag; a
 * failure after the reservation returns the use. Both decrypt forms share open_into and differ in
 * the buffer that receives the plaintext. The text forms wrap the same calls in base64. The key's
 * atomic usage count is the state that concurrent calls share.
 */
#include "core/encryption/content_encryption.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "core/security/base64.hpp"

namespace mw::encryption {

// The counter's two operations, kept apart from the public face of the key.
struct KeyUsage {
  // Reserves one use; false when the key has used up its limit.
  static bool reserve(const EncryptionKey& key) noexcept {
    // A failed exchange reloads `current`, so the limit is tested again on the fresh value before
    // the next try. At 4,294,967,295 uses one more is granted; at 4,294,967,296 the key is
    // refused.
    std::uint64_t current = key.usage_count_.load(std::memory_order_seq_cst);
    do {
      if (current >= key_usage_limit) return false;
    } while (!key.usage_count_.compare_exchange_weak(current, current + 1, std::memory_order_seq_cst));
    return true;
  }
  // Call it once at most for each successful reserve: the count is unsigned, and a surplus call at
  // 0 would wrap it to a huge value that blocks the key.
  static void give_back(const EncryptionKey& key) noexcept { key.usage_count_.fetch_sub(1, std::memory_order_seq_cst); }
};

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The text of OpenSSL's oldest queued error (the queue is emptied), or
// `fallback` when it has none.
std::string openssl_error(std::string_view fallback) {
  // The first call takes the oldest error out of the queue; the clear then drops later ones, so
  // they cannot turn up in the message of another operation on this thread.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string key_length_fault(std::size_t size) { return fmt::format("key must be {} bytes, got {}", key_length, size); }

// OpenSSL takes its lengths as int, so the size must fit in one; plaintext does through the 10 MiB
// cap in encrypt.
int as_int(std::size_t size) { return static_cast<int>(size); }

// The cipher work of `encrypt` for a key of 32 bytes, into `out` (the nonce
// already at its start).
// Fails with the full message.
Result<void> seal_into(const EncryptionKey& key, std::span<const std::uint8_t> plaintext,
                       std::span<const std::uint8_t> additional_data, std::span<std::uint8_t> out) {
  // The queue belongs to the thread and may hold errors of earlier calls, which openssl_error
  // would otherwise report as the cause here.
  ERR_clear_error();
  CipherContext ctx(EVP_CIPHER_CTX_new());
  // The order matters: the cipher is chosen first, then its nonce length, and key and nonce go in
  // last. The nonce is read from the first 12 bytes of `out`, so it has to be there before this
  // call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(nonce_length), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), out.data()) != 1) {
    return std::unexpected(Error::encryption("invalid key: " + openssl_error("cipher set-up failed")));
  }
  const auto failed = [] {
    return std::unexpected(Error::encryption("encryption failed: " + openssl_error("cipher failure")));
  };
  // A null output buffer marks the input as additional data. GCM takes all of it before the first
  // plaintext byte.
  int written = 0;
  if (!additional_data.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &written, additional_data.data(), as_int(additional_data.size())) != 1) {
    return failed();
  }
  // For 5 bytes of plaintext `out` has 33 bytes: the nonce at 0 to 11, the ciphertext at 12 to 16
  // and the tag at 17 to 32.
  std::uint8_t* ciphertext = out.data() + nonce_length;
  // An empty update with no output buffer would count as additional data.
  if (!plaintext.empty() &&
      (EVP_EncryptUpdate(ctx.get(), ciphertext, &written, plaintext.data(), as_int(plaintext.size())) != 1 ||
       static_cast<std::size_t>(written) != plaintext.size())) {
    return failed();
  }
  // GCM has no padding, so the final step has no bytes left to write and any output counts as a
  // failure. It completes the tag, which can be fetched only afterwards.
  int final_written = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), ciphertext + plaintext.size(), &final_written) != 1 || final_written != 0) {
    return failed();
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, as_int(tag_length), ciphertext + plaintext.size()) != 1) {
    return failed();
  }
  return {};
}

class RandomNonces final : public NonceSource {
 public:
  void fill(std::span<std::uint8_t, nonce_length> nonce) const override { fill_random(nonce); }
};

// `decrypt` into `out` (sealed.size() - 28 bytes). On failure `out` holds
// nothing of the plaintext.
Result<void> open_into(const EncryptionKey& key, std::span<const std::uint8_t> sealed,
                       std::span<const std::uint8_t> additional_data, std::span<std::uint8_t> out) {
  // This test comes before the spans are cut, because the subtraction below would wrap for fewer
  // than 28 bytes. Exactly 28 bytes is valid and opens to an empty plaintext.
  if (sealed.size() < sealed_overhead || key.bytes().size() != key_length) {
    return std::unexpected(Error::decryption_corrupted());
  }
  const std::span<const std::uint8_t> nonce = sealed.first(nonce_length);
  const std::span<const std::uint8_t> ciphertext = sealed.subspan(nonce_length, sealed.size() - sealed_overhead);
  const std::span<const std::uint8_t> tag = sealed.last(tag_length);

  ERR_clear_error();
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(nonce_length), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) != 1) {
    ERR_clear_error();
    return std::unexpected(Error::decryption_corrupted());
  }
  // GCM writes plaintext before the tag has been checked, so each failure from here on must go
  // through this lambda, which wipes `out`.
  const auto wrong_key = [&] {
    ERR_clear_error();
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(Error::decryption_wrong_key());
  };
  int written = 0;
  if (!additional_data.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &written, additional_data.data(), as_int(additional_data.size())) != 1) {
    return wrong_key();
  }
  // What this puts into `out` is unverified until the final step below accepts the tag.
  if (!ciphertext.empty() &&
      (EVP_DecryptUpdate(ctx.get(), out.data(), &written, ciphertext.data(), as_int(ciphertext.size())) != 1 ||
       static_cast<std::size_t>(written) != ciphertext.size())) {
    return wrong_key();
  }
  // OpenSSL compares the tag in constant time (CRYPTO_memcmp).
  std::uint8_t expected_tag[tag_length];
  // The control call takes a non-const pointer, so it is given a local copy and not the caller's
  // read-only bytes.
  std::copy(tag.begin(), tag.end(), expected_tag);
  // The expected tag has to be set before the final step, since that step does the comparison.
  int final_written = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, as_int(tag_length), expected_tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + ciphertext.size(), &final_written) != 1) {
    return wrong_key();
  }
  return {};
}

}  // namespace

void fill_random(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  // OpenSSL keeps one generator per thread, seeded from the operating
  // system and reseeded at intervals.
  if (RAND_bytes(out.data(), as_int(out.size())) != 1) {
    spdlog::critical("the secure random generator failed; stopping rather than use weak randomness");
    std::abort();
  }
}

EncryptionKey EncryptionKey::generate() {
  // The random bytes are written straight into the wiping buffer, so no plain copy of the key
  // arises.
  SecretBytes bytes(key_length);
  // The generator OpenSSL keeps apart for values that stay private.
  if (RAND_priv_bytes(bytes.data(), as_int(bytes.size())) != 1) {
    spdlog::critical("the secure random generator failed; stopping rather than use weak randomness");
    std::abort();
  }
  return EncryptionKey(std::move(bytes));
}

// The count belongs to the key value and moves with it: a key used 7 times arrives with 7, and the
// source is left at 0.
EncryptionKey::EncryptionKey(EncryptionKey&& other) noexcept
    : bytes_(std::move(other.bytes_)), usage_count_(other.usage_count_.exchange(0)) {}

// Bytes and count are replaced in separate steps, so a thread using either key meanwhile could
// pair one key's bytes with the other's count.
EncryptionKey& EncryptionKey::operator=(EncryptionKey&& other) noexcept {
  if (this != &other) {
    bytes_ = std::move(other.bytes_);
    usage_count_.store(other.usage_count_.exchange(0));
  }
  return *this;
}

const NonceSource& random_nonces() noexcept {
  static const RandomNonces source;
  return source;
}

Result<std::vector<std::uint8_t>> encrypt(const EncryptionKey& key, std::span<const std::uint8_t> plaintext,
                                          const NonceSource& nonces, std::span<const std::uint8_t> additional_data) {
  if (plaintext.size() > max_plaintext_length) {
    return std::unexpected(Error::encryption("content too large (max 10 MiB)"));
  }
  // The use is taken before the cipher runs; counting afterwards would let two threads both pass
  // the check for the last remaining use.
  if (!KeyUsage::reserve(key)) return std::unexpected(Error::key_usage_limit_exceeded());

  std::vector<std::uint8_t> out(plaintext.size() + sealed_overhead);
  // The lambda gathers the failures that follow the reservation, so the use is given back in one
  // place. A new step that can fail belongs inside it.
  auto sealed = [&]() -> Result<void> {
    // OpenSSL gets only a pointer to the key and reads 32 bytes from it, so a shorter key would be
    // read past its end.
    if (key.bytes().size() != key_length) {
      return std::unexpected(Error::encryption("invalid key: " + key_length_fault(key.bytes().size())));
    }
    nonces.fill(std::span(out).first<nonce_length>());
    return seal_into(key, plaintext, additional_data, out);
  }();
  if (!sealed) {
    KeyUsage::give_back(key);
    return std::unexpected(std::move(sealed.error()));
  }
  return out;
}

Result<std::vector<std::uint8_t>> encrypt(const EncryptionKey& key, std::string_view plaintext) {
  return encrypt(key, std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
}

Result<std::vector<std::uint8_t>> decrypt(const EncryptionKey& key, std::span<const std::uint8_t> sealed,
                                          std::span<const std::uint8_t> additional_data) {
  // Input of 27 bytes gets an empty buffer instead of a wrapped size, and open_into then refuses
  // it; input of 30 bytes gets room for 2.
  std::vector<std::uint8_t> out(sealed.size() >= sealed_overhead ? sealed.size() - sealed_overhead : 0);
  if (auto opened = open_into(key, sealed, additional_data, out); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  return out;
}

// It passes empty additional data, so a form sealed with any other fails here as a wrong key.
Result<SecretBytes> decrypt_secret(const EncryptionKey& key, std::span<const std::uint8_t> sealed) {
  SecretBytes out(sealed.size() >= sealed_overhead ? sealed.size() - sealed_overhead : 0);
  if (auto opened = open_into(key, sealed, {}, out.span()); !opened) return std::unexpected(std::move(opened.error()));
  return out;
}

Result<std::string> encrypt_to_text(const EncryptionKey& key, std::string_view plaintext) {
  auto sealed = encrypt(key, plaintext);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return security::base64_encode(*sealed);
}

Result<std::vector<std::uint8_t>> decrypt_from_text(const EncryptionKey& key, std::string_view text) {
  auto sealed = security::base64_decode(text);
  // The position and kind of the base64 fault are dropped; the caller sees the same error as for a
  // sealed form that is too short.
  if (!sealed) return std::unexpected(Error::decryption_corrupted());
  return decrypt(key, *sealed);
}

}  // namespace mw::encryption
