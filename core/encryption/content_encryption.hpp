#pragma once

// Content encryption: the master key in memory and the
// authenticated encryption of note content under it.
//
// Sealed form, what `encrypt` returns and `decrypt` takes:
//   12-byte nonce (fresh random bytes for every call)
//   ‖ AES-256-GCM ciphertext (as long as the plaintext)
//   ‖ 16-byte GCM tag
// with empty additional data (the product passes none); n + 28 bytes for n
// bytes of plaintext.
//
// Text form: wherever encrypted note content is stored or passed as text it
// is the standard base64 of the whole sealed form ("=" padded, no line
// breaks, no prefix or marker). Whether a note is encrypted is recorded in
// its metadata, never guessed from the text.
//
// Any thread may call `encrypt` and `decrypt`, also on one key at once. The
// only shared mutable state is the key's usage count, reserved with a
// sequentially consistent compare-and-swap loop and given back with an
// atomic decrement: concurrent encryptions never exceed the limit and never
// lose a count. The random generator is OpenSSL's, with one instance per
// thread, seeded and reseeded from the operating system.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/security/secret_bytes.hpp"

namespace mw::encryption {

inline constexpr std::size_t key_length = 32;
inline constexpr std::size_t nonce_length = 12;
inline constexpr std::size_t tag_length = 16;
inline constexpr std::size_t sealed_overhead = nonce_length + tag_length;
// The largest plaintext `encrypt` takes (10 MiB), inclusive.
inline constexpr std::size_t max_plaintext_length = 10'485'760;
// Successful encryptions allowed per key value (2^32).
inline constexpr std::uint64_t key_usage_limit = std::uint64_t{1} << 32;

// `size` bytes from the cryptographically secure generator. Aborts the
// process should the generator fail: nothing here may go on with bytes that
// are not random.
void fill_random(std::span<std::uint8_t> out);

// Where the nonce of each sealing comes from. Every caller in the product
// seals with `random_nonces()`, fresh random bytes for every call: a nonce
// repeated under one key destroys the cipher's security, so a source that
// fixes the nonce serves only to reproduce published vectors.
class NonceSource {
 public:
  virtual ~NonceSource() = default;
  virtual void fill(std::span<std::uint8_t, nonce_length> nonce) const = 0;
};

// fill_random, for every nonce. Safe on any thread.
[[nodiscard]] const NonceSource& random_nonces() noexcept;

// A 256-bit master key (or a key derived from a password) with its count of
// successful encryptions. Movable, not copyable; its bytes are wiped when
// it is released. The count starts at 0 whenever a key value comes into
// being and is never written anywhere.
class EncryptionKey {
 public:
  // 32 fresh random bytes, count 0. Never fails.
  [[nodiscard]] static EncryptionKey generate();

  // Takes the bytes as they are, with `used` encryptions already counted
  // (0 for a key value that comes into being here). A length other than 32
  // is kept: `encrypt` and `decrypt` then refuse the key.
  explicit EncryptionKey(SecretBytes bytes, std::uint64_t used = 0) noexcept
      : bytes_(std::move(bytes)), usage_count_(used) {}

  // Not to be moved while another thread uses the key.
  EncryptionKey(EncryptionKey&& other) noexcept;
  EncryptionKey& operator=(EncryptionKey&& other) noexcept;
  EncryptionKey(const EncryptionKey&) = delete;
  EncryptionKey& operator=(const EncryptionKey&) = delete;
  ~EncryptionKey() = default;

  // The key bytes, for wrapping the key, exporting it, or comparing two
  // keys; never for a log line.
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_.span(); }
  // Successful encryptions so far, so that a front end can show how much of
  // the limit is used.
  std::uint64_t usage_count() const noexcept { return usage_count_.load(); }

 private:
  friend struct KeyUsage;

  SecretBytes bytes_;
  mutable std::atomic<std::uint64_t> usage_count_{0};
};

// Seals `plaintext` under `key`, with the nonce `nonces` gives and
// `additional_data` authenticated but not sealed. Failures:
//   Encryption "content too large (max 10 MiB)"    over 10,485,760 bytes;
//                                                   the count is untouched
//   KeyUsageLimitExceeded                          the key has sealed 2^32
//                                                   times; untouched
//   Encryption "invalid key: ..."                  a key not of 32 bytes
//   Encryption "encryption failed: ..."            the cipher failed
// After the last two the reserved use is given back, so the count counts
// successful encryptions only.
[[nodiscard]] Result<std::vector<std::uint8_t>> encrypt(const EncryptionKey& key,
                                                        std::span<const std::uint8_t> plaintext,
                                                        const NonceSource& nonces = random_nonces(),
                                                        std::span<const std::uint8_t> additional_data = {});
[[nodiscard]] Result<std::vector<std::uint8_t>> encrypt(const EncryptionKey& key, std::string_view plaintext);

// Opens a sealed form whose sealing authenticated `additional_data`.
// Failures:
//   DecryptionCorrupted   27 bytes or fewer, or a key not of 32 bytes
//   DecryptionWrongKey    the tag does not verify (a wrong key and altered
//                         data cannot be told apart)
// The plaintext is not checked to be UTF-8. The count is untouched.
[[nodiscard]] Result<std::vector<std::uint8_t>> decrypt(const EncryptionKey& key, std::span<const std::uint8_t> sealed,
                                                        std::span<const std::uint8_t> additional_data = {});
// The same, into a buffer that is wiped when released, for key material.
[[nodiscard]] Result<SecretBytes> decrypt_secret(const EncryptionKey& key, std::span<const std::uint8_t> sealed);

// The text form: `encrypt`, then base64 of the sealed form; its failures
// are those of `encrypt`.
[[nodiscard]] Result<std::string> encrypt_to_text(const EncryptionKey& key, std::string_view plaintext);
// The text form back to the plaintext bytes: text that is not canonical
// base64 fails with DecryptionCorrupted; then as `decrypt`.
[[nodiscard]] Result<std::vector<std::uint8_t>> decrypt_from_text(const EncryptionKey& key, std::string_view text);

}  // namespace mw::encryption
