#pragma once

// Seams for the tests of the encryption, never for product code: a sealing
// with a nonce the caller chooses (published test vectors fix the nonce;
// a repeated nonce under one key destroys the cipher's security), a way to
// start a key's usage count near its limit, and the key-file operations
// with cheaper derivation costs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/encryption/key_file.hpp"

namespace mw::encryption::testing {

// `encrypt` with `nonce` (12 bytes) in place of a random one and with
// `additional_data` authenticated (the product always passes none). Counts
// and fails as `encrypt` does; a nonce of another length fails with
// Encryption "encryption failed: nonce must be 12 bytes".
[[nodiscard]] Result<std::vector<std::uint8_t>> encrypt_with_nonce(const EncryptionKey& key,
                                                                   std::span<const std::uint8_t> plaintext,
                                                                   std::span<const std::uint8_t> nonce,
                                                                   std::span<const std::uint8_t> additional_data = {});

// `decrypt` with authenticated `additional_data`.
[[nodiscard]] Result<std::vector<std::uint8_t>> decrypt_with_additional_data(
    const EncryptionKey& key, std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> additional_data);

// Sets the key's usage count.
void set_usage_count(const EncryptionKey& key, std::uint64_t count);

// `KeyFileManager::create`, `import_recovery_key` and `rotate` with other
// costs than the written 65536 / 4 / 4, so that tests need not pay the full
// derivation each time. `unlock` reads the costs from the file anyway.
[[nodiscard]] Result<EncryptionKey> create_with_params(const std::filesystem::path& path, SecretString password,
                                                       const KeyDerivationParams& params);
[[nodiscard]] Result<EncryptionKey> import_recovery_key_with_params(const std::filesystem::path& path,
                                                                    SecretString recovery_key,
                                                                    SecretString new_password,
                                                                    const KeyDerivationParams& params);
[[nodiscard]] Result<KeyFileManager::Rotation> rotate_with_params(const std::filesystem::path& path,
                                                                  SecretString password,
                                                                  const KeyDerivationParams& params);

}  // namespace mw::encryption::testing
