#pragma once

// Whether note content stored encrypted in the cloud can be read here, and
// the sealing and opening of it, for the cloud services of notes, conflicts
// and versions. A view of the core's vault, which is the one holder of the
// master key: "unlocked" is the core's state, sealing and opening are the
// core's, and the key file is the one the core writes (keys.enc in the
// home's data directory). The raw key never leaves the core, so it is never
// parked in the keyring either.
//
// Setting the vault up and unlocking it with the password are the core's
// own calls; this service refuses them and names the core's.
//
// Use it on the GUI thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "core/platform/user_paths.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/core.hpp"

namespace mw::services {

// The most plaintext one sealing takes, in bytes (10 MiB).
inline constexpr std::size_t max_sealed_content = 10'485'760;

enum class EncryptionErrorKind : std::uint8_t {
  keychain_error,
  encryption_failed,
  decryption_failed,
  not_configured,
  vault_locked,
  wrong_password,
  key_file_corrupted,
  key_file_not_found,
  password_too_short,
  content_too_large,
  not_supported_on_platform,
};

struct EncryptionError {
  EncryptionErrorKind kind = EncryptionErrorKind::encryption_failed;
  // The message of the three kinds that carry one; empty otherwise.
  std::string message;

  // "Encryption failed: <message>", "Encryption is locked", ...
  [[nodiscard]] std::string description() const;

  friend bool operator==(const EncryptionError&, const EncryptionError&) = default;
};

template <class T>
using EncryptionResult = std::expected<T, EncryptionError>;

class EncryptionService {
 public:
  // `core` outlives the service.
  EncryptionService(bridge::MarblewickCoreProtocol& core, const platform::UserPaths& paths);

  // Where the core keeps the key file; none without a home directory.
  [[nodiscard]] const std::optional<std::filesystem::path>& key_file_path() const noexcept { return key_file_path_; }
  // A file is there (any file: it is not read).
  [[nodiscard]] bool is_configured() const;
  // The core's vault holds the key.
  [[nodiscard]] bool is_unlocked() const;

  // Both refuse with encryption_failed naming the core's call.
  [[nodiscard]] EncryptionResult<void> setup(const SecretString& password) const;
  [[nodiscard]] EncryptionResult<void> unlock(const SecretString& password) const;
  // Locks the core's vault.
  [[nodiscard]] QCoro::Task<EncryptionResult<void>> lock();

  // `text` (UTF-8, at most max_sealed_content bytes) sealed under the
  // vault's key, in the core's text form; a fresh nonce every time.
  [[nodiscard]] QCoro::Task<EncryptionResult<std::string>> encrypt(std::string text);
  // The text `sealed` holds. A wrong key, damaged content and content
  // that is no UTF-8 are decryption_failed with the core's words.
  [[nodiscard]] QCoro::Task<EncryptionResult<std::string>> decrypt(std::string sealed);
  // The hash the cloud keeps of `text` sealed under the vault's key (the
  // key's, as the core's push sends it); vault_locked without the key.
  [[nodiscard]] QCoro::Task<EncryptionResult<std::string>> keyed_hash(std::string text);

 private:
  bridge::MarblewickCoreProtocol& core_;
  std::optional<std::filesystem::path> key_file_path_;
};

}  // namespace mw::services
