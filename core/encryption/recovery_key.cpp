// The recovery key and the key file's removal and rotation.

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/security/base64.hpp"
#include "core/encryption/key_file.hpp"
#include "core/encryption/key_file_internal.hpp"
#include "core/encryption/password.hpp"
#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"

namespace mw::encryption {
namespace fs = std::filesystem;

namespace {

// Characters between two dashes. `parse_recovery_key` drops dashes wherever they stand, so a text
// grouped in another way still reads.
constexpr std::size_t recovery_group = 8;

// Removes `path`; a missing file is no failure.
Result<void> remove_if_present(const fs::path& path) {
  // `unlink` removes a symbolic link itself and not its target, which fits `rotation_pending`,
  // where a link counts as an entry too.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(Error::encryption("cannot delete key file: " + os_error_message(errno)));
  }
  return {};
}

}  // namespace

SecretString format_recovery_key(std::span<const std::uint8_t> key_bytes) {
  const SecretString encoded = security::base64_encode_secret(key_bytes);
  const std::string_view text = encoded.expose();
  std::string out;
  // 32 key bytes give 44 characters and 44 / 8 = 5 dashes, so the 49 reserved are exact. A buffer
  // that had to grow would leave part of the key text behind in freed memory.
  out.reserve(text.size() + text.size() / recovery_group);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skipping index 0 keeps a dash from opening the text; 44 characters make five groups of eight
    // and a last one of four.
    if (i != 0 && i % recovery_group == 0) out.push_back('-');
    out.push_back(text[i]);
  }
  return SecretString(std::move(out));
}

Result<SecretBytes> parse_recovery_key(std::string_view text) {
  std::string stripped;
  // Enough for a text without any dash, so this plain string is not regrown while it holds key
  // text.
  stripped.reserve(text.size());
  for (const char c : text) {
    if (c != '-') stripped.push_back(c);
  }
  const SecretString secret(std::move(stripped));
  auto bytes = security::base64_decode_secret(secret.expose());
  // An offset in the decoder's text counts characters after the dashes are gone: its 8 is index 9
  // in the text as `format_recovery_key` writes it.
  if (!bytes) return std::unexpected(Error::encryption("invalid recovery key format: " + bytes.error().describe()));
  // Well-formed base64 can still hold another number of bytes, such as 16; it is stopped here,
  // before an `EncryptionKey` is made of it.
  if (bytes->size() != key_length) {
    return std::unexpected(Error::encryption(
        fmt::format("invalid recovery key length: expected {} bytes, got {}", key_length, bytes->size())));
  }
  return std::move(*bytes);
}

Result<SecretString> KeyFileManager::export_recovery_key(const fs::path& path, SecretString password) {
  auto key = unlock(path, std::move(password));
  if (!key) return std::unexpected(std::move(key.error()));
  return format_recovery_key(key->bytes());
}

Result<EncryptionKey> KeyFileManager::import_recovery_key(const fs::path& path, SecretString recovery_key,
                                                          SecretString new_password, const KeyDerivationParams& costs) {
  // An early answer that spares the derivation. The refusal that holds against a concurrent writer
  // is the `false` given to `save_key_file`.
  if (KeyFileManager::exists(path)) {
    return std::unexpected(Error::encryption("key file already exists; delete it first to import a recovery key"));
  }
  if (auto valid = validate_encryption_password(new_password.expose()); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto bytes = parse_recovery_key(recovery_key.expose());
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  EncryptionKey master(std::move(*bytes));
  auto key_file = wrap_master_key(master, std::move(new_password), costs);
  if (!key_file) return std::unexpected(std::move(key_file.error()));
  // A file that appeared since the check above is not replaced.
  if (auto saved = detail::save_key_file(path, *key_file, false); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return master;
}

Result<void> KeyFileManager::remove(const fs::path& path) {
  if (!exists(path)) return std::unexpected(Error::key_file_not_found(display_path(path)));
  // The main file goes first: if its removal fails, the kept previous file is still there and a
  // pending rotation can go on.
  if (::unlink(path.c_str()) != 0) {
    return std::unexpected(Error::encryption("cannot delete key file: " + os_error_message(errno)));
  }
  // A kept previous file belongs to the key file that is gone.
  return remove_if_present(previous_key_path(path));
}

// The steps that only read or compute, up to sealing the new key, come before the first write.
// Then the old file is kept, and only after that is the new one put in its place. In the other
// order, a stop between the two writes would leave no file that opens the old master key.
Result<KeyFileManager::Rotation> KeyFileManager::rotate(const fs::path& path, SecretString password,
                                                        const KeyDerivationParams& costs) {
  const fs::path previous = KeyFileManager::previous_key_path(path);
  // Refuses before the costly derivation. The write of the kept copy refuses again, so a rotation
  // that began meanwhile does not lose its own kept file.
  if (detail::entry_exists(previous)) {
    return std::unexpected(Error::encryption("a key rotation is still in progress; finish it first"));
  }
  // Read once and used both for unlocking and for the kept copy, so the copy is the very content
  // the password opened, even if another process replaces the file in between.
  auto text = detail::read_key_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  // The same password wraps the new key; unlocking consumes one copy.
  SecretString same_password = password;
  auto old_key = detail::unlock_text(*text, std::move(password));
  if (!old_key) return std::unexpected(std::move(old_key.error()));

  EncryptionKey new_key = EncryptionKey::generate();
  auto key_file = wrap_master_key(new_key, std::move(same_password), costs);
  if (!key_file) return std::unexpected(std::move(key_file.error()));

  // The old wrapped key stays on disk until the caller has sealed every
  // note again: the file as it was, byte for byte, beside the new one.
  if (auto kept = security::atomic_write(previous, *text,
                                         security::AtomicWriteOptions{.mode = 0600, .replace_existing = false});
      !kept) {
    return std::unexpected(Error::encryption("cannot keep the previous key file: " + kept.error().display()));
  }
  // A kept copy left after a failed save would make `rotation_pending` true and block the next
  // `rotate`.
  if (auto saved = detail::save_key_file(path, *key_file, true); !saved) {
    // The key file is unchanged, so the kept copy is not needed.
    ::unlink(previous.c_str());
    return std::unexpected(std::move(saved.error()));
  }
  return KeyFileManager::Rotation{.old_key = std::move(*old_key), .new_key = std::move(new_key)};
}

fs::path KeyFileManager::previous_key_path(const fs::path& path) {
  fs::path previous = path;
  // `+=` extends the name itself, where `/=` would add a path component: `keys.enc` becomes
  // `keys.enc.previous` in the same directory.
  previous += ".previous";
  return previous;
}

bool KeyFileManager::rotation_pending(const fs::path& path) { return detail::entry_exists(previous_key_path(path)); }

Result<EncryptionKey> KeyFileManager::unlock_previous(const fs::path& path, SecretString password) {
  return unlock(previous_key_path(path), std::move(password));
}

Result<void> KeyFileManager::finish_rotation(const fs::path& path) {
  return remove_if_present(previous_key_path(path));
}

}  // namespace mw::encryption
