#include "desktop/services/encryption_service.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/encryption/key_file.hpp"
#include "core/security/validation.hpp"

namespace mw::services {
namespace {

using Sealing = EncryptionErrorKind;

EncryptionError error_of(Sealing kind, std::string message = {}) { return EncryptionError{kind, std::move(message)}; }

bool is_vault_locked(const bridge::CallError& error) {
  const ffi::FfiError* core = error.core_error();
  return core != nullptr && core->kind == ffi::FfiErrorKind::VaultLocked;
}

// The core's own words for a failure, without the kind's prefix.
std::string core_words(const bridge::CallError& error) {
  const ffi::FfiError* core = error.core_error();
  if (core != nullptr && !core->message.empty()) return core->message;
  return error.description();
}

EncryptionError sealing_failure(const bridge::CallError& error) {
  if (is_vault_locked(error)) return error_of(Sealing::vault_locked);
  return error_of(Sealing::encryption_failed, core_words(error));
}

EncryptionError opening_failure(const bridge::CallError& error) {
  if (is_vault_locked(error)) return error_of(Sealing::vault_locked);
  return error_of(Sealing::decryption_failed, core_words(error));
}

}  // namespace

std::string EncryptionError::description() const {
  switch (kind) {
    case Sealing::keychain_error: return "Keychain error: " + message;
    case Sealing::encryption_failed: return "Encryption failed: " + message;
    case Sealing::decryption_failed: return "Decryption failed: " + message;
    case Sealing::not_configured: return "Encryption is not configured";
    case Sealing::vault_locked: return "Encryption is locked";
    case Sealing::wrong_password: return "Wrong password";
    case Sealing::key_file_corrupted: return "Key file is corrupted";
    case Sealing::key_file_not_found: return "Key file not found";
    case Sealing::password_too_short: return "Password must be at least 8 characters";
    case Sealing::content_too_large: return "Content too large (max 10 MiB)";
    // Never raised here: the set-up is the core's on this platform too.
    case Sealing::not_supported_on_platform: return "Encryption setup is only available on macOS";
  }
  return "Encryption failed: " + message;
}

EncryptionService::EncryptionService(bridge::MarblewickCoreProtocol& core, const platform::UserPaths& paths)
    : core_(core) {
  // The folder is the core's to make, with the mode it keeps its keys under.
  if (auto path = encryption::KeyFileManager::default_path(paths)) key_file_path_ = std::move(*path);
}

bool EncryptionService::is_configured() const {
  return key_file_path_ && encryption::KeyFileManager::exists(*key_file_path_);
}

bool EncryptionService::is_unlocked() const {
  auto status = core_.get_encryption_status();
  if (!status) {
    spdlog::warn("Vault state unreadable: {}", status.error().description());
    return false;
  }
  return status->is_unlocked;
}

EncryptionResult<void> EncryptionService::setup(const SecretString&) const {
  return std::unexpected(error_of(
      Sealing::encryption_failed, "set encryption up with the core's setup_encryption; on Linux the core owns the key file"));
}

EncryptionResult<void> EncryptionService::unlock(const SecretString&) const {
  return std::unexpected(
      error_of(Sealing::encryption_failed, "unlock with the core's unlock_vault; on Linux the core holds the key"));
}

QCoro::Task<EncryptionResult<void>> EncryptionService::lock() {
  auto locked = co_await core_.lock_vault();
  if (!locked) co_return std::unexpected(error_of(Sealing::encryption_failed, core_words(locked.error())));
  co_return EncryptionResult<void>{};
}

QCoro::Task<EncryptionResult<std::string>> EncryptionService::encrypt(std::string text) {
  if (!is_unlocked()) co_return std::unexpected(error_of(Sealing::vault_locked));
  if (!security::is_well_formed_utf8(text)) {
    co_return std::unexpected(error_of(Sealing::encryption_failed, "Invalid UTF-8 content"));
  }
  if (text.size() > max_sealed_content) co_return std::unexpected(error_of(Sealing::content_too_large));
  auto sealed = co_await core_.encrypt_content(std::move(text));
  if (!sealed) co_return std::unexpected(sealing_failure(sealed.error()));
  co_return std::move(*sealed);
}

QCoro::Task<EncryptionResult<std::string>> EncryptionService::decrypt(std::string sealed) {
  if (!is_unlocked()) co_return std::unexpected(error_of(Sealing::vault_locked));
  auto opened = co_await core_.decrypt_content(std::move(sealed));
  if (!opened) co_return std::unexpected(opening_failure(opened.error()));
  // The core refuses ill-formed text itself; this keeps the promise if it
  // ever did not.
  if (!security::is_well_formed_utf8(*opened)) {
    co_return std::unexpected(error_of(Sealing::decryption_failed, "Invalid UTF-8 content"));
  }
  co_return std::move(*opened);
}

QCoro::Task<EncryptionResult<std::string>> EncryptionService::keyed_hash(std::string text) {
  auto hash = co_await core_.keyed_content_hash(std::move(text));
  if (!hash) co_return std::unexpected(sealing_failure(hash.error()));
  co_return std::move(*hash);
}

}  // namespace mw::services
