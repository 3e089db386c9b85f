/*
 * Reads, writes and deletes token items in the keychain and turns its failures into `TokenStorage`
 * errors. Saving a token to the shared service stores five fields one by one, noting each old
 * value in a list of backups from which a failed write undoes the earlier ones. Nothing locks the
 * items, so a program reading meanwhile can see some fields new and others old. The legacy form
 * puts the whole token into one item instead.
 */
#include "ping/keychain.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"

namespace mw::ping {
namespace {

constexpr std::string_view no_keychain = "no keychain on this machine";

// The keychain's own words, without the core's prefix.
std::string own_words(const Error& error) { return error.text() ? *error.text() : error.display(); }

PingError failed(std::string_view what, const Error& error) {
  return PingError::token_storage(std::string(what) + own_words(error));
}

PingError unaddressable() { return PingError::token_storage("Keychain error: " + std::string(no_keychain)); }

}  // namespace

PingResult<std::optional<SecretString>> KeychainAccess::load_optional_secret(std::string_view service,
                                                                            std::string_view account) {
  // Without a keychain the item counts as not found, so a backup read succeeds and the write after
  // it reports the failure.
  if (keychain_ == nullptr) return std::optional<SecretString>();
  auto found = keychain_->get(service, account);
  if (!found) return std::unexpected(failed("Failed to read from keychain: ", found.error()));
  return std::move(*found);
}

PingResult<void> KeychainAccess::store_secret(std::string_view account, const SecretString& value) {
  if (keychain_ == nullptr) return std::unexpected(unaddressable());
  if (auto stored = keychain_->set(keychain_service, account, value); !stored) {
    return std::unexpected(failed("Failed to write to keychain: ", stored.error()));
  }
  return {};
}

PingResult<void> KeychainAccess::delete_secret(std::string_view service, std::string_view account) {
  if (keychain_ == nullptr) return {};
  if (auto removed = keychain_->remove(service, account); !removed) {
    return std::unexpected(failed("Failed to delete from keychain: ", removed.error()));
  }
  return {};
}

// The old value has to be read before the write replaces it. The backup entry holds a view of the
// account name, not a copy, so the name's text must outlive `backups`.
PingResult<void> KeychainAccess::store_shared_keychain_field_with_backup(
    std::vector<SharedKeychainBackupEntry>& backups, std::string_view account, const SecretString& value) {
  auto previous = load_optional_secret(keychain_service, account);
  if (!previous) return std::unexpected(std::move(previous.error()));
  if (auto stored = store_secret(account, value); !stored) return stored;
  backups.push_back({account, std::move(*previous)});
  return {};
}

// If the third field, the user id, can't be written, `backups` holds two entries: the refresh
// token is restored first, then the access token. A failed restore is logged by account and error,
// without the value.
void KeychainAccess::rollback_shared_keychain_backups(std::vector<SharedKeychainBackupEntry>& backups) {
  for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
    auto restored = it->previous ? store_secret(it->account, *it->previous) : delete_secret(keychain_service, it->account);
    if (!restored) {
      spdlog::warn("Failed to apply shared keychain rollback backup entry key={} error={}", it->account,
                   restored.error().display());
    }
  }
}

PingResult<void> KeychainAccess::save_to_shared_marblewick_keychain(const AuthToken& token) {
  // `fields` holds pointers, so these locals and `token` must live until the loop below is done.
  const SecretString user_id(token.user_id);
  const SecretString email(token.email);
  const SecretString expires_at(std::to_string(token.expires_at));
  const std::array<std::pair<std::string_view, const SecretString*>, 5> fields = {{
      {access_token_account, &token.access_token},
      {refresh_token_account, &token.refresh_token},
      {user_id_account, &user_id},
      {user_email_account, &email},
      {expires_at_account, &expires_at},
  }};
  std::vector<SharedKeychainBackupEntry> backups;
  backups.reserve(fields.size());
  for (const auto& [account, value] : fields) {
    if (auto stored = store_shared_keychain_field_with_backup(backups, account, *value); !stored) {
      rollback_shared_keychain_backups(backups);
      return stored;  // the backups' previous values wipe themselves
    }
  }
  // This waits until all five fields are stored, because the account has no backup and a rollback
  // couldn't bring its value back.
  if (auto cleared = delete_secret(keychain_service, user_created_at_account); !cleared) {
    spdlog::warn("Failed to clear stale shared created_at during token save error={}", cleared.error().display());
  }
  return {};
}

PingResult<void> KeychainAccess::delete_shared_marblewick_keychain() {
  std::string failures;
  // A failure doesn't end the loop, so one stuck item doesn't keep the others from being tried.
  // The errors are joined with commas, each with its own "Token storage error: " prefix.
  for (std::string_view account : token_accounts) {
    if (auto removed = delete_secret(keychain_service, account); !removed) {
      if (!failures.empty()) failures += ", ";
      failures += std::string(account) + ": " + removed.error().display();
    }
  }
  if (failures.empty()) return {};
  return std::unexpected(PingError::token_storage("Failed to delete shared keychain entries: " + failures));
}

PingResult<void> KeychainAccess::save_to_keychain(const AuthToken& token) {
  if (keychain_ == nullptr) return std::unexpected(unaddressable());
  const SecretString text = to_compact_json(token);
  if (auto stored = keychain_->set(legacy_ping_service, legacy_ping_account, text); !stored) {
    return std::unexpected(failed("Failed to write to keychain: ", stored.error()));
  }
  spdlog::debug("Saved token to system keychain");
  return {};
}

PingResult<AuthToken> KeychainAccess::load_from_keychain() {
  if (keychain_ == nullptr) return std::unexpected(unaddressable());
  auto found = keychain_->get(legacy_ping_service, legacy_ping_account);
  if (!found) return std::unexpected(failed("Failed to read from keychain: ", found.error()));
  // Unlike `load_optional_secret`, this call has no way to answer "none", so a missing item
  // becomes an error.
  if (!*found) return std::unexpected(PingError::token_storage("Failed to read from keychain: no such item"));
  auto token = read_auth_token((*found)->expose());
  // The parser's error is passed on unchanged, which lets callers tell a malformed item from a
  // failed keychain read.
  if (!token) return std::unexpected(std::move(token.error()));
  spdlog::debug("Loaded token from system keychain");
  return std::move(*token);
}

}  // namespace mw::ping
