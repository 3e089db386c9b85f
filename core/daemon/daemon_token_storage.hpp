#pragma once

// The token store of the sync daemon, shared with the command-line sign-in:
// a session stored here is the daemon's session.
//
// The session lives in the keychain (service "com.marblewick.app", one
// account per field) and, when the keychain cannot take it or none answers,
// in the private file "auth-secrets.json" of the configuration directory.

#include <filesystem>
#include <memory>

#include "core/auth/auth_tokens.hpp"
#include "core/auth/file_token_storage.hpp"
#include "core/platform/keychain.hpp"
#include "core/platform/user_paths.hpp"

namespace mw {

inline constexpr std::string_view keychain_service = "com.marblewick.app";
inline constexpr std::string_view fallback_token_file = "auth-secrets.json";
inline constexpr std::string_view legacy_ping_service = "marblewick-ping";
inline constexpr std::string_view legacy_ping_account = "default";
inline constexpr std::string_view legacy_ping_file = "ping-token.json";

// Not thread-safe: one owner at a time.
class DaemonTokenStorage final : public TokenStorage {
 public:
  // `keychain` may be null (no keychain on this machine): the file alone is
  // used. `config_dir` holds the fallback and legacy files.
  DaemonTokenStorage(std::unique_ptr<platform::Keychain> keychain, std::filesystem::path config_dir);

  // The store of this user: the secret service when one answers (probed
  // without waiting when there is no D-Bus session), and the configuration
  // directory of `paths`. Fails with `Config` when it has none.
  [[nodiscard]] static Result<DaemonTokenStorage> open(const platform::UserPaths& paths);

  // To the keychain; when a keychain write fails (or there is none), to the
  // file instead. After a keychain write the file's copy is removed, so an
  // older session of another user cannot outlive the new one there.
  [[nodiscard]] Result<void> store_tokens(const AuthTokens& tokens) override;
  // The fresher (later expiry; the keychain on a tie) of the two stored
  // sessions; none when neither holds one. An error only when no session
  // was found and a store could not be read.
  [[nodiscard]] Result<std::optional<AuthTokens>> get_tokens() override;
  // Deletes the six accounts from the keychain and the file, going on after
  // a failure; returns the first failure.
  [[nodiscard]] Result<void> clear_tokens() override;

  // True as soon as any of the six accounts is found in either store; an
  // error when the file cannot be read, or a keychain read failed and
  // nothing was found.
  [[nodiscard]] Result<bool> has_cached_auth_tokens();

  // Removes the legacy agent-notification token ("ping-token.json" and the
  // keychain entry "marblewick-ping"/"default"); the first failure.
  [[nodiscard]] Result<void> clear_legacy_ping_token();

 private:
  [[nodiscard]] Result<std::optional<AuthTokens>> keychain_tokens();

  std::unique_ptr<platform::Keychain> keychain_;
  std::filesystem::path config_dir_;
  FileTokenStorage file_;
};

}  // namespace mw
