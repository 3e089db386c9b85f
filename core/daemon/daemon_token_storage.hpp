#pragma once

// The token store of the sync daemon, shared with the command-line sign-in
// and every other program of this user: a session stored here is the
// daemon's session.
//
// The session lives in the keychain (service "com.marblewick.app", one
// account per field; a configuration directory other than the home's has a
// service of its own, keychain_of_directory) and, when the keychain cannot take it, in the private
// file "auth-secrets.json" of the configuration directory. That file is one
// JSON object of strings shared with other programs: every change here
// keeps the keys it does not own, and each read-modify-write holds an
// exclusive flock on "auth-secrets.json.lock" beside it, which those
// programs take too.
//
// The store is the one record of who is signed in. A sign-in or sign-out
// replaces what it holds (`store_tokens`, `clear_tokens`); a renewal is kept
// only over the session it renewed (`keep_renewal`). Each of these holds an
// exclusive flock on "auth-session.lock" from its read to its last write,
// so a renewal never lands over a sign-in or sign-out made meanwhile by
// another program.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "core/auth/token_entries.hpp"
#include "core/platform/keychain.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/unique_fd.hpp"

namespace mw {

inline constexpr std::string_view keychain_service = "com.marblewick.app";
inline constexpr std::string_view fallback_token_file = "auth-secrets.json";
inline constexpr std::string_view fallback_lock_file = "auth-secrets.json.lock";
inline constexpr std::string_view session_lock_file = "auth-session.lock";
inline constexpr std::string_view legacy_ping_service = "marblewick-ping";
inline constexpr std::string_view legacy_ping_account = "default";
inline constexpr std::string_view legacy_ping_file = "ping-token.json";

// The keychain as the programs of one configuration directory share it:
// its items under keychain_service are that directory's own, so a second
// notebook set up with MARBLEWICK_CONFIG_DIR (in another process or in the
// same one) never reads, renews or clears the session of the first. The
// home's own directory keeps the service as it is; other services pass
// unchanged. Null stays null.
[[nodiscard]] std::unique_ptr<platform::Keychain> keychain_of_directory(std::unique_ptr<platform::Keychain> keychain,
                                                                        const platform::UserPaths& paths);
// The service name keychain_of_directory files keychain_service under.
[[nodiscard]] std::string keychain_service_of(const platform::UserPaths& paths);
// The secret service, as keychain_of_directory gives it; null when none
// answers.
[[nodiscard]] std::unique_ptr<platform::Keychain> open_directory_keychain(const platform::UserPaths& paths);

// The hold of one program on the session from its read to its last write
// (an flock on "auth-session.lock" in the configuration directory), released
// when it goes. A missing directory holds no session: nothing is locked.
class SessionStoreLock {
 public:
  // Blocks until taken; `Keychain` when the lock file cannot be opened.
  [[nodiscard]] static Result<SessionStoreLock> take(const std::filesystem::path& config_dir);

 private:
  security::UniqueFd fd_;
};

// Keeps no state between calls: each one reads the keychain and the file
// afresh. Every failure is a `Keychain` error; no message or log line holds
// a token or the file's text. One owner at a time.
class DaemonTokenStorage final : public TokenStorage {
 public:
  // `keychain` may be null (no keychain on this machine): it then holds
  // nothing and takes nothing, so sessions go to the file. `config_dir`
  // holds the fallback and legacy files.
  DaemonTokenStorage(std::unique_ptr<platform::Keychain> keychain, std::filesystem::path config_dir);

  // The store of this user: the secret service when one answers (probed
  // without waiting when there is no D-Bus session), and the daemon's data
  // directory of `paths`. Fails with `Config` when there is none.
  [[nodiscard]] static Result<DaemonTokenStorage> open(const platform::UserPaths& paths);

