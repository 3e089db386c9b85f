#include "core/daemon/daemon_token_storage.hpp"

#include <system_error>

#include "core/auth/token_entries.hpp"

namespace mw {

DaemonTokenStorage::DaemonTokenStorage(std::unique_ptr<platform::Keychain> keychain, std::filesystem::path config_dir)
    : keychain_(std::move(keychain)),
      config_dir_(std::move(config_dir)),
      file_(config_dir_ / std::string(fallback_token_file)) {}

Result<DaemonTokenStorage> DaemonTokenStorage::open(const platform::UserPaths& paths) {
  const auto& dir = paths.config_dir;
  if (!dir) return std::unexpected(Error::config("could not determine the configuration directory"));
  auto keychain = platform::open_secret_service();
  return DaemonTokenStorage(keychain ? std::move(*keychain) : nullptr, *dir);
}

Result<void> DaemonTokenStorage::store_tokens(const AuthTokens& tokens) {
  if (keychain_) {
    bool stored = true;
    const TokenEntries entries = entries_from_tokens(tokens);
    for (std::string_view account : token_accounts) {
      auto it = entries.find(account);
      auto done = it != entries.end() ? keychain_->set(keychain_service, account, it->second)
                                      : keychain_->remove(keychain_service, account);
      if (!done) {
        stored = false;
        break;
      }
    }
    if (stored) {
      (void)file_.clear_tokens();
      return {};
    }
  }
  return file_.store_tokens(tokens);
}

Result<std::optional<AuthTokens>> DaemonTokenStorage::keychain_tokens() {
  TokenEntries entries;
  for (std::string_view account : token_accounts) {
    auto found = keychain_->get(keychain_service, account);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) entries.emplace(account, std::move(**found));
  }
  return tokens_from_entries(entries);
}

Result<std::optional<AuthTokens>> DaemonTokenStorage::get_tokens() {
  std::optional<Error> failure;
  std::optional<AuthTokens> from_keychain;
  if (keychain_) {
    if (auto read = keychain_tokens(); read) {
      from_keychain = std::move(*read);
    } else {
      failure.emplace(std::move(read.error()));
    }
  }
  std::optional<AuthTokens> from_file;
  if (auto read = file_.get_tokens(); read) {
    from_file = std::move(*read);
  } else if (!failure) {
    failure.emplace(std::move(read.error()));
  }
  if (from_keychain && from_file) {
    return from_file->expires_at > from_keychain->expires_at ? std::move(from_file) : std::move(from_keychain);
  }
  if (from_keychain) return from_keychain;
  if (from_file) return from_file;
  if (failure) return std::unexpected(std::move(*failure));
  return std::optional<AuthTokens>();
}

Result<void> DaemonTokenStorage::clear_tokens() {
  std::optional<Error> failure;
  if (keychain_) {
    for (std::string_view account : token_accounts) {
      if (auto removed = keychain_->remove(keychain_service, account); !removed && !failure) {
        failure.emplace(std::move(removed.error()));
      }
    }
  }
  if (auto removed = file_.clear_tokens(); !removed && !failure) failure.emplace(std::move(removed.error()));
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

Result<bool> DaemonTokenStorage::has_cached_auth_tokens() {
  std::optional<Error> keychain_failure;
  if (keychain_) {
    for (std::string_view account : token_accounts) {
      auto found = keychain_->get(keychain_service, account);
      if (!found) {
        if (!keychain_failure) keychain_failure.emplace(std::move(found.error()));
        continue;
      }
      if (*found) return true;
    }
  }
  auto in_file = file_.has_any_entry();
  if (!in_file) return std::unexpected(std::move(in_file.error()));
  if (*in_file) return true;
  if (keychain_failure) return std::unexpected(std::move(*keychain_failure));
  return false;
}

Result<void> DaemonTokenStorage::clear_legacy_ping_token() {
  std::optional<Error> failure;
  std::error_code error;
  const std::filesystem::path file = config_dir_ / std::string(legacy_ping_file);
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    std::filesystem::remove(file, error);
    if (error) failure.emplace(Error::io(file.string() + ": " + error.message()));
  }
  if (keychain_) {
    if (auto removed = keychain_->remove(legacy_ping_service, legacy_ping_account); !removed && !failure) {
      failure.emplace(std::move(removed.error()));
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace mw
