#pragma once

// A front end's sign-in and other credentials (the terminal UI's settings,
// the desktop application's GitHub token), one keychain item per setting
// under the service "com.marblewick.app" (the configuration directory's
// own, keychain_of_directory), the account being the setting's key. The daemon, `marblewick mcp auth` and the agent ping library read and
// write the same items, so a session stored here is theirs and theirs is
// ours.
//
// Where no secret service answers (no D-Bus session bus, as on a headless
// machine), the items are the keys of the daemon's private fallback file
// "auth-secrets.json" in the configuration directory (0600, its directory
// 0700, each change under the file's lock, keys of other programs kept):
// the file the daemon reads a session from when it has no keychain either.
//
// Nothing here keeps state between calls: every operation reads or writes
// the items afresh. Values never appear in an error text or a log line.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/error/error.hpp"
#include "core/platform/keychain.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/secret_string.hpp"

namespace mw::daemon {

// The failure of a one-item operation: the step that failed and the
// keychain's own error.
class KeychainError {
 public:
  enum class Kind : std::uint8_t {
    Entry,   // naming the item (service and account)
    Set,     // writing it
    Get,     // reading it
    Delete,  // deleting it
  };

  KeychainError(Kind kind, Error inner) noexcept : kind_(kind), inner_(std::move(inner)) {}

  Kind kind() const noexcept { return kind_; }
  // The underlying cause.
  const Error& inner() const noexcept { return inner_; }
  // "failed to create keychain entry: ", "failed to store secret: ",
  // "failed to retrieve secret: " or "failed to delete secret: ", then the
  // keychain's own text.
  [[nodiscard]] std::string display() const;
  // The variant's name and the inner error's debug form: `Set(Keychain("..."))`.
  [[nodiscard]] std::string debug() const;

 private:
  Kind kind_;
  Error inner_;
};

template <class T>
using KeychainResult = std::expected<T, KeychainError>;

// The front ends' token store. Not thread-safe: one owner at a time.
class KeychainTokenStorage final : public TokenStorage {
 public:
  // Items in `keychain`; without one, in the fallback file in `config_dir`.
  KeychainTokenStorage(std::unique_ptr<platform::Keychain> keychain, std::filesystem::path config_dir);

  // The secret service of this session when one answers (asked without
  // waiting when there is no session bus), else the fallback file in the
  // daemon's configuration directory of `paths`. Fails with `Config` when
  // there is no such directory.
  [[nodiscard]] static Result<KeychainTokenStorage> open(const platform::UserPaths& paths);

  // Writes `value` as the item `key`, replacing what it held. Entry for a
  // key that names no item (empty, or holding a NUL byte), Set when the
  // write fails.
  [[nodiscard]] KeychainResult<void> store_secret(std::string_view key, const SecretString& value);
  // The item's text; none when there is no such item. Entry or Get.
  [[nodiscard]] KeychainResult<std::optional<SecretString>> get_secret(std::string_view key);
  // Deletes the item; a missing one is no failure. Entry or Delete.
  [[nodiscard]] KeychainResult<void> delete_secret(std::string_view key);

  // Where the fallback file and the session lock live.
  const std::filesystem::path& config_dir() const noexcept { return file_.config_dir(); }

  // True when the items live in the fallback file.
  bool uses_fallback_file() const noexcept { return !keychain_; }
  // The keychain the items live in; null with the fallback file.
  [[nodiscard]] platform::Keychain* keychain() const noexcept { return keychain_.get(); }

  // The session through store_auth_tokens, get_auth_tokens and, for
  // clearing, delete_secret of the six accounts (all attempted, the first
  // failure answered).
  [[nodiscard]] Result<void> store_tokens(const AuthTokens& tokens) override;
  [[nodiscard]] Result<std::optional<AuthTokens>> get_tokens() override;
  [[nodiscard]] Result<void> clear_tokens() override;
  // Under the session lock, as the daemon's store does it.
  [[nodiscard]] Result<RenewalKept> keep_renewal(const SecretString& spent, const AuthTokens& renewed) override;

 private:
  std::unique_ptr<platform::Keychain> keychain_;
  // The daemon's store without a keychain: only its fallback file is used.
  DaemonTokenStorage file_;
};

// Stores a session item by item: the access token, the refresh token, the
// user id, the e-mail and the expiry (decimal), then the creation time when
// given, else the creation-time item is deleted. On the first failure the
// items this call wrote are deleted again (failures of those deletions
// ignored), so no new item stays beside old ones of another session, and
// the answer is `Keychain` with the failing step's display text. Holds the
// session lock (SessionStoreLock) throughout, as clear_tokens does.
[[nodiscard]] Result<void> store_auth_tokens(KeychainTokenStorage& storage, const SecretString& access_token,
                                             const SecretString& refresh_token, std::string_view user_id,
                                             std::string_view email, std::uint64_t expires_at,
                                             const std::optional<std::string>& user_created_at);

// The stored session: none when any of the first five items is missing; an
// expiry that is not a decimal number reads as 0. The first item that
// cannot be read fails the whole read with `Keychain`.
[[nodiscard]] Result<std::optional<AuthTokens>> get_auth_tokens(KeychainTokenStorage& storage);

// Whether the setting `key` is a credential kept here rather than in the
// settings table: the six session accounts and "last_proxy_auth_token",
// compared exactly.
[[nodiscard]] bool is_secret_key(std::string_view key) noexcept;

// A one-item failure as the core error `Keychain` carrying its display text.
[[nodiscard]] Error to_core_error(const KeychainError& error);

}  // namespace mw::daemon