  // To the keychain, then the file's session keys are removed. When a
  // keychain write fails, the items written are rolled back, the session
  // goes to the file and the six items are deleted. Fails only when the
  // session reached neither place, or the keychain could not be emptied
  // after it went to the file.
  [[nodiscard]] Result<void> store_tokens(const AuthTokens& tokens) override;
  // The fresher of the two stored sessions of one user (the keychain's on a
  // tie or when the users differ), after which the other place is brought
  // in line: a file session moves into the keychain, a keychain session
  // clears the file's session keys. An error only when no session was found
  // and a place could not be read.
  [[nodiscard]] Result<std::optional<AuthTokens>> get_tokens() override;
  // delete_secret for the six accounts; the first failure.
  [[nodiscard]] Result<void> clear_tokens() override;

  // Under the session lock, so no other program's sign-in or sign-out falls
  // between its read and its write.
  [[nodiscard]] Result<RenewalKept> keep_renewal(const SecretString& spent, const AuthTokens& renewed) override;

  // True as soon as any of the six accounts is found in either place.
  [[nodiscard]] Result<bool> has_cached_auth_tokens();

  // Removes the legacy agent-notification token ("ping-token.json" and the
  // keychain entry "marblewick-ping"/"default"); never fails.
  [[nodiscard]] Result<void> clear_legacy_ping_token();

  // The account from the file, then from the keychain. A keychain failure
  // is reported only when the file's deletion failed too.
  [[nodiscard]] Result<void> delete_secret(std::string_view account);
  // Removes the six session keys from the file, which is rewritten only
  // when it held one of them.
  [[nodiscard]] Result<void> clear_auth_snapshot_from_fallback();
  // Removes `key` from the file, which is rewritten even when it lacked it.
  [[nodiscard]] Result<void> fallback_delete_secret(std::string_view key);
  // Sets `key` in the file, keeping every other key.
  [[nodiscard]] Result<void> fallback_store_secret(std::string_view key, const SecretString& value);

  // The file's object. Missing or blank: empty. A malformed file is kept
  // aside as "auth-secrets.json.malformed" (or "-2", ...), said in a warning
  // that holds no text of it, and reads as empty; one that cannot be kept
  // aside is left and fails the read.
  [[nodiscard]] Result<TokenEntries> load_fallback_store() const;
  // Writes the object (0600, its directory 0700); an empty one removes the
  // file instead.
  [[nodiscard]] Result<void> write_fallback_store(const TokenEntries& store) const;

  const std::filesystem::path& fallback_path() const noexcept { return file_; }
  const std::filesystem::path& config_dir() const noexcept { return config_dir_; }

 private:
  struct KeychainBackup {
    std::string_view account;
    std::optional<SecretString> previous;
  };

  // load_fallback_store, `locked`: with the file's lock held by the caller.
  [[nodiscard]] Result<TokenEntries> read_fallback_store(bool locked) const;
  [[nodiscard]] Result<std::optional<SecretString>> get_keychain_secret_only(std::string_view account);
  [[nodiscard]] Result<void> store_keychain_secret_only(std::string_view account, const SecretString& value);
  [[nodiscard]] Result<void> delete_keychain_secret_only(std::string_view account);
  [[nodiscard]] Result<void> store_keychain_secret_with_backup(std::vector<KeychainBackup>& backups,
                                                               std::string_view account, const SecretString& value);
  [[nodiscard]] Result<void> persist_keychain_snapshot(const TokenEntries& entries,
                                                       std::vector<KeychainBackup>& backups);
  void rollback_keychain_backups(std::vector<KeychainBackup>& backups);
  [[nodiscard]] Result<void> handle_keychain_snapshot_failure(const TokenEntries& entries, const Error& failure);
  [[nodiscard]] Result<std::optional<AuthTokens>> keychain_snapshot();
  [[nodiscard]] Result<void> store_unlocked(const AuthTokens& tokens);
  [[nodiscard]] Result<std::optional<AuthTokens>> get_unlocked();
  [[nodiscard]] Result<void> clear_unlocked();
  // `change` applied to the file's object under the file's lock; the object
  // is written back when `change` answers true.
  template <class Change>
  [[nodiscard]] Result<void> edit_fallback_store(Change change);

  std::unique_ptr<platform::Keychain> keychain_;
  std::filesystem::path config_dir_;
  std::filesystem::path file_;
};

}  // namespace mw
