#pragma once

// Steps of the key-file operations that the recovery-key operations share.
// Not for use outside core/encryption.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/encryption/key_file.hpp"

namespace mw::encryption::detail {

// KeyFileManager::save, with `replace_existing` false refusing (in the
// rename itself) to replace a file that is there.
[[nodiscard]] Result<void> save_key_file(const std::filesystem::path& path, const KeyFile& key_file,
                                         bool replace_existing);
// The first half of unlock: the link refusal, the shared lock and the
// bounded read of the file's text.
[[nodiscard]] Result<std::string> read_key_file(const std::filesystem::path& path);
// The second half of unlock on the file's text: parsing, derivation and
// opening the sealed master key.
[[nodiscard]] Result<EncryptionKey> unlock_text(std::string_view text, SecretString password);

// Whether anything, a dangling link included, is at `path`.
inline bool entry_exists(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace mw::encryption::detail
