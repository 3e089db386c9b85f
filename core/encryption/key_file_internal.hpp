#pragma once

// Steps of the key-file operations that the recovery-key operations share.
// Not for use outside core/encryption.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/encryption/key_file.hpp"

namespace mw::encryption::detail {

// KeyFileManager::save, with `replace_existing` false refusing (in the
// rename itself) to replace a file that is there.
[[nodiscard]] Result<void> save_key_file(const std::filesystem::path& path, const KeyFile& key_file,
                                         bool replace_existing);
// Steps 1 to 4 of unlock: the file's text.
[[nodiscard]] Result<std::string> read_key_file(const std::filesystem::path& path);
// Steps 5 to 12 of unlock on the file's text.
[[nodiscard]] Result<EncryptionKey> unlock_text(std::string_view text, SecretString password);
// KeyFileManager::create with the given costs.
[[nodiscard]] Result<EncryptionKey> create(const std::filesystem::path& path, SecretString password,
                                           const KeyDerivationParams& params);

}  // namespace mw::encryption::detail
