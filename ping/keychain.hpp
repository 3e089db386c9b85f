#pragma once

// The ping library's keychain operations: single items of the shared
// service "com.marblewick.app" (the daemon's accounts) and of its own legacy
// service "marblewick-ping", and the whole-token writes built on them.
//
// Every failure is TokenStorage with one of:
//   "Keychain error: {}"                     no keychain to address
//   "Failed to read from keychain: {}"       a read failed (a missing item is none)
//   "Failed to write to keychain: {}"
//   "Failed to delete from keychain: {}"     (a missing item is success)
//   "Failed to delete shared keychain entries: {account}: {error}, ..."
// the placeholder holding the keychain's own words.

#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/keychain.hpp"
#include "core/security/secret_string.hpp"
#include "ping/auth_token.hpp"
#include "ping/error.hpp"

namespace mw::ping {

// One shared account as it was before a token write overwrote it.
struct SharedKeychainBackupEntry {
  std::string_view account;
  std::optional<SecretString> previous;  // none: the account did not exist
};

// Blocking calls on the caller's thread, without locks: the daemon, the
// terminal UI and other programs write the same items meanwhile.
class KeychainAccess {
 public:
  // `keychain` is not owned and must outlive this; null: the machine has
  // none, so nothing is stored there, reads find nothing, deletions
  // succeed and writes fail with "Keychain error: ...".
  explicit KeychainAccess(platform::Keychain* keychain) noexcept : keychain_(keychain) {}

  [[nodiscard]] PingResult<std::optional<SecretString>> load_optional_secret(std::string_view service,
                                                                            std::string_view account);
  // Creates or replaces the account's item in the shared service.
  [[nodiscard]] PingResult<void> store_secret(std::string_view account, const SecretString& value);
  [[nodiscard]] PingResult<void> delete_secret(std::string_view service, std::string_view account);

  // Reads the account's previous value, writes the new one, and only then
  // appends the backup; a failure of either step leaves `backups` as it was.
  [[nodiscard]] PingResult<void> store_shared_keychain_field_with_backup(
      std::vector<SharedKeychainBackupEntry>& backups, std::string_view account, const SecretString& value);

  // The five fields in order (access, refresh, user id, e-mail, expiry as
  // decimal digits). On a failure the accounts written so far are restored
  // last first (a previous value written back, a new account deleted; a
  // failed restore is the warning "Failed to apply shared keychain rollback
  // backup entry" and the walk goes on) and the failure is returned. After
  // all five, "supabase_user_created_at" is deleted; a failure there is only
  // the warning "Failed to clear stale shared created_at during token save".
  [[nodiscard]] PingResult<void> save_to_shared_marblewick_keychain(const AuthToken& token);

  // Deletes the six shared auth accounts, every one attempted.
  [[nodiscard]] PingResult<void> delete_shared_marblewick_keychain();

  // The legacy item "marblewick-ping"/"default": the compact JSON form.
  [[nodiscard]] PingResult<void> save_to_keychain(const AuthToken& token);
  // The legacy item's token. A missing item fails with "Failed to read from
  // keychain: ..."; a malformed one with InvalidToken.
  [[nodiscard]] PingResult<AuthToken> load_from_keychain();

 private:
  void rollback_shared_keychain_backups(std::vector<SharedKeychainBackupEntry>& backups);

  platform::Keychain* keychain_;
};

}  // namespace mw::ping
