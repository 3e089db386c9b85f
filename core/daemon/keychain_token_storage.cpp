#include "core/daemon/keychain_token_storage.hpp"

#include <array>
#include <vector>

#include "core/auth/token_entries.hpp"
#include "core/daemon/daemon_files.hpp"

namespace mw::daemon {

namespace {

constexpr std::array<std::string_view, 7> secret_keys = {
    access_token_account, refresh_token_account,   user_id_account,         user_email_account,
    expires_at_account,   user_created_at_account, "last_proxy_auth_token",
};

// The keychain's own words, without the core's "keychain error: ".
std::string inner_text(const Error& error) { return error.text() ? *error.text() : error.display(); }

KeychainResult<void> checked_account(std::string_view key) {
  if (key.empty() || key.find('\0') != std::string_view::npos) {
    return std::unexpected(
        KeychainError(KeychainError::Kind::Entry, Error::keychain("an account name must be a non-empty text")));
  }
  return {};
}

}  // namespace

std::string KeychainError::display() const {
  std::string_view head;
  switch (kind_) {
    case Kind::Entry:
      head = "failed to create keychain entry: ";
      break;
    case Kind::Set:
      head = "failed to store secret: ";
      break;
    case Kind::Get:
      head = "failed to retrieve secret: ";
      break;
    case Kind::Delete:
      head = "failed to delete secret: ";
      break;
  }
  return std::string(head) + inner_text(inner_);
}

std::string KeychainError::debug() const {
  static constexpr std::array<std::string_view, 4> names = {"Entry", "Set", "Get", "Delete"};
  return std::string(names[static_cast<std::size_t>(kind_)]) + "(" + inner_.debug() + ")";
}

Error to_core_error(const KeychainError& error) { return Error::keychain(error.display()); }

bool is_secret_key(std::string_view key) noexcept {
  for (const std::string_view secret : secret_keys) {
    if (key == secret) return true;
  }
  return false;
}

KeychainTokenStorage::KeychainTokenStorage(std::unique_ptr<platform::Keychain> keychain,
                                           std::filesystem::path config_dir)
    : keychain_(std::move(keychain)), file_(nullptr, std::move(config_dir)) {}

Result<KeychainTokenStorage> KeychainTokenStorage::open(const platform::UserPaths& paths) {
  const auto dir = daemon::config_dir(paths);
  if (!dir) return std::unexpected(Error::config("could not determine the configuration directory"));
  return KeychainTokenStorage(open_directory_keychain(paths), *dir);
}

KeychainResult<void> KeychainTokenStorage::store_secret(std::string_view key, const SecretString& value) {
  if (auto named = checked_account(key); !named) return named;
  auto stored = keychain_ ? keychain_->set(keychain_service, key, value) : file_.fallback_store_secret(key, value);
  if (!stored) return std::unexpected(KeychainError(KeychainError::Kind::Set, std::move(stored.error())));
  return {};
}

KeychainResult<std::optional<SecretString>> KeychainTokenStorage::get_secret(std::string_view key) {
  if (auto named = checked_account(key); !named) return std::unexpected(std::move(named.error()));
  if (keychain_) {
    auto found = keychain_->get(keychain_service, key);
    if (!found) return std::unexpected(KeychainError(KeychainError::Kind::Get, std::move(found.error())));
    return std::move(*found);
  }
  auto entries = file_.load_fallback_store();
  if (!entries) return std::unexpected(KeychainError(KeychainError::Kind::Get, std::move(entries.error())));
  const auto it = entries->find(key);
  if (it == entries->end()) return std::optional<SecretString>();
  return std::optional<SecretString>(std::move(it->second));
}

KeychainResult<void> KeychainTokenStorage::delete_secret(std::string_view key) {
  if (auto named = checked_account(key); !named) return named;
  auto removed = keychain_ ? keychain_->remove(keychain_service, key) : file_.fallback_delete_secret(key);
  if (!removed) return std::unexpected(KeychainError(KeychainError::Kind::Delete, std::move(removed.error())));
  return {};
}

Result<void> KeychainTokenStorage::store_tokens(const AuthTokens& tokens) {
  return store_auth_tokens(*this, tokens.access_token, tokens.refresh_token, tokens.user_id, tokens.email,
                           tokens.expires_at, tokens.user_created_at);
}

Result<std::optional<AuthTokens>> KeychainTokenStorage::get_tokens() { return get_auth_tokens(*this); }

Result<void> KeychainTokenStorage::clear_tokens() {
  auto lock = SessionStoreLock::take(config_dir());
  if (!lock) return std::unexpected(std::move(lock.error()));
  std::optional<Error> failure;
  for (const std::string_view account : token_accounts) {
    if (auto removed = delete_secret(account); !removed && !failure) failure.emplace(to_core_error(removed.error()));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

namespace {

// store_auth_tokens without the session lock, for a caller holding it.
Result<void> store_items(KeychainTokenStorage& storage, const SecretString& access_token,
                         const SecretString& refresh_token, std::string_view user_id, std::string_view email,
                         std::uint64_t expires_at, const std::optional<std::string>& user_created_at) {
  const std::array<std::pair<std::string_view, SecretString>, 5> items = {{
      {access_token_account, access_token},
      {refresh_token_account, refresh_token},
      {user_id_account, SecretString(std::string(user_id))},
      {user_email_account, SecretString(std::string(email))},
      {expires_at_account, SecretString(std::to_string(expires_at))},
  }};
  std::vector<std::string_view> written;
  auto step = [&]() -> KeychainResult<void> {
    for (const auto& [account, value] : items) {
      if (auto stored = storage.store_secret(account, value); !stored) return stored;
      written.push_back(account);
    }
    if (!user_created_at) return storage.delete_secret(user_created_at_account);
    if (auto stored = storage.store_secret(user_created_at_account, SecretString(*user_created_at)); !stored) {
      return stored;
    }
    written.push_back(user_created_at_account);
    return {};
  }();
  if (step) return {};
  for (const std::string_view account : written) (void)storage.delete_secret(account);
  return std::unexpected(to_core_error(step.error()));
}

}  // namespace

Result<void> store_auth_tokens(KeychainTokenStorage& storage, const SecretString& access_token,
                               const SecretString& refresh_token, std::string_view user_id, std::string_view email,
                               std::uint64_t expires_at, const std::optional<std::string>& user_created_at) {
  auto lock = SessionStoreLock::take(storage.config_dir());
  if (!lock) return std::unexpected(std::move(lock.error()));
  return store_items(storage, access_token, refresh_token, user_id, email, expires_at, user_created_at);
}

Result<RenewalKept> KeychainTokenStorage::keep_renewal(const SecretString& spent, const AuthTokens& renewed) {
  auto lock = SessionStoreLock::take(config_dir());
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto stored = get_auth_tokens(*this);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored || !same_user((*stored)->user_id, renewed.user_id) || !((*stored)->refresh_token == spent)) {
    return RenewalKept{.kept = false, .stored = std::move(*stored)};
  }
  if (auto kept = store_items(*this, renewed.access_token, renewed.refresh_token, renewed.user_id, renewed.email,
                              renewed.expires_at, renewed.user_created_at);
      !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return RenewalKept{.kept = true};
}

Result<std::optional<AuthTokens>> get_auth_tokens(KeychainTokenStorage& storage) {
  std::array<std::optional<SecretString>, token_accounts.size()> values;
  for (std::size_t i = 0; i < token_accounts.size(); ++i) {
    auto found = storage.get_secret(token_accounts[i]);
    if (!found) return std::unexpected(to_core_error(found.error()));
    values[i] = std::move(*found);
  }
  auto& [access, refresh, user_id, email, expires_at, created_at] = values;
  if (!access || !refresh || !user_id || !email || !expires_at) return std::optional<AuthTokens>();
  return std::optional<AuthTokens>(AuthTokens{
      .access_token = std::move(*access),
      .refresh_token = std::move(*refresh),
      .user_id = std::string(user_id->expose()),
      .email = std::string(email->expose()),
      .expires_at = parse_expires_at(expires_at->expose()),
      .user_created_at = created_at ? std::optional<std::string>(std::string(created_at->expose())) : std::nullopt,
  });
}

}  // namespace mw::daemon
