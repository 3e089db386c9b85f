#include "core/auth/memory_token_storage.hpp"

#include <charconv>
#include <cstdint>

namespace mw {
namespace {

std::uint64_t parse_expires_at(const std::optional<std::string>& text) {
  std::uint64_t value = 0;
  if (!text) return 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // An unreadable expiry is taken as already past, so a caller refreshes
  // the session instead of trusting a token of unknown age.
  if (error != std::errc{} || stop != end) return 0;
  return value;
}

}  // namespace

Result<void> MemoryTokenStorage::store_tokens(const AuthTokens& tokens) {
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::string(access_token_account), tokens.access_token);
  entries_.insert_or_assign(std::string(refresh_token_account), tokens.refresh_token);
  entries_.insert_or_assign(std::string(user_id_account), SecretString(tokens.user_id));
  entries_.insert_or_assign(std::string(user_email_account), SecretString(tokens.email));
  entries_.insert_or_assign(std::string(expires_at_account), SecretString(std::to_string(tokens.expires_at)));
  if (tokens.user_created_at) {
    entries_.insert_or_assign(std::string(user_created_at_account), SecretString(*tokens.user_created_at));
  } else {
    entries_.erase(std::string(user_created_at_account));
  }
  return {};
}

Result<std::optional<AuthTokens>> MemoryTokenStorage::get_tokens() {
  const std::lock_guard lock(mutex_);
  auto access = entries_.find(access_token_account);
  auto refresh = entries_.find(refresh_token_account);
  auto user_id = read_locked(user_id_account);
  auto email = read_locked(user_email_account);
  if (access == entries_.end() || refresh == entries_.end() || !user_id || !email) {
    return std::optional<AuthTokens>();
  }
  return AuthTokens{
      .access_token = access->second,
      .refresh_token = refresh->second,
      .user_id = std::move(*user_id),
      .email = std::move(*email),
      .expires_at = parse_expires_at(read_locked(expires_at_account)),
      .user_created_at = read_locked(user_created_at_account),
  };
}

Result<void> MemoryTokenStorage::clear_tokens() {
  const std::lock_guard lock(mutex_);
  for (std::string_view account : token_accounts) {
    if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
  }
  return {};
}

void MemoryTokenStorage::remove_entry(std::string_view account) {
  const std::lock_guard lock(mutex_);
  if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
}

std::optional<std::string> MemoryTokenStorage::read_locked(std::string_view account) const {
  auto it = entries_.find(account);
  if (it == entries_.end()) return std::nullopt;
  return std::string(it->second.expose());
}

}  // namespace mw
